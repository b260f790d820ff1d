// /sessions: the user's chat conversations, their messages and the reply stream.
#include <algorithm>

#include "agent/agent.h"
#include "agent/history.h"
#include "approvals/confirmations.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/chat_demo.h"

namespace orvane {

namespace {

constexpr std::size_t kMaxTitleChars = 128;

// Counts UTF-8 code points by skipping continuation bytes (those matching 10xxxxxx), so "会话" is 6
// bytes but counts as 2.
std::size_t code_points(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Expects the columns in the order id, title, created_at, updated_at, with both times in
// milliseconds; both queries that call it select exactly that order.
json session_json(Statement& st) {
  return json{{"id", st.text(0)},
              {"title", st.text(1)},
              {"created_at", iso_utc(st.int64(2))},
              {"updated_at", iso_utc(st.int64(3))}};
}

// Another user's session answers exactly as an unknown one.
void require_own_session(Connection& conn, const std::string& user_id, const std::string& id) {
  if (conn.scalar("SELECT COUNT(*) FROM chat_sessions WHERE id = ? AND user_id = ?", id, user_id) == 0) {
    throw ApiError(404, "会话不存在或已删除");
  }
}

// A null column gives the fallback. Parsing without exceptions turns malformed stored text into a
// discarded value, which also gives the fallback, so one bad row cannot fail the whole message
// list.
json parse_stored(const std::optional<std::string>& text, json fallback) {
  if (!text) return fallback;
  json v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? fallback : v;
}

// A list of strings from the body; absent or null is empty.
std::vector<std::string> string_list(const json& body, const char* field) {
  std::vector<std::string> out;
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return out;
  // One non-array value or one non-string element rejects the whole request, so ["a", 1] fails.
  // Empty strings and duplicates are kept as given.
  if (!it->is_array()) throw ApiError(400, std::string(field) + " 必须是字符串数组");
  for (const json& v : *it) {
    if (!v.is_string()) throw ApiError(400, std::string(field) + " 必须是字符串数组");
    out.push_back(v.get<std::string>());
  }
  return out;
}

Reply list_sessions(RequestContext& ctx) {
  const Principal& me = ctx.user();
  Paging paging = parse_paging(ctx);
  auto conn = ctx.app.db().acquire();
  // The total is counted separately from the page so paged() can report every session of the user.
  // The ORDER BY ends with id so that ties on updated_at keep the same order from page to page.
  std::int64_t total = conn->scalar("SELECT COUNT(*) FROM chat_sessions WHERE user_id = ?", me.user_id);
  auto st = conn->query(
      "SELECT id, title, created_at, updated_at FROM chat_sessions WHERE user_id = ? "
      "ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?",
      me.user_id, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) items.push_back(session_json(st));
  return paged(std::move(items), total);
}

Reply create_session(RequestContext& ctx) {
  const Principal& me = ctx.user();
  json body = json_body(ctx);
  auto raw = body.find("title");
  // Only a present, non-null, non-string title is a type error. A missing or null title becomes ""
  // below and is refused as unfilled.
  if (raw != body.end() && !raw->is_null() && !raw->is_string()) {
    throw ApiError(400, "会话标题必须是文本");
  }
  // The title is trimmed before the length check, so surrounding spaces neither count toward the
  // limit nor make a blank title pass.
  std::string title = raw != body.end() && raw->is_string() ? trim(raw->get<std::string>()) : "";
  if (title.empty()) throw ApiError(400, "请填写会话标题");
  // The limit is in code points, so 128 Chinese characters (384 bytes) still pass.
  if (code_points(title) > kMaxTitleChars) throw ApiError(400, "会话标题不能超过 128 个字符");
  std::string id = new_id();
  std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  conn->run("INSERT INTO chat_sessions(id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
            id, me.user_id, title, now, now);
  // Reads the row back instead of building JSON from locals, so the reply has exactly the shape
  // that list_sessions returns.
  auto st = conn->query("SELECT id, title, created_at, updated_at FROM chat_sessions WHERE id = ?", id);
  st.step();
  return session_json(st);
}

Reply delete_session(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  // Its messages go with it (ON DELETE CASCADE).
  if (conn->run("DELETE FROM chat_sessions WHERE id = ? AND user_id = ?", id, me.user_id) == 0) {
    // run returns the affected row count, and the user_id filter makes another user's session
    // delete nothing, so it gets the same 404 as an unknown id.
    throw ApiError(404, "会话不存在或已删除");
  }
  return json(nullptr);
}

Reply list_messages(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  require_own_session(*conn, me.user_id, id);
  auto st = conn->query(
      "SELECT id, role, content, finish_reason, created_at, tool_calls, interaction, skill_codes, "
      "reference_asset_ids, subagent FROM chat_messages WHERE session_id = ? ORDER BY seq",
      id);
  json items = json::array();
  while (st.step()) {
    // finish_reason becomes JSON null when the column is null. The stored JSON columns fall back
    // to empty arrays, and subagent falls back to null.
    items.push_back(json{{"id", st.text(0)},
                         {"role", st.text(1)},
                         {"content", st.text(2)},
                         {"finish_reason", st.opt_text(3) ? json(*st.opt_text(3)) : json(nullptr)},
                         {"created_at", iso_utc(st.int64(4))},
                         {"tool_calls", parse_stored(st.opt_text(5), json::array())},
                         {"interaction", parse_stored(st.opt_text(6), json::array())},
                         {"skill_codes", parse_stored(st.opt_text(7), json::array())},
                         {"reference_asset_ids", parse_stored(st.opt_text(8), json::array())},
                         {"subagent", parse_stored(st.opt_text(9), nullptr)}});
  }
  return items;
}

Reply stream_message(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string session_id = ctx.param("id");
  App& app = ctx.app;
  {
    // The braces return this connection before the body is parsed and before the long stream
    // begins.
    auto conn = app.db().acquire();
    require_own_session(*conn, me.user_id, session_id);
  }
  json body = json_body(ctx);
  auto content = body.find("content");
  if (content != body.end() && !content->is_null() && !content->is_string()) {
    throw ApiError(400, "消息内容必须是文本");
  }
  agent::Request req;
  req.user_id = me.user_id;
  req.session_id = session_id;
  // Missing or null content becomes "" and is refused by the trim check. Content that is not blank
  // is kept untrimmed.
  req.content = content != body.end() && content->is_string() ? content->get<std::string>() : "";
  if (trim(req.content).empty()) throw ApiError(400, "消息内容不能为空");
  req.skill_codes = string_list(body, "skill_codes");
  req.reference_asset_ids = string_list(body, "reference_asset_ids");
  // platform is optional: absent and null are treated alike and leave req.platform unset.
  auto platform = body.find("platform");
  if (platform != body.end() && !platform->is_null()) {
    if (!platform->is_string()) throw ApiError(400, "platform 必须是文本");
    req.platform = platform->get<std::string>();
  }

  {
    auto conn = app.db().acquire();
    // Every referenced asset must belong to this user. The first failure aborts before anything is
    // saved, so a rejected request leaves no user message behind.
    for (const auto& asset_id : req.reference_asset_ids) {
      if (conn->scalar("SELECT COUNT(*) FROM media_assets WHERE id = ? AND user_id = ?", asset_id,
                       me.user_id) == 0) {
        throw ApiError(400, "参考素材不存在或不属于当前账号");
      }
    }
    // The user's message is stored before the reply starts, so it stays in the history even when
    // the reply is stopped.
    save_chat_message(*conn, session_id,
                      ChatMessage{"user", req.content, std::nullopt, json::array(), json::array(),
                                  json(req.skill_codes), json(req.reference_asset_ids), nullptr},
                      app.now_ms());
  }

  // The writer owns the request through the move and reaches the app by reference, so it uses none
  // of the handler's other locals while it streams.
  return Reply::streamed("text/event-stream", [&app, req = std::move(req)](StreamWriter& out) {
    agent::Outcome outcome = agent::run_reply(app, out, req);
    // A reply the reader left keeps nothing: the page drops an aborted turn too, so
    // the history shows what the user saw kept.
    if (outcome.stopped) {
      app.log().info("回复已中断（客户端已断开或服务正在停止），未保存助手消息");
      return;
    }
    // A new connection is taken only after the reply finishes, so none is held while the agent
    // runs.
    auto conn = app.db().acquire();
    // The session may have been deleted while the reply ran.
    if (conn->scalar("SELECT COUNT(*) FROM chat_sessions WHERE id = ?", req.session_id) == 0) return;
    const agent::TurnResult& r = outcome.result;
    // Skill codes, reference assets and subagent belong only to the user's message, so the
    // assistant message stores empty arrays and null for them.
    save_chat_message(*conn, req.session_id,
                      ChatMessage{"assistant", r.content, r.finish_reason, r.tool_calls, r.interaction,
                                  json::array(), json::array(), nullptr},
                      app.now_ms());
  });
}

// The user's answer to a confirmation the session's reply is waiting for.
Reply decide_session_approval(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& session_id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  require_own_session(*conn, me.user_id, session_id);
  json body = json_body(ctx);
  auto outcome = body.find("outcome");
  // Only the two exact strings pass; a missing or non-string outcome gets the same 400.
  if (outcome == body.end() || !outcome->is_string() || (*outcome != "allowed-once" && *outcome != "rejected")) {
    throw ApiError(400, "确认结果只能是允许一次（allowed-once）或拒绝（rejected）");
  }
  auto remember = body.find("remember");
  // remember is optional. Absent or null counts as false, and any other non-boolean is refused.
  if (remember != body.end() && !remember->is_null() && !remember->is_boolean()) {
    throw ApiError(400, "remember 只能是 true 或 false");
  }
  // The third argument is true only for "allowed-once". When decide_confirmation returns false,
  // the caller gets a 404.
  if (!decide_confirmation(*conn, session_id, ctx.param("approval_id"), *outcome == "allowed-once",
                           remember != body.end() && remember->is_boolean() && remember->get<bool>(),
                           ctx.app.now_ms())) {
    throw ApiError(404, "这次确认已结束或不存在，无需再处理");
  }
  return json(nullptr);
}

}  // namespace

void install_session_routes(App& app) {
  // The chat needs a signed-in user only: its routes have no navigation entry to guard.
  app.routes().get("/sessions", Guard::user(), list_sessions);
  app.routes().post("/sessions", Guard::user(), create_session);
  app.routes().del("/sessions/{id}", Guard::user(), delete_session);
  app.routes().get("/sessions/{id}/messages", Guard::user(), list_messages);
  app.routes().post("/sessions/{id}/messages:stream", Guard::user(), stream_message);
  app.routes().post("/sessions/{id}/approvals/{approval_id}", Guard::user(), decide_session_approval);
  // Registers the demo chat seed to run when the app starts.
  app.on_start(seed_chat_demo);
}

}  // namespace orvane
