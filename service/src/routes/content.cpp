// /content: the content pipeline of the signed-in user — topics, content items with
// their review, cover and factual-review switch, and the items' content codes.
// Publishing, publish records and the calendar live in routes/publishing.cpp.
#include <optional>
#include <string>

#include "content/content_items.h"
#include "content/content_versions.h"
#include "core/app.h"
#include "core/audit.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "industry/industry_store.h"
#include "routes/families.h"

namespace orvane {

namespace {

// Every content route is a read of the page's own data set or a reviewer's change to
// it; the role table has no separate write permission for content.
constexpr const char* kRead = "content:read";
// Checked by create_topic with code_points, so 60 characters means 60 code points.
constexpr std::size_t kMaxTopicTitleChars = 60;
// Checked against std::string::size, so the limit counts bytes of the trimmed URL.
constexpr std::size_t kMaxUrlChars = 2048;
// The envelope code the page reads as "ask the reviewer to confirm the facts first".
constexpr int kFactualConfirmationNeeded = 1701;

// A platform code paired with the fallback name that options uses.
struct Named {
  const char* code;
  const char* name;
};

// The content platforms the service publishes to, with the names used where the
// platform catalogue has none.
const Named kPlatforms[] = {{"gzh", "微信公众号"}, {"zhihu", "知乎"}, {"x_twitter", "X"}};

// One selectable language: its code, its display label and the market it serves.
struct Language {
  const char* code;
  const char* label;
  const char* market;
};

const Language kLanguages[] = {
    {"zh-CN", "简体中文", "中国大陆"}, {"en-US", "English", "美国"}, {"ja-JP", "日本語", "日本"}};

// Statement reads no REAL column directly; SQLite's text form of a score keeps 15
// significant digits, more than any score has.
double score_of(const Statement& st, int col) {
  // NULL reads as 0. Text that stod cannot read, or that overflows a double such as "1e400", also
  // falls back to 0 through the catch.
  if (st.is_null(col)) return 0;
  try {
    return std::stod(st.text(col));
  } catch (const std::exception&) {
    return 0;
  }
}

// The column order that topic_json reads by position.
constexpr const char* kTopicColumns = "id, title, source, reason, score, status, priority, created_at";

json topic_json(const Statement& st) {
  return json{{"id", st.text(0)},
              {"title", st.text(1)},
              {"source", st.text(2)},
              {"reason", st.is_null(3) ? json(nullptr) : json(st.text(3))},
              {"score", score_of(st, 4)},
              {"status", st.text(5)},
              {"priority", st.int64(6)},
              {"created_at", iso_utc(st.int64(7))}};
}

// Filtered by user_id, so another user's topic gives the same 404 as an unknown one.
json topic_by_id(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kTopicColumns + " FROM content_topics WHERE id = ? AND user_id = ?",
                       id, user_id);
  if (!st.step()) throw ApiError(404, "选题不存在");
  return topic_json(st);
}

// Passes the user through to content_item_json, so an item can be found only by its owner.
json item_or_404(Connection& conn, const std::string& user_id, const std::string& id) {
  auto item = content_item_json(conn, user_id, id);
  if (!item) throw ApiError(404, "内容不存在");
  return std::move(*item);
}

// A boolean field that must be present.
bool require_bool(const json& body, const std::string& field, const std::string& message) {
  // The string "true" or the number 1 is rejected, because only a JSON boolean passes.
  auto it = body.find(field);
  if (it == body.end() || !it->is_boolean()) throw ApiError(400, message);
  return it->get<bool>();
}

// An http(s) address with a host and nothing that breaks a redirect header.
bool is_web_address(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::size_t host_at = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
  if (host_at == 0) return false;
  // Any control character, space or DEL anywhere in the URL fails it.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  std::size_t host_end = url.find_first_of("/?#", host_at);
  std::string host = url.substr(host_at, host_end == std::string::npos ? std::string::npos : host_end - host_at);
  return !host.empty() && host.front() != '@' && host.front() != ':';
}

Reply overview(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  return json{
      {"topics", conn->scalar("SELECT COUNT(*) FROM content_topics WHERE user_id = ?", me)},
      {"contents", conn->scalar("SELECT COUNT(*) FROM content_items WHERE user_id = ?", me)},
      {"pending_review",
       conn->scalar("SELECT COUNT(*) FROM content_items WHERE user_id = ? AND status = 'pending_review'", me)},
      {"published_records",
       conn->scalar("SELECT COUNT(*) FROM publish_records WHERE user_id = ? AND status = 'published'", me)}};
}

// A row in platform_options overrides the built-in platform name. Without a row the name from
// kPlatforms is used.
Reply options(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json platforms = json::array();
  for (const auto& p : kPlatforms) {
    auto st = conn->query("SELECT name FROM platform_options WHERE code = ?", std::string(p.code));
    platforms.push_back({{"code", p.code}, {"name", st.step() ? st.text(0) : std::string(p.name)}});
  }
  json packs = json::array();
  // Each industry pack is listed by code with the name of its preset.
  for (const auto& p : load_industry_packs(*conn)) packs.push_back({{"code", p.code}, {"name", p.preset.name}});
  json languages = json::array();
  for (const auto& l : kLanguages) languages.push_back({{"code", l.code}, {"label", l.label}, {"market", l.market}});
  return json{{"platforms", std::move(platforms)}, {"industry_packs", std::move(packs)}, {"languages", std::move(languages)}};
}

Reply list_topics(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto st = conn->query(std::string("SELECT ") + kTopicColumns +
                            " FROM content_topics WHERE user_id = ? ORDER BY created_at DESC, id DESC",
                        ctx.user().user_id);
  json out = json::array();
  while (st.step()) out.push_back(topic_json(st));
  return out;
}

Reply create_topic(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("title");
  // A missing or null title falls through to the empty-title 400 below. Only a non-string,
  // non-null title gets this message.
  if (it != body.end() && !it->is_null() && !it->is_string()) throw ApiError(400, "选题标题必须是文本");
  std::string title = it != body.end() && it->is_string() ? trim(it->get<std::string>()) : "";
  if (title.empty()) throw ApiError(400, "请输入选题标题");
  if (code_points(title) > kMaxTopicTitleChars) throw ApiError(400, "选题标题不能超过 60 个字符");
  const std::string& me = ctx.user().user_id;
  std::string id = new_id();
  auto conn = ctx.app.db().acquire();
  // Topics created by hand start as source manual, status idea, score 0 and priority 0, with no
  // reason.
  conn->run(
      "INSERT INTO content_topics(id, user_id, title, source, reason, score, status, priority, created_at) "
      "VALUES (?, ?, ?, 'manual', NULL, 0, 'idea', 0, ?)",
      id, me, title, ctx.app.now_ms());
  return topic_by_id(*conn, me, id);
}

Reply select_topic(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  // The status check and the update share one transaction, so two concurrent selects cannot both
  // move the same idea.
  Transaction tx(*conn);
  json topic = topic_by_id(*conn, me, ctx.param("id"));
  // Only idea moves to selected. Any other status, including selected, is a 409.
  if (topic["status"] != "idea") throw ApiError(409, "只有待选选题可以选中");
  conn->run("UPDATE content_topics SET status = 'selected' WHERE id = ?", ctx.param("id"));
  json out = topic_by_id(*conn, me, ctx.param("id"));
  tx.commit();
  return out;
}

Reply list_items(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT id FROM content_items WHERE user_id = ? ORDER BY created_at DESC, id DESC", me);
  json out = json::array();
  while (st.step()) {
    // Ids for which content_item_json returns nothing are skipped, not reported.
    if (auto item = content_item_json(*conn, me, st.text(0))) out.push_back(std::move(*item));
  }
  return out;
}

// Whether approving needs the reviewer's word that the factual statements were
// checked: the gate asked for a human, or the item has the switch on.
bool needs_factual_confirmation(const json& item) {
  const json& gate = item["gate_report"];
  // A gate_report that is not an object never asks, and manual_required must be exactly true.
  bool gate_asks = gate.is_object() && gate.value("manual_required", false) == true;
  return gate_asks || item["factual_review_enabled"] == true;
}

Reply review(RequestContext& ctx) {
  json body = json_body(ctx);
  auto action = body.find("action");
  std::string act = action != body.end() && action->is_string() ? action->get<std::string>() : "";
  if (act != "approve" && act != "reject") throw ApiError(400, "审核操作只能是通过（approve）或驳回（reject）");
  auto confirmed = body.find("manual_confirmed");
  // manual_confirmed may be absent, null or a boolean. Absent and null both count as false.
  if (confirmed != body.end() && !confirmed->is_null() && !confirmed->is_boolean()) {
    throw ApiError(400, "manual_confirmed 必须是 true 或 false");
  }
  bool manual_confirmed = confirmed != body.end() && confirmed->is_boolean() && confirmed->get<bool>();

  const std::string& me = ctx.user().user_id;
  const std::string& id = ctx.param("id");
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json item = item_or_404(*conn, me, id);
  const std::string status = item["status"];
  // Approval is allowed from any status except approved and published, for example pending_review
  // or rejected.
  if (act == "approve") {
    if (status == "approved") throw ApiError(409, "内容已通过审核，无需重复通过");
    if (status == "published") throw ApiError(409, "内容已发布，不能再审核；如需修改请先撤回发布");
    if (needs_factual_confirmation(item) && !manual_confirmed) {
      // Thrown as a local copy so that its envelope code can be set before throwing.
      ApiError e(409, "请先人工复核事实性表述后再通过");
      e.code = kFactualConfirmationNeeded;
      throw e;
    }
    conn->run("UPDATE content_items SET status = 'approved', approved_at = ?, updated_at = ? WHERE id = ?", now, now,
              id);
  } else {
    // Rejection only moves approved to rejected, so it cannot be used on pending items.
    if (status != "approved") throw ApiError(409, "只有已通过的内容可以驳回");
    conn->run("UPDATE content_items SET status = 'rejected', updated_at = ? WHERE id = ?", now, id);
  }
  json out = item_or_404(*conn, me, id);
  // The audit records the old and new status only, in the same transaction as the status change.
  record_audit(*conn, ctx,
               AuditEntry{"content:review", "content_item", id, true, std::nullopt, out["status"].get<std::string>(),
                          json{{"status", status}}, json{{"status", out["status"]}}});
  tx.commit();
  return out;
}

Reply set_factual_review(RequestContext& ctx) {
  json body = json_body(ctx);
  bool enabled = require_bool(body, "factual_review_enabled", "factual_review_enabled 必须是 true 或 false");
  const std::string& me = ctx.user().user_id;
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  // The check comes first so that a missing item gets a 404 instead of a silent update of no rows.
  item_or_404(*conn, me, id);
  conn->run("UPDATE content_items SET factual_review_enabled = ?, updated_at = ? WHERE id = ? AND user_id = ?",
            enabled, ctx.app.now_ms(), id, me);
  return item_or_404(*conn, me, id);
}

Reply set_cover(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("asset_id");
  // The key must be present. Null clears the cover, and a string must name one of the caller's
  // image assets. Unlike media_refs_for, the asset need not be in the library.
  if (it == body.end() || !(it->is_null() || it->is_string())) {
    throw ApiError(400, "asset_id 必须是素材编号或 null");
  }
  const std::string& me = ctx.user().user_id;
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  item_or_404(*conn, me, id);
  std::optional<std::string> cover;
  if (it->is_string()) {
    cover = it->get<std::string>();
    auto st = conn->query("SELECT kind FROM media_assets WHERE id = ? AND user_id = ?", *cover, me);
    if (!st.step()) throw ApiError(404, "封面素材不存在");
    if (st.text(0) != "image") throw ApiError(400, "封面只能使用图片素材");
  }
  conn->run("UPDATE content_items SET cover = ?, updated_at = ? WHERE id = ? AND user_id = ?", cover,
            ctx.app.now_ms(), id, me);
  return item_or_404(*conn, me, id);
}

json code_or_404(Connection& conn, const std::string& user_id, const std::string& item_id) {
  // The item is checked first, so a missing item and an item without a code give different 404s.
  item_or_404(conn, user_id, item_id);
  auto code = content_code_json(conn, user_id, item_id);
  if (!code) throw ApiError(404, "该内容还没有标识");
  return std::move(*code);
}

Reply get_code(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return code_or_404(*conn, ctx.user().user_id, ctx.param("id"));
}

Reply set_code_target(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("target_url");
  if (it == body.end() || !it->is_string()) throw ApiError(400, "请填写承接目标地址");
  std::string url = trim(it->get<std::string>());
  if (url.empty()) throw ApiError(400, "请填写承接目标地址");
  // The length check runs in bytes before the format check. The target can change only while the
  // code status is pending.
  if (url.size() > kMaxUrlChars || !is_web_address(url)) {
    throw ApiError(400, "承接目标地址必须是以 http:// 或 https:// 开头的网址");
  }
  const std::string& me = ctx.user().user_id;
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json code = code_or_404(*conn, me, id);
  if (code["status"] != "pending") throw ApiError(409, "标识已生效或已失效，承接地址只读");
  conn->run("UPDATE content_codes SET target_url = ?, updated_at = ? WHERE content_id = ?", url, ctx.app.now_ms(),
            id);
  json out = code_or_404(*conn, me, id);
  tx.commit();
  return out;
}

// The item as it stands, as the content of its next version.
VersionContent current_content(const json& item, const std::string& skill, const std::string& model) {
  // skill and model label the new version's origin: edit_item passes manual_edit and manual,
  // rollback passes rollback and the snapshot's model.
  return VersionContent{item["title"],         item["body"], item["platform_code"], item["content_type"],
                        skill,                 model,        media_refs_of(item["media_refs"])};
}

// A trimmed title or body that must not end up blank.
std::string required_text(const json& value) {
  // A non-string value and text that trims to empty get different 400s.
  if (!value.is_string()) throw ApiError(400, "标题和正文必须是文本");
  std::string text = trim(value.get<std::string>());
  if (text.empty()) throw ApiError(400, "内容不能为空");
  return text;
}

// The media references for `asset_ids`, in that order: a reference the item already
// had for an asset keeps its source and prompt; a new one comes from the library.
json media_refs_for(Connection& conn, const std::string& user_id, const json& asset_ids, const json& current) {
  // Every id must be one of the caller's assets with in_library set. Order is kept, an empty array
  // clears the media, and a repeated id yields a repeated reference.
  if (!asset_ids.is_array()) throw ApiError(400, "asset_ids 必须是素材编号列表");
  json out = json::array();
  for (const auto& v : asset_ids) {
    if (!v.is_string()) throw ApiError(400, "asset_ids 必须是素材编号列表");
    const std::string id = v;
    auto st = conn.query("SELECT kind, prompt FROM media_assets WHERE id = ? AND user_id = ? AND in_library = 1", id,
                         user_id);
    if (!st.step()) throw ApiError(400, "素材不存在：" + id);
    json ref;
    for (const auto& old : current) {
      // An old reference without asset_id never matches, so it is dropped unless its asset is
      // listed again.
      if (old.value("asset_id", "") == id) {
        ref = old;
        break;
      }
    }
    if (ref.is_null()) {
      ref = {{"type", st.text(0)}, {"source", "library"}};
      if (auto prompt = st.opt_text(1); prompt && !prompt->empty()) ref["prompt"] = *prompt;
      ref["asset_id"] = id;
    }
    out.push_back(std::move(ref));
  }
  return out;
}

Reply edit_item(RequestContext& ctx) {
  json body = json_body(ctx);
  // The bools sum as integers, so sending none of the fields (0) or two of them (2) is a 400.
  if (body.contains("title") + body.contains("body") + body.contains("asset_ids") != 1) {
    throw ApiError(400, "一次只能修改标题、正文或素材中的一项");
  }
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json item = item_or_404(*conn, me, ctx.param("id"));
  // Starts from the item's current content, so the two fields not being edited carry over
  // unchanged.
  VersionContent next = current_content(item, "manual_edit", "manual");
  if (body.contains("title")) next.title = required_text(body["title"]);
  if (body.contains("body")) next.body = required_text(body["body"]);
  if (item["status"] == "published") throw ApiError(409, "已发布的内容不可编辑");
  // next.media_refs still holds the item's current references here, which lets media_refs_for keep
  // their source and prompt.
  if (body.contains("asset_ids")) next.media_refs = media_refs_for(*conn, me, body["asset_ids"], next.media_refs);
  save_new_version(*conn, me, item, next, ctx.app.now_ms());
  json out = item_or_404(*conn, me, ctx.param("id"));
  tx.commit();
  return out;
}

Reply get_snapshot(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  json item = item_or_404(*conn, me, ctx.param("id"));
  // Reports hash_matched without refusing a mismatch, so even a failed snapshot can be viewed.
  SnapshotReplay replay = replay_snapshot(*conn, me, item, ctx.param("artifact_id"));
  return json{{"snapshot", replay.snapshot}, {"artifact_path", replay.path}, {"hash_matched", replay.hash_matched}};
}

Reply rollback(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json item = item_or_404(*conn, me, ctx.param("id"));
  if (item["status"] == "published") throw ApiError(409, "已发布的内容不可编辑");
  SnapshotReplay replay = replay_snapshot(*conn, me, item, ctx.param("artifact_id"));
  // Unlike viewing, rollback refuses a snapshot whose hash does not match.
  if (!replay.hash_matched) throw ApiError(409, "快照校验失败（哈希不一致），不能回滚");
  const json& snap = replay.snapshot;
  VersionContent next = current_content(item, "rollback", snap.value("model", ""));
  // A title or body missing from the snapshot keeps the current value. Missing media_refs clear
  // the media instead.
  next.title = snap.value("title", next.title);
  next.body = snap.value("body", next.body);
  next.media_refs = snap.contains("media_refs") ? media_refs_of(snap["media_refs"]) : json::array();
  save_new_version(*conn, me, item, next, ctx.app.now_ms());
  json out = item_or_404(*conn, me, ctx.param("id"));
  tx.commit();
  return out;
}

}  // namespace

