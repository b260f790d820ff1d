// /catch/channels, /catch/sequences, /catch/leads/{id}/enrollments: direct-message
// channels bound to the user's platform accounts, their threads (the stand-in plays the
// platform's messaging interface), and the follow-up sequences that message leads.
#include <algorithm>
#include <string>

#include "core/app.h"
#include "core/crypto.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "followup/followup.h"
#include "routes/families.h"
#include "seed/followup_demo.h"

namespace orvane {

namespace {

// The one permission that every route registered in install_catch_followup_routes requires.
constexpr const char* kCatch = "catch:read";
// Compared by checked_name with code_points, not with byte length.
constexpr std::size_t kMaxNameChars = 100;

// Falls back when the value is absent, empty, longer than four characters or fails is_digits. The
// four-character cap keeps stoi within int range. A number is then clamped, so "0" becomes 1 and
// "5000" becomes most.
int limit_of(const RequestContext& ctx, int fallback, int most) {
  auto v = ctx.query_value("limit");
  if (!v || v->empty() || v->size() > 4 || !is_digits(*v, v->size())) return fallback;
  return std::clamp(std::stoi(*v), 1, most);
}

// Running sequences catch up with the clock before anything they change is read.
void catch_up(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  advance_enrollments(*conn, ctx.user().user_id, ctx.app.now_ms());
  tx.commit();
}

// Filtered by user_id, so another user's binding id gets the same 404 as an unknown id. The
// account_id it returns scopes the message queries.
json binding_row(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query("SELECT account_id, status FROM dm_bindings WHERE id = ? AND user_id = ?", id, user_id);
  if (!st.step()) throw ApiError(404, "私信账号不存在");
  return json{{"account_id", st.text(0)}, {"status", st.text(1)}};
}

// Combines the static channel catalogue from dm_channels with the caller's bindings, oldest
// binding first, with rowid breaking ties.
Reply overview(RequestContext& ctx) {
  json channels = json::array();
  for (const auto& c : dm_channels()) {
    json caps = json::array();
    for (const char* cap : c.capabilities) caps.push_back(cap);
    channels.push_back(json{{"channel_code", c.channel_code},
                            {"display_name", c.display_name},
                            {"capabilities", caps},
                            {"requires_approval", c.requires_approval}});
  }
  auto conn = ctx.app.db().acquire();
  // The inner JOIN leaves out any binding whose platform_accounts row is missing.
  auto st = conn->query(
      "SELECT b.id, b.channel_code, b.account_id, a.account_name, b.status, b.created_at FROM dm_bindings b "
      "JOIN platform_accounts a ON a.id = b.account_id WHERE b.user_id = ? ORDER BY b.created_at, b.rowid",
      ctx.user().user_id);
  json bindings = json::array();
  while (st.step()) {
    const DmChannel* c = find_dm_channel(st.text(1));
    // channel_name falls back to the raw code when find_dm_channel no longer knows the channel.
    bindings.push_back(json{{"id", st.text(0)},
                            {"channel_code", st.text(1)},
                            {"channel_name", c ? c->display_name : st.text(1)},
                            {"account_id", st.text(2)},
                            {"account_name", st.text(3)},
                            {"status", st.text(4)},
                            {"created_at", iso_utc(st.int64(5))}});
  }
  return json{{"channels", channels}, {"bindings", bindings}};
}

// The checks run in order: the channel exists, the account is the caller's, its platform matches
// the channel, the account is active, and the pair is not yet bound. Each failure stops the
// request.
Reply bind(RequestContext& ctx) {
  const std::string user_id = ctx.user().user_id;
  json body = json_body(ctx);
  const std::string code = trim(require_string(body, "channel_code", "私信通道"));
  const std::string account_id = trim(require_string(body, "account_id", "账号"));
  if (!find_dm_channel(code)) throw ApiError(400, "该平台没有可用的私信通道");
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT platform_code, status FROM platform_accounts WHERE id = ? AND user_id = ?", account_id,
                        user_id);
  if (!st.step()) throw ApiError(400, "账号不存在或不属于当前用户");
  // The account's platform_code must equal the channel code, so a binding joins an account only to
  // its own platform's channel.
  if (st.text(0) != code) throw ApiError(400, "该账号不属于所选私信通道的平台");
  if (st.text(1) != "active") throw ApiError(400, "该账号尚未授权，不能绑定");
  // The duplicate check is not filtered by user, so one account and channel pair can be bound only
  // once in the whole table.
  if (conn->scalar("SELECT COUNT(*) FROM dm_bindings WHERE account_id = ? AND channel_code = ?", account_id, code) > 0) {
    throw ApiError(409, "该账号已绑定此私信通道");
  }
  const std::string id = new_id();
  conn->run("INSERT INTO dm_bindings(id, user_id, channel_code, account_id, status, created_at) "
            "VALUES (?, ?, ?, ?, 'active', ?)",
            id, user_id, code, account_id, ctx.app.now_ms());
  return json{{"id", id}};
}

// The status is validated before the ownership check. binding_row is called here only for its 404.
Reply set_binding_status(RequestContext& ctx) {
  json body = json_body(ctx);
  const std::string status = require_string(body, "status", "状态");
  if (status != "active" && status != "disabled") throw ApiError(400, "状态只能是启用或停用");
  auto conn = ctx.app.db().acquire();
  binding_row(*conn, ctx.user().user_id, ctx.param("id"));
  // Filtering on id alone is enough because binding_row has just confirmed that the caller owns
  // this id.
  conn->run("UPDATE dm_bindings SET status = ? WHERE id = ?", status, ctx.param("id"));
  return json{{"id", ctx.param("id")}, {"status", status}};
}

Reply unbind(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  binding_row(*conn, ctx.user().user_id, ctx.param("id"));
  // The delete likewise relies on the ownership check in the line above.
  conn->run("DELETE FROM dm_bindings WHERE id = ?", ctx.param("id"));
  return json{{"id", ctx.param("id")}};
}

Reply peers(RequestContext& ctx) {
  // Due sequence steps run first, so the messages they send already appear in the list.
  catch_up(ctx);
  auto conn = ctx.app.db().acquire();
  json b = binding_row(*conn, ctx.user().user_id, ctx.param("id"));
  // The newest message of each conversation, newest conversation first.
  auto st = conn->query(
      "SELECT m.peer_id, COALESCE(d.username, ''), COALESCE(d.display_name, m.peer_id), d.avatar_url, m.text, "
      "m.created_at, m.direction FROM dm_messages m LEFT JOIN dm_directory d ON d.user_id = m.peer_id "
      "WHERE m.account_id = ? AND m.rowid = (SELECT m2.rowid FROM dm_messages m2 WHERE m2.account_id = m.account_id "
      "AND m2.peer_id = m.peer_id ORDER BY m2.created_at DESC, m2.rowid DESC LIMIT 1) "
      "ORDER BY m.created_at DESC, m.rowid DESC LIMIT ?",
      b["account_id"].get<std::string>(), static_cast<std::int64_t>(limit_of(ctx, 30, 100)));
  json items = json::array();
  while (st.step()) {
    items.push_back(json{{"user_id", st.text(0)},
                         {"username", st.text(1)},
                         {"display_name", st.text(2)},
                         {"avatar_url", st.is_null(3) ? json(nullptr) : json(st.text(3))},
                         {"last_text", st.text(4)},
                         {"last_at", iso_utc(st.int64(5))},
                         {"last_direction", st.text(6)}});
  }
  return items;
}

Reply messages(RequestContext& ctx) {
  catch_up(ctx);
  auto conn = ctx.app.db().acquire();
  json b = binding_row(*conn, ctx.user().user_id, ctx.param("id"));
  // The last `limit` messages, oldest first as a conversation reads.
  auto st = conn->query(
      "SELECT id, direction, text, created_at FROM (SELECT id, direction, text, created_at, rowid AS r FROM dm_messages "
      "WHERE account_id = ? AND peer_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?) ORDER BY created_at, r",
      b["account_id"].get<std::string>(), ctx.param("user_id"), static_cast<std::int64_t>(limit_of(ctx, 50, 200)));
  json items = json::array();
  while (st.step()) {
    items.push_back(json{{"event_id", st.text(0)},
                         {"direction", st.text(1)},
                         {"text", st.text(2)},
                         {"created_at", iso_utc(st.int64(3))}});
  }
  return items;
}

Reply send(RequestContext& ctx) {
  json body = json_body(ctx);
  // A missing recipient_id or text reaches send_direct_message as an empty string. The recipient
  // id it returns is echoed back.
  const std::string recipient = optional_string(body, "recipient_id", "收件人").value_or("");
  const std::string text = optional_string(body, "text", "消息正文").value_or("");
  auto conn = ctx.app.db().acquire();
  // The send runs in a transaction, so whatever send_direct_message writes is committed together
  // or not at all.
  Transaction tx(*conn);
  std::string to = send_direct_message(*conn, ctx.user().user_id, ctx.param("id"), recipient, text, ctx.app.now_ms());
  tx.commit();
  return json{{"recipient_id", to}};
}

// dsl is stored as JSON text and parsed back here. Columns are read by position in
// kSequenceColumns order.
json sequence_json(const Statement& st) {
  return json{{"id", st.text(0)},
              {"name", st.text(1)},
              {"status", st.text(2)},
              {"dsl", json::parse(st.text(3))},
              {"version", st.int64(4)},
              {"updated_at", iso_utc(st.int64(5))}};
}

constexpr const char* kSequenceColumns = "id, name, status, dsl, version, updated_at";

Reply list_sequences(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto st = conn->query(std::string("SELECT ") + kSequenceColumns +
                            " FROM dm_sequences WHERE user_id = ? ORDER BY created_at DESC, rowid DESC",
                        ctx.user().user_id);
  json items = json::array();
  while (st.step()) items.push_back(sequence_json(st));
  return items;
}

// Every create and every update must carry one of the three statuses, even when only the name or
// dsl changes.
std::string checked_status(const json& body) {
  const std::string status = require_string(body, "status", "序列状态");
  if (status != "draft" && status != "active" && status != "paused") throw ApiError(400, "序列状态不正确");
  return status;
}

// The name is trimmed before both checks, so a name of only spaces counts as empty.
std::string checked_name(const json& body) {
  const std::string name = trim(require_string(body, "name", "序列名称"));
  if (name.empty()) throw ApiError(400, "请填写序列名称");
  if (code_points(name) > kMaxNameChars) throw ApiError(400, "序列名称不能超过 100 字");
  return name;
}

// dsl_problem returns a message that becomes the 400 text. An empty optional means the definition
// passed.
void check_dsl(Connection& conn, const std::string& user_id, const json& body) {
  if (!body.contains("dsl")) throw ApiError(400, "缺少序列定义");
  if (auto p = dsl_problem(conn, user_id, body["dsl"])) throw ApiError(400, *p);
}

json sequence_by_id(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kSequenceColumns + " FROM dm_sequences WHERE id = ? AND user_id = ?", id,
                       user_id);
  if (!st.step()) throw ApiError(404, "序列不存在");
  return sequence_json(st);
}

