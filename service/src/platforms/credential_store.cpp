/*
 * Stores platform definitions and the credentials kept for them, with each credential's fields in
 * a table of their own. A platform carries its preset field descriptions as JSON; a credential's
 * incoming fields are resolved against those presets, with secret values sealed by a SecretBox
 * under a context bound to the credential id and key, and the result is written in one replace.
 * Resolved fields also convert to and from JSON so they can be held before being written.
 * credential_json shows a credential to the page without secret values, adding its platform's name
 * and its latest recorded change.
 */
#include "platforms/credential_store.h"

#include <algorithm>
#include <set>

#include "core/time_util.h"
#include "models/model_store.h"

namespace orvane {

namespace {

// A sealed value belongs to one credential and one key: copied elsewhere it does not open.
std::string seal_context(const std::string& credential_id, const std::string& key) {
  // The prefix differs from the one model fields use, so the two contexts never coincide, even for
  // equal ids and keys.
  return "credential-field\n" + credential_id + "\n" + key;
}

// The column order fixes the indices read_platform reads, so both must change together.
constexpr const char* kPlatformColumns =
    "SELECT id, code, name, category, sort_order, updated_at, credential_fields FROM platform_options ";

PlatformRecord read_platform(Statement& st) {
  PlatformRecord p;
  p.id = st.text(0);
  p.code = st.text(1);
  p.name = st.text(2);
  p.category = st.text(3);
  p.sort_order = st.int64(4);
  p.updated_at = st.int64(5);
  // Malformed JSON parses to a discarded value, which parse_preset_fields turns into an empty
  // list.
  p.credential_fields = parse_preset_fields(json::parse(st.text(6), nullptr, false));
  return p;
}

constexpr const char* kCredentialColumns = "SELECT id, name, platform_code, status, rotated_at FROM credentials ";

CredentialRecord read_credential(Statement& st) {
  CredentialRecord c;
  c.id = st.text(0);
  c.name = st.text(1);
  c.platform_code = st.text(2);
  c.status = st.text(3);
  // Stays empty when the column is NULL.
  c.rotated_at = st.opt_int64(4);
  return c;
}

}  // namespace

bool is_platform_category(const std::string& category) {
  // Exactly three categories are accepted; any other string is refused.
  return category == "content_platform" || category == "catch_channel" || category == "third_party";
}

bool is_platform_code(const std::string& code) {
  // Codes are 2 to 32 characters, begin with a lowercase ASCII letter and hold only lowercase
  // letters, digits and underscores: "shop_2" passes, "2shop" and "Shop" fail.
  if (code.size() < 2 || code.size() > 32) return false;
  if (code[0] < 'a' || code[0] > 'z') return false;
  return std::all_of(code.begin(), code.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::vector<PlatformRecord> load_platforms(Connection& conn) {
  // Sorted by sort_order, with code breaking ties so the order is stable.
  auto st = conn.query(std::string(kPlatformColumns) + "ORDER BY sort_order, code");
  std::vector<PlatformRecord> out;
  while (st.step()) out.push_back(read_platform(st));
  return out;
}

std::optional<PlatformRecord> load_platform_by_id(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string(kPlatformColumns) + "WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return read_platform(st);
}

std::optional<PlatformRecord> load_platform_by_code(Connection& conn, const std::string& code) {
  auto st = conn.query(std::string(kPlatformColumns) + "WHERE code = ?", code);
  if (!st.step()) return std::nullopt;
  return read_platform(st);
}

json preset_fields_json(const std::vector<PresetField>& fields) {
  json out = json::array();
  for (const auto& f : fields) {
    out.push_back({{"key", f.key}, {"label", f.label}, {"required", f.required}, {"secret", f.secret}});
  }
  return out;
}

std::vector<PresetField> parse_preset_fields(const json& value) {
  std::vector<PresetField> out;
  if (!value.is_array()) return out;
  for (const auto& row : value) {
    // Rows that are not objects or lack a string key are skipped without error.
    if (!row.is_object() || !row.contains("key") || !row["key"].is_string()) continue;
    PresetField f;
    f.key = row["key"].get<std::string>();
    // label defaults to the key and required to false, and the key name alone can make a field
    // secret.
    f.label = row.value("label", f.key);
    f.required = row.value("required", false);
    f.secret = row.value("secret", false) || is_secret_field_key(f.key);
    out.push_back(std::move(f));
  }
  return out;
}

json platform_json(const PlatformRecord& p) {
  return {{"id", p.id},
          {"code", p.code},
          {"name", p.name},
          {"category", p.category},
          {"sort_order", p.sort_order},
          {"updated_at", iso_utc(p.updated_at)},
          {"credential_fields", preset_fields_json(p.credential_fields)}};
}

std::optional<CredentialRecord> load_credential(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string(kCredentialColumns) + "WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return read_credential(st);
}

std::vector<CredentialRecord> load_credentials(Connection& conn) {
  // Listed in creation order, with id breaking ties.
  auto st = conn.query(std::string(kCredentialColumns) + "ORDER BY created_at, id");
  std::vector<CredentialRecord> out;
  while (st.step()) out.push_back(read_credential(st));
  return out;
}

std::vector<StoredCredentialField> load_credential_fields(Connection& conn, const std::string& credential_id) {
  auto st = conn.query(
      "SELECT field_key, secret, plain_value, sealed_value FROM credential_fields WHERE credential_id = ? "
      "ORDER BY position",
      credential_id);
  std::vector<StoredCredentialField> out;
  while (st.step()) {
    StoredCredentialField f;
    f.key = st.text(0);
    f.secret = st.int64(1) != 0;
    f.plain = st.opt_text(2);
    f.sealed = st.opt_text(3);
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<StoredCredentialField> resolve_credential_fields(Connection& conn, const SecretBox& box,
                                                             const std::string& credential_id,
                                                             const std::vector<PresetField>& presets,
                                                             const std::vector<CredentialFieldInput>& rows) {
  // The stored fields are read before anything changes, so blank secrets can carry forward their
  // sealed values.
  const auto stored = load_credential_fields(conn, credential_id);
  std::vector<StoredCredentialField> out;
  for (const auto& row : rows) {
    StoredCredentialField f;
    f.key = row.key;
    // A field is secret when the row says so, when its key name looks secret, or when a preset
    // with the same key is marked secret; any one is enough.
    f.secret = row.secret || is_secret_field_key(row.key) ||
               std::any_of(presets.begin(), presets.end(), [&](const PresetField& p) { return p.key == row.key && p.secret; });
    if (!f.secret) {
      f.plain = row.value;
    } else if (!row.value.empty()) {
      // A new non-empty secret is sealed for this credential and key.
      f.sealed = box.seal(row.value, seal_context(credential_id, row.key));
    } else {
      // An empty secret keeps the stored sealed value for the same key, but only if that stored
      // field was secret and sealed; otherwise it ends with no value. With repeated keys the last
      // match wins.
      for (const auto& s : stored) {
        if (s.key == row.key && s.secret && s.sealed) f.sealed = s.sealed;
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

void write_credential_fields(Connection& conn, const std::string& credential_id,
                             const std::vector<StoredCredentialField>& fields) {
  // All rows are deleted and rewritten, with positions renumbered from 0 in the order of fields.
  conn.run("DELETE FROM credential_fields WHERE credential_id = ?", credential_id);
  int position = 0;
  for (const auto& f : fields) {
    conn.run("INSERT INTO credential_fields(credential_id, position, field_key, secret, plain_value, sealed_value) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             credential_id, position++, f.key, f.secret, f.secret ? std::nullopt : f.plain,
             f.secret ? f.sealed : std::nullopt);
  }
}

// The sealed text is included, so this JSON carries everything write_credential_fields needs;
// stored_fields_from_json reads it back.
json stored_fields_to_json(const std::vector<StoredCredentialField>& fields) {
  json out = json::array();
  for (const auto& f : fields) {
    out.push_back({{"key", f.key},
                   {"secret", f.secret},
                   {"plain", f.plain ? json(*f.plain) : json(nullptr)},
                   {"sealed", f.sealed ? json(*f.sealed) : json(nullptr)}});
  }
  return out;
}

// Malformed rows are skipped; secret defaults to false and is not re-derived from the key name,
// and non-string plain or sealed values stay empty.
std::vector<StoredCredentialField> stored_fields_from_json(const json& value) {
  std::vector<StoredCredentialField> out;
  if (!value.is_array()) return out;
  for (const auto& row : value) {
    if (!row.is_object() || !row.contains("key") || !row["key"].is_string()) continue;
    StoredCredentialField f;
    f.key = row["key"].get<std::string>();
    f.secret = row.value("secret", false);
    if (row.contains("plain") && row["plain"].is_string()) f.plain = row["plain"].get<std::string>();
    if (row.contains("sealed") && row["sealed"].is_string()) f.sealed = row["sealed"].get<std::string>();
    out.push_back(std::move(f));
  }
  return out;
}

json credential_json(Connection& conn, const CredentialRecord& c) {
  json fields = json::array();
  for (const auto& f : load_credential_fields(conn, c.id)) {
    json row = {{"key", f.key}, {"secret", f.secret}, {"has_value", f.has_value()}};
    // Secret values go out as null; a plain field with no stored value shows as "".
    row["value"] = f.secret ? json(nullptr) : json(f.plain.value_or(""));
    fields.push_back(std::move(row));
  }
  // Falls back to the code itself when no platform has that code.
  std::string platform_name = c.platform_code;
  {
    auto st = conn.query("SELECT name FROM platform_options WHERE code = ?", c.platform_code);
    if (st.step()) platform_name = st.text(0);
  }
  json pending = nullptr;
  {
    // Only the newest change by created_at is reported; with none, pending_change stays null.
    auto st = conn.query("SELECT kind, form_id FROM credential_changes WHERE credential_id = ? "
                         "ORDER BY created_at DESC LIMIT 1",
                         c.id);
    if (st.step()) pending = {{"kind", st.text(0)}, {"approval_id", st.text(1)}};
  }
  return {{"id", c.id},
          {"name", c.name},
          {"platform_code", c.platform_code},
          {"platform_name", platform_name},
          {"fields", fields},
          {"status", c.status},
          {"rotated_at", c.rotated_at ? json(iso_utc(*c.rotated_at)) : json(nullptr)},
          {"pending_change", pending}};
}

std::optional<std::string> credential_field_value(Connection& conn, const SecretBox& box,
                                                  const std::string& credential_id, const std::string& key) {
  // Fields are scanned in position order, and the first one with the key decides the result.
  for (const auto& f : load_credential_fields(conn, credential_id)) {
    if (f.key != key) continue;
    // A secret is opened with this credential's context; a secret with no sealed value gives
    // nothing, and a plain field returns its stored text.
    std::optional<std::string> value = f.secret ? (f.sealed ? box.open(*f.sealed, seal_context(credential_id, key))
                                                            : std::nullopt)
                                                : f.plain;
    // An empty value counts as absent, as for model fields.
    if (value && value->empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

void insert_credential(Connection& conn, const CredentialRecord& c, std::int64_t now_ms) {
  // created_at and updated_at both take now_ms, while rotated_at is written as the record holds
  // it.
  conn.run("INSERT INTO credentials(id, name, platform_code, status, rotated_at, created_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           c.id, c.name, c.platform_code, c.status, c.rotated_at, now_ms, now_ms);
}

}  // namespace orvane