void install_content_routes(App& app) {
  Routes r = app.routes();
  // Every route here, the writes included, requires only kRead.
  r.get("/content/overview", Guard::needs(kRead), overview);
  r.get("/content/options", Guard::needs(kRead), options);
  r.get("/content/topics", Guard::needs(kRead), list_topics);
  r.post("/content/topics", Guard::needs(kRead), create_topic);
  r.post("/content/topics/{id}/select", Guard::needs(kRead), select_topic);
  r.get("/content/items", Guard::needs(kRead), list_items);
  r.patch("/content/items/{id}", Guard::needs(kRead), edit_item);
  r.get("/content/items/{id}/snapshots/{artifact_id}", Guard::needs(kRead), get_snapshot);
  r.post("/content/items/{id}/snapshots/{artifact_id}/rollback", Guard::needs(kRead), rollback);
  r.post("/content/items/{id}/review", Guard::needs(kRead), review);
  r.patch("/content/items/{id}/factual-review", Guard::needs(kRead), set_factual_review);
  r.patch("/content/items/{id}/cover", Guard::needs(kRead), set_cover);
  r.get("/content/items/{id}/code", Guard::needs(kRead), get_code);
  r.patch("/content/items/{id}/code", Guard::needs(kRead), set_code_target);
}

}  // namespace orvane