// A new sequence starts at version 1, with created_at and updated_at set to the same instant.
Reply create_sequence(RequestContext& ctx) {
  const std::string user_id = ctx.user().user_id;
  json body = json_body(ctx);
  const std::string name = checked_name(body);
  const std::string status = checked_status(body);
  auto conn = ctx.app.db().acquire();
  check_dsl(*conn, user_id, body);
  const std::string id = new_id();
  const std::int64_t now = ctx.app.now_ms();
  conn->run("INSERT INTO dm_sequences(id, user_id, name, status, dsl, version, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
            id, user_id, name, status, body["dsl"].dump(), now, now);
  return sequence_by_id(*conn, user_id, id);
}

Reply update_sequence(RequestContext& ctx) {
  const std::string user_id = ctx.user().user_id;
  json body = json_body(ctx);
  const std::string status = checked_status(body);
  auto conn = ctx.app.db().acquire();
  // Called only for its 404, so updating another user's sequence fails before anything is written.
  sequence_by_id(*conn, user_id, ctx.param("id"));
  const std::int64_t now = ctx.app.now_ms();
  // The status-only path runs when neither name nor dsl is sent. Otherwise checked_name and
  // check_dsl need both, so a name sent without dsl is a 400.
  if (!body.contains("name") && !body.contains("dsl")) {
    conn->run("UPDATE dm_sequences SET status = ?, updated_at = ? WHERE id = ?", status, now, ctx.param("id"));
  } else {
    const std::string name = checked_name(body);
    check_dsl(*conn, user_id, body);
    // A new version only when the plan changes; running enrolments keep their copy either way.
    conn->run("UPDATE dm_sequences SET name = ?, status = ?, version = version + (dsl <> ?), dsl = ?, updated_at = ? "
              "WHERE id = ?",
              name, status, body["dsl"].dump(), body["dsl"].dump(), now, ctx.param("id"));
  }
  return sequence_by_id(*conn, user_id, ctx.param("id"));
}

