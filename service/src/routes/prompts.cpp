// /prompts: the principal's and the colleagues' prompts, their stored versions, saving a
// new version and rolling back to an earlier one.
#include <map>

#include "core/app.h"
#include "core/auth.h"
#include "core/db.h"
#include "core/validation.h"
#include "prompts/prompts.h"
#include "routes/families.h"
#include "seed/prompts_demo.h"

namespace orvane {

namespace {

// White space a person can type around a text: ASCII, the no-break space and the
// ideographic (full-width) space of Chinese input methods.
std::string trim_typed_space(const std::string& text) {
  // The two constants below are the byte sequences of the no-break and ideographic spaces; each
  // scan compares the whole sequence at once, so a multi-byte space is removed only when all of
  // its bytes are present.
  static const std::string kNbsp = "\xC2\xA0";
  static const std::string kIdeographic = "\xE3\x80\x80";
  std::size_t begin = 0;
  std::size_t end = text.size();
  auto ascii_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  // Strips from the front one unit at a time: a single ASCII byte or a full multi-byte space. For
  // example, two ASCII spaces, then an ideographic space, then "abc" leave "abc". A shorter tail
  // that only partly matches compares unequal and stops the loop.
  while (begin < end) {
    if (ascii_space(text[begin])) {
      ++begin;
    } else if (text.compare(begin, kNbsp.size(), kNbsp) == 0) {
      begin += kNbsp.size();
    } else if (text.compare(begin, kIdeographic.size(), kIdeographic) == 0) {
      begin += kIdeographic.size();
    } else {
      break;
    }
  }
  // The length guards keep the backward compare from reaching before `begin`, so a space already
  // consumed at the front is never matched again from the back.
  while (end > begin) {
    if (ascii_space(text[end - 1])) {
      --end;
    } else if (end - begin >= kNbsp.size() && text.compare(end - kNbsp.size(), kNbsp.size(), kNbsp) == 0) {
      end -= kNbsp.size();
    } else if (end - begin >= kIdeographic.size() &&
               text.compare(end - kIdeographic.size(), kIdeographic.size(), kIdeographic) == 0) {
      end -= kIdeographic.size();
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

// Returns a copy of the source; an unknown key ends the request with 404 before any editability or
// body checks.
PromptSource source_or_404(Connection& conn, const std::string& key) {
  auto source = find_prompt_source(conn, key);
  if (!source) throw ApiError(404, "提示词不存在");
  return *source;
}

// Read-only sources are refused with 409, so `save_prompt` and `rollback_prompt` never write
// versions for them.
void require_editable(const PromptSource& source) {
  if (!source.editable) throw ApiError(409, "该提示词由源码常量或模板提供，只读，不支持在线修改");
}

// The correlated subquery keeps only the highest-version row per prompt key, so `newest` holds one
// stored version per key. Items follow the order of `prompt_sources`, and a source with no stored
// version is passed a null pointer.
Reply list_prompts(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  std::map<std::string, StoredPromptVersion> newest;
  auto st = conn->query(
      "SELECT p.prompt_key, p.version, p.content, p.digest, p.created_by, p.created_at FROM prompt_versions p "
      "WHERE p.version = (SELECT MAX(version) FROM prompt_versions q WHERE q.prompt_key = p.prompt_key)");
  while (st.step()) newest[st.text(0)] = {st.int64(1), st.text(2), st.text(3), st.opt_text(4), st.int64(5)};
  json items = json::array();
  for (const auto& source : prompt_sources(*conn)) {
    auto it = newest.find(source.key);
    items.push_back(prompt_item_json(source, it == newest.end() ? nullptr : &it->second));
  }
  return items;
}

Reply get_prompt(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  PromptSource source = source_or_404(*conn, ctx.param("key"));
  return prompt_detail_json(source, load_prompt_versions(*conn, source.key));
}

// Checks run in order: the source exists, it is editable, the content is text, the trimmed text is
// non-empty, and its length is counted in code points rather than bytes.
Reply save_prompt(RequestContext& ctx) {
  const Principal& me = ctx.user();
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  PromptSource source = source_or_404(*conn, ctx.param("key"));
  require_editable(source);
  if (!body.contains("content") || !body["content"].is_string()) throw ApiError(400, "提示词正文必须是文本");
  const std::string content = trim_typed_space(body["content"].get<std::string>());
  if (content.empty()) throw ApiError(400, "提示词正文不能为空");
  if (code_points(content) > kMaxPromptChars) throw ApiError(400, "提示词正文不能超过 20000 个字符");

  // The append and the reload share one transaction, so the returned detail already contains the
  // new version. An exception before `commit` leaves nothing written.
  Transaction tx(*conn);
  append_prompt_version(*conn, source.key, content, user_display_name(*conn, me.user_id), ctx.app.now_ms());
  json detail = prompt_detail_json(source, load_prompt_versions(*conn, source.key));
  tx.commit();
  return detail;
}

// A rollback never deletes history. It appends a new version whose content is copied from the
// chosen one, so the version number still moves forward.
Reply rollback_prompt(RequestContext& ctx) {
  const Principal& me = ctx.user();
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  PromptSource source = source_or_404(*conn, ctx.param("key"));
  require_editable(source);
  if (!body.contains("version") || !body["version"].is_number_integer()) {
    throw ApiError(400, "请指定要回滚到的版本号");
  }
  const std::int64_t target = body["version"].get<std::int64_t>();

  // The versions are loaded inside the transaction, so the check and the append see the same list.
  Transaction tx(*conn);
  auto versions = load_prompt_versions(*conn, source.key);
  const StoredPromptVersion* chosen = nullptr;
  for (const auto& v : versions) {
    if (v.version == target) chosen = &v;
  }
  if (!chosen) throw ApiError(404, "该版本不存在");
  // The first element of the loaded list is treated as the version in effect. Choosing it is
  // refused with 409 rather than adding a duplicate version.
  if (chosen == &versions.front()) throw ApiError(409, "该版本已在生效中，无需回滚");
  const std::string content = chosen->content;
  append_prompt_version(*conn, source.key, content, user_display_name(*conn, me.user_id), ctx.app.now_ms());
  json detail = prompt_detail_json(source, load_prompt_versions(*conn, source.key));
  tx.commit();
  return detail;
}

}  // namespace

// Reading needs "prompt:read" and both writes need "prompt:write". The demo seed is registered to
// run at application start.
void install_prompt_routes(App& app) {
  app.routes().get("/prompts", Guard::needs("prompt:read"), list_prompts);
  app.routes().get("/prompts/{key}", Guard::needs("prompt:read"), get_prompt);
  app.routes().put("/prompts/{key}", Guard::needs("prompt:write"), save_prompt);
  app.routes().post("/prompts/{key}/rollback", Guard::needs("prompt:write"), rollback_prompt);
  app.on_start(seed_prompts_demo);
}

}  // namespace orvane
