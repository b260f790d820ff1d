/*
 * Reads and appends the stored versions of a prompt key and combines them with a PromptSource into
 * the list and detail JSON the page reads. Versions are numbered per key from 1 upward, and each
 * stores the SHA-256 hex digest of its content, which the JSON reports as the version identifier.
 * load_prompt_versions returns rows newest first, and prompt_detail_json relies on that order by
 * treating the front row as the text in effect.
 */
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "prompts/prompts.h"

namespace orvane {

namespace {

// A missing optional becomes JSON null, never an empty string.
json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

std::vector<StoredPromptVersion> load_prompt_versions(Connection& conn, const std::string& key) {
  auto st = conn.query(
      "SELECT version, content, digest, created_by, created_at FROM prompt_versions "
      "WHERE prompt_key = ? ORDER BY version DESC",
      key);
  std::vector<StoredPromptVersion> versions;
  while (st.step()) {
    versions.push_back({st.int64(0), st.text(1), st.text(2), st.opt_text(3), st.int64(4)});
  }
  return versions;
}

std::int64_t append_prompt_version(Connection& conn, const std::string& key, const std::string& content,
                                   const std::optional<std::string>& created_by, std::int64_t now_ms) {
  // The next number is one past the key's highest, so a key with no rows starts at 1; this read
  // and the insert are separate statements, which is why the caller's write transaction is needed.
  const std::int64_t next =
      conn.scalar("SELECT COALESCE(MAX(version), 0) + 1 FROM prompt_versions WHERE prompt_key = ?", key);
  conn.run(
      "INSERT INTO prompt_versions(prompt_key, version, content, digest, created_by, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      key, next, content, sha256_hex(content), created_by, now_ms);
  return next;
}

// version is the digest of the text in effect: the newest stored text, else the baseline, else
// null when the source is missing; an unedited prompt and a saved copy of its baseline report the
// same digest.
json prompt_item_json(const PromptSource& s, const StoredPromptVersion* newest) {
  json version = nullptr;
  if (newest) {
    version = newest->digest;
  } else if (s.baseline) {
    version = sha256_hex(*s.baseline);
  }
  return json{{"key", s.key},
              {"subject", s.subject},
              {"kind", s.kind},
              {"available", s.baseline.has_value()},
              {"overridden", newest != nullptr},
              {"revision", newest ? json(newest->version) : json(nullptr)},
              {"editable", s.editable},
              {"version", version},
              {"source", s.source},
              {"location", s.location},
              {"updated_at", newest ? json(iso_utc(newest->created_at)) : json(nullptr)},
              {"updated_by", newest ? opt_text(newest->created_by) : json(nullptr)},
              {"gates", s.gates}};
}

json prompt_detail_json(const PromptSource& s, const std::vector<StoredPromptVersion>& versions) {
  // Treats the front row as current, which holds only if versions is ordered newest first, as
  // load_prompt_versions returns it.
  const StoredPromptVersion* newest = versions.empty() ? nullptr : &versions.front();
  json detail = prompt_item_json(s, newest);
  // With no stored version the content is the baseline, and null when the source has no baseline.
  detail["content"] = newest ? json(newest->content) : opt_text(s.baseline);
  json list = json::array();
  for (const auto& v : versions) {
    list.push_back(json{{"version", v.version},
                        {"is_current", newest && v.version == newest->version},
                        {"digest", v.digest},
                        {"created_by", opt_text(v.created_by)},
                        {"created_at", iso_utc(v.created_at)}});
  }
  detail["versions"] = std::move(list);
  return detail;
}

}  // namespace orvane