Reply enroll(RequestContext& ctx) {
  json body = json_body(ctx);
  const std::string lead_id = trim(require_string(body, "lead_id", "线索"));
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // enroll_lead runs inside this transaction, so a failure in it commits nothing.
  json result = enroll_lead(*conn, ctx.user().user_id, ctx.param("id"), lead_id, ctx.app.now_ms());
  tx.commit();
  return result;
}

Reply lead_enrollments(RequestContext& ctx) {
  catch_up(ctx);
  auto conn = ctx.app.db().acquire();
  // The lead must belong to the caller; otherwise the request gets a 404 before any enrollment is
  // read.
  if (conn->scalar("SELECT COUNT(*) FROM leads WHERE id = ? AND user_id = ?", ctx.param("lead_id"),
                   ctx.user().user_id) == 0) {
    throw ApiError(404, "线索不存在");
  }
  return enrollment_json_of_lead(*conn, ctx.param("lead_id"));
}

// Advances enrollments from the maintenance hook, with no request and so with no signed-in user.
void run_due_steps(App& app) {
  auto conn = app.db().acquire();
  Transaction tx(*conn);
  advance_enrollments(*conn, "", app.now_ms());
  tx.commit();
}

}  // namespace

void install_catch_followup_routes(App& app) {
  Routes r = app.routes();
  r.get("/catch/channels", Guard::needs(kCatch), overview);
  r.post("/catch/channels", Guard::needs(kCatch), bind);
  r.patch("/catch/channels/{id}", Guard::needs(kCatch), set_binding_status);
  r.del("/catch/channels/{id}", Guard::needs(kCatch), unbind);
  r.get("/catch/channels/{id}/dm/peers", Guard::needs(kCatch), peers);
  r.get("/catch/channels/{id}/dm/peers/{user_id}/messages", Guard::needs(kCatch), messages);
  r.post("/catch/channels/{id}/dm/messages", Guard::needs(kCatch), send);
  r.get("/catch/sequences", Guard::needs(kCatch), list_sequences);
  r.post("/catch/sequences", Guard::needs(kCatch), create_sequence);
  r.patch("/catch/sequences/{id}", Guard::needs(kCatch), update_sequence);
  r.post("/catch/sequences/{id}/enrollments", Guard::needs(kCatch), enroll);
  r.get("/catch/leads/{lead_id}/enrollments", Guard::needs(kCatch), lead_enrollments);
  app.on_start(seed_followup_demo);
  // The periodic hook keeps sequences moving even when no user reads the catch routes.
  app.on_maintenance(run_due_steps);
}

}  // namespace orvane
