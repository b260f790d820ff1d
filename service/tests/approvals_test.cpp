/*
 * Tests approval forms and in-reply confirmations through the HTTP API. The first group pages the
 * pending and decided tabs, decides forms singly and in batches, and transfers them, checking who
 * may act and the message each refusal carries. The second group streams a session reply on a
 * LiveReply thread, so the test can answer a confirmation while the reply is still open. It then
 * checks the streamed events, the stored confirmation status and the window in which a remembered
 * answer holds. fast_agent removes the agent's pacing so streamed replies finish quickly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/db.h"
#include "core/time_util.h"
#include "support.h"

namespace orvane::testing {
namespace {

// The six action types of the seeded forms. The operator's pending tab must hold exactly this set.
const std::set<std::string> kTypes = {"content:publish", "credential:change", "lead:assign",
                                      "policy:update",   "config:change",     "catch:message"};
// Every tool_call event in the confirmation tests must name this tool.
const char* kTool = "mcp__tallow__send_direct_message";

// Passed to TestService as a config hook. A pace of 0 lets streamed replies run without a
// deliberate delay.
void fast_agent(ServiceConfig& c) { c.agent_pace_ms = 0; }

// Error envelopes carry their text in message; any other answer falls back to the raw body.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// page and page_size go straight into the query string. A non-200 answer fails the test, but the
// data is still returned.
json page_of(TestService& svc, const std::string& token, const std::string& tab, int page, int size = 20) {
  Resp r = svc.get("/api/v1/approvals?tab=" + tab + "&page=" + std::to_string(page) +
                       "&page_size=" + std::to_string(size),
                   token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// Every form of a tab, over as many pages as it takes.
std::vector<json> whole_tab(TestService& svc, const std::string& token, const std::string& tab) {
  std::vector<json> out;
  // Stops at an empty page or once the collected count reaches total. A page size of 10 makes even
  // small tabs span several pages.
  for (int page = 1;; ++page) {
    json p = page_of(svc, token, tab, page, 10);
    for (const auto& item : p["items"]) out.push_back(item);
    if (p["items"].empty() || static_cast<int>(out.size()) >= p["total"].get<int>()) break;
  }
  return out;
}

// The newest pending form the token's user holds whose requester is a user of this
// service (so that user can see it, but not decide it).
json pending_form(TestService& svc, const std::string& token, const std::string& requested_by_name) {
  // Returns the first match in newest-first order. An empty name matches a form whose requester
  // name is empty. With no match, the failure is recorded and an empty object is returned.
  for (const json& f : whole_tab(svc, token, "pending")) {
    if (f["requested_by_name"] == requested_by_name) return f;
  }
  ADD_FAILURE() << "no pending form requested by " << requested_by_name;
  return json::object();
}

Resp decide(TestService& svc, const std::string& token, const std::string& id, const json& body) {
  return svc.post("/api/v1/approvals/" + id + "/decide", body, token);
}

Resp transfer(TestService& svc, const std::string& token, const std::string& id, const json& body) {
  return svc.post("/api/v1/approvals/" + id + "/transfer", body, token);
}

TEST(Approvals, TabsPageTheCallersFormsNewestFirst) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);

  json first = page_of(svc, admin, "pending", 1);
  json second = page_of(svc, admin, "pending", 2);
  // The seeded administrator holds between 21 and 40 pending forms, so page 2 holds the remainder
  // and reports the same total.
  const int total = first["total"];
  EXPECT_GT(total, 20) << "the administrator's pending forms fill two pages";
  EXPECT_LE(total, 40);
  EXPECT_EQ(first["items"].size(), 20u);
  EXPECT_EQ(second["items"].size(), static_cast<std::size_t>(total - 20));
  EXPECT_EQ(second["total"], total);

  std::set<std::string> ids;
  std::set<std::string> types;
  // Starts above any ISO timestamp so the first item passes. ISO UTC strings sort in time order as
  // plain text.
  std::string previous = "9999";
  bool unknown_type = false, untitled = false, anonymous = false;
  for (const json* page : {&first, &second}) {
    for (const json& f : (*page)["items"]) {
      ids.insert(f["id"].get<std::string>());
      EXPECT_EQ(f["status"], "pending");
      EXPECT_EQ(f["assignee_name"], "演示管理员");
      EXPECT_LE(f["created_at"].get<std::string>(), previous) << "not newest first";
      previous = f["created_at"];
      for (const char* field : {"before", "after", "rollback", "decided_by_name", "decided_at", "decision_comment",
                                "approver_role", "reason", "target_id", "target_title"}) {
        EXPECT_TRUE(f.contains(field)) << field;
      }
      EXPECT_TRUE(f["decided_at"].is_null() && f["decided_by_name"].is_null());
      types.insert(f["action"].get<std::string>());
      // The seed includes an action outside kTypes, a form with a null target title and one with
      // an empty requester name; the list must carry each of them.
      unknown_type |= f["action"] == "budget:adjust";
      untitled |= f["target_title"].is_null();
      anonymous |= f["requested_by_name"] == "";
    }
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(total)) << "pages overlap";
  for (const auto& t : kTypes) EXPECT_TRUE(types.count(t)) << t;
  EXPECT_TRUE(unknown_type && untitled && anonymous);

  // Decided forms in every ending, each saying who ended it, when and why.
  std::set<std::string> endings;
  for (const json& f : whole_tab(svc, admin, "decided")) {
    endings.insert(f["status"].get<std::string>());
    EXPECT_TRUE(f["decided_by_name"].is_string() && f["decided_at"].is_string() &&
                f["decision_comment"].is_string())
        << f;
  }
  EXPECT_EQ(endings, (std::set<std::string>{"approved", "rejected", "canceled"}));

  // The operator holds one of every type; the skill reader may not see approvals.
  std::string op = svc.sign_in(kOperator);
  std::set<std::string> op_types;
  for (const json& f : whole_tab(svc, op, "pending")) op_types.insert(f["action"].get<std::string>());
  EXPECT_EQ(op_types, kTypes);
  EXPECT_FALSE(whole_tab(svc, op, "decided").empty());

  Resp denied = svc.get("/api/v1/approvals", svc.sign_in(kReader));
  EXPECT_EQ(denied.status, 403);
  EXPECT_TRUE(denied.is_envelope() && denied.body["code"] != 0);
  // An unknown tab is 400, and a request with no tab reads pending.
  EXPECT_EQ(svc.get("/api/v1/approvals?tab=mine", admin).status, 400);
  EXPECT_EQ(svc.get("/api/v1/approvals", admin).data()["total"], total) << "pending is the default tab";
}

TEST(Approvals, OnlyTheAssigneeDecidesAndOnlyOnce) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  std::string finance = svc.sign_in(kFinance);
  std::string reader = svc.sign_in(kReader);
  // A form the operator raised and the administrator holds: the operator may read it but not
  // decide it.
  json form = pending_form(svc, admin, "运营小林");
  const std::string id = form["id"];
  const int pending_before = page_of(svc, admin, "pending", 1)["total"];

  // The requester and the holder read it; someone with no part in it does not.
  EXPECT_EQ(svc.get("/api/v1/approvals/" + id, op).status, 200);
  EXPECT_EQ(svc.get("/api/v1/approvals/" + id, admin).data(), form);
  // A user with no part in the form gets 404 rather than 403.
  EXPECT_EQ(svc.get("/api/v1/approvals/" + id, finance).status, 404);

  struct Refusal {
    const char* who;
    std::string token;
    std::string id;
    json body;
    int status;
    const char* message;  // part of the message, or nullptr
  };
  for (const Refusal& r : std::vector<Refusal>{
           {"the requester", op, id, {{"decision", "approve"}}, 403, "只有当前受理人可以处理该审批单"},
           {"no permission", reader, id, {{"decision", "approve"}}, 403, nullptr},
           {"bad decision", admin, id, {{"decision", "maybe"}}, 400, nullptr},
           {"comment not text", admin, id, {{"decision", "approve"}, {"comment", 5}}, 400, nullptr},
           {"unknown form", admin, "no-such-form", {{"decision", "approve"}}, 404, nullptr},
       }) {
    Resp res = decide(svc, r.token, r.id, r.body);
    EXPECT_EQ(res.status, r.status) << r.who << ": " << res.text;
    EXPECT_TRUE(res.is_envelope() && res.body["code"] != 0) << r.who;
    if (r.message) EXPECT_EQ(message_of(res), r.message) << r.who;
  }
  // None of the refusals above changed the form.
  EXPECT_EQ(svc.get("/api/v1/approvals/" + id, admin).data()["status"], "pending") << "a refusal changed the form";

  // Advances 5 seconds so decided_at can be told apart from the start and must equal the clock at
  // the moment of decision.
  svc.clock().advance_ms(5000);
  Resp ok = decide(svc, admin, id, {{"decision", "reject"}, {"comment", "  静默时段请改为 23:00 以后  "}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.data()["status"], "rejected");
  EXPECT_EQ(ok.data()["decided_by_name"], "演示管理员");
  // The comment is stored trimmed.
  EXPECT_EQ(ok.data()["decision_comment"], "静默时段请改为 23:00 以后");
  EXPECT_EQ(ok.data()["decided_at"], iso_utc(svc.clock().now_ms()));
  EXPECT_EQ(svc.get("/api/v1/approvals/" + id, op).data(), ok.data()) << "the next read differs";

  Resp again = decide(svc, admin, id, {{"decision", "approve"}});
  EXPECT_EQ(again.status, 409);
  // A second decision is 409, and its message names whoever decided first.
  EXPECT_EQ(message_of(again), "该审批单已由演示管理员处理，无需重复审批");

  // It moved from one tab to the other; a blank comment is no comment.
  EXPECT_EQ(page_of(svc, admin, "pending", 1)["total"], pending_before - 1);
  EXPECT_EQ(page_of(svc, admin, "decided", 1)["items"][0]["id"], id);
  json next = page_of(svc, admin, "pending", 1)["items"][0];
  // A comment of only spaces is stored as null.
  Resp plain = decide(svc, admin, next["id"], {{"decision", "approve"}, {"comment", "   "}});
  ASSERT_EQ(plain.status, 200);
  EXPECT_TRUE(plain.data()["decision_comment"].is_null());
}

TEST(Approvals, TransferHandsTheFormToAnotherApprover) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  // A form the operator has no part in yet.
  const std::string id = pending_form(svc, admin, "")["id"];

  struct Refusal {
    const char* who;
    std::string token;
    json body;
    int status;
    std::string message;  // empty: any Chinese message
  };
  // Phones are trimmed before lookup. Blank or missing is 400 and an unknown phone is 404. Handing
  // the form to its current holder is 409, and a user without approval access is 403. A non-holder
  // sees 404 because the form is not theirs to move.
  for (const Refusal& r : std::vector<Refusal>{
           {"blank phone", admin, {{"assignee_phone", "   "}}, 400, "请填写新受理人手机号"},
           {"no phone", admin, json::object(), 400, "请填写新受理人手机号"},
           {"nobody", admin, {{"assignee_phone", "13700000009"}}, 404, "未找到手机号为 13700000009 的用户"},
           {"the same assignee", admin, {{"assignee_phone", kAdmin}}, 409, ""},
           {"cannot read approvals", admin, {{"assignee_phone", kReader}}, 403, ""},
           {"not the holder", op, {{"assignee_phone", kOperator}}, 404, ""},
       }) {
    Resp res = transfer(svc, r.token, id, r.body);
    EXPECT_EQ(res.status, r.status) << r.who << ": " << res.text;
    ASSERT_TRUE(res.is_envelope()) << r.who;
    if (r.message.empty()) {
      EXPECT_TRUE(has_cjk(message_of(res))) << r.who;
    } else {
      EXPECT_EQ(message_of(res), r.message) << r.who;
    }
  }

  // Spaces around the phone are trimmed.
  Resp moved = transfer(svc, admin, id, {{"assignee_phone", std::string(" ") + kOperator + " "},
                                         {"comment", "这张归运营组处理"}});
  ASSERT_EQ(moved.status, 200) << moved.text;
  EXPECT_EQ(moved.data()["status"], "pending");
  EXPECT_EQ(moved.data()["assignee_name"], "运营小林");

  // The new holder decides it; the old one now only sees who did.
  EXPECT_EQ(decide(svc, admin, id, {{"decision", "approve"}}).status, 403);
  EXPECT_EQ(page_of(svc, op, "pending", 1)["items"][0]["id"], id);
  ASSERT_EQ(decide(svc, op, id, {{"decision", "approve"}}).status, 200);
  Resp late = decide(svc, admin, id, {{"decision", "reject"}});
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(message_of(late), "该审批单已由运营小林处理，无需重复审批");
  // Transferring a decided form is 409 as well.
  EXPECT_EQ(transfer(svc, op, id, {{"assignee_phone", kAdmin}}).status, 409) << "a decided form moved";

  // The trail keeps the transfer and the decision.
  auto conn = svc.app().db().acquire();
  // Events are read in insertion order by id, and a null comment shows as empty.
  auto st = conn->query("SELECT kind, actor_name, comment FROM approval_form_events WHERE approval_id = ? ORDER BY id", id);
  std::vector<std::string> trail;
  while (st.step()) trail.push_back(st.text(0) + "/" + st.text(1) + "/" + st.opt_text(2).value_or(""));
  EXPECT_EQ(trail, (std::vector<std::string>{"transfer/演示管理员/这张归运营组处理", "approve/运营小林/"}));
}

TEST(Approvals, BatchDecidesEachFormOnItsOwn) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  json items = page_of(svc, admin, "pending", 1)["items"];
  const std::string a = items[0]["id"], b = items[1]["id"], done = items[2]["id"];
  // One form is decided first, so the batch meets an already-decided form.
  ASSERT_EQ(decide(svc, admin, done, {{"decision", "approve"}}).status, 200);

  // `a` is listed twice. The expected result decides it once, keeps first-seen order in succeeded,
  // and does not let one failure stop the others.
  Resp r = svc.post("/api/v1/approvals/batch-decide",
                    {{"approval_ids", {a, done, b, a}}, {"decision", "reject"}, {"comment", "预算冻结"}}, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.data()["succeeded"], json({a, b}));
  ASSERT_EQ(r.data()["failed"].size(), 1u);
  EXPECT_EQ(r.data()["failed"][0]["approval_id"], done);
  EXPECT_EQ(r.data()["failed"][0]["message"], "该审批单已由演示管理员处理，无需重复审批");
  for (const std::string& id : {a, b}) {
    json f = svc.get("/api/v1/approvals/" + id, admin).data();
    EXPECT_EQ(f["status"], "rejected");
    EXPECT_EQ(f["decision_comment"], "预算冻结");
  }

  // 101 ids is more than a batch accepts. An empty list, a non-array and an unknown decision are
  // also 400, each with a Chinese message.
  std::vector<std::string> too_many(101);
  for (std::size_t i = 0; i < too_many.size(); ++i) too_many[i] = "id" + std::to_string(i);
  for (const json& bad : {json{{"approval_ids", json::array()}, {"decision", "approve"}},
                          json{{"approval_ids", too_many}, {"decision", "approve"}},
                          json{{"approval_ids", "abc"}, {"decision", "approve"}},
                          json{{"approval_ids", {a}}, {"decision", "yes"}}}) {
    Resp res = svc.post("/api/v1/approvals/batch-decide", bad, admin);
    EXPECT_EQ(res.status, 400) << bad;
    EXPECT_TRUE(has_cjk(message_of(res))) << bad;
  }
}

// ---- Confirmations inside a reply -------------------------------------------------

struct Event {
  // The event name of one server-sent event. data is its payload, unwrapped from the envelope's
  // data field when one is present.
  std::string name;
  json data;
};

// A reply read on a thread of its own, so the test can answer while the reply waits.
class LiveReply {
public:
  // hang_up: leave as soon as the confirmation arrives.
  LiveReply(TestService& svc, const std::string& token, const std::string& session, const std::string& content,
            bool hang_up = false)
      : thread_([=, this, &svc] {
          // Uses its own client with a 20-second read timeout. Each chunk is appended to body_
          // under the mutex and wakes any waiter.
          httplib::Client client("127.0.0.1", svc.port());
          client.set_read_timeout(20, 0);
          httplib::Request req;
          req.method = "POST";
          req.path = "/api/v1/sessions/" + session + "/messages:stream";
          req.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
          req.body = json{{"content", content}}.dump();
          req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
            std::lock_guard<std::mutex> lock(mutex_);
            body_.append(data, n);
            changed_.notify_all();
            // Returning false from the receiver aborts the transfer. With hang_up, that happens as
            // soon as the body holds approval_required, which acts as a reader who leaves.
            return !(hang_up && body_.find("approval_required") != std::string::npos);
          };
          client.send(req);
          // ended_ is set however send returned, so a waiter stops even when no confirmation ever
          // came.
          std::lock_guard<std::mutex> lock(mutex_);
          ended_ = true;
          changed_.notify_all();
        }) {}
  // Joins if still joinable, because destroying a joinable std::thread calls std::terminate, for
  // example after an ASSERT leaves a test early.
  ~LiveReply() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> out;
    std::size_t at = 0, end;
    // Only complete blocks ended by a blank line are parsed; a partial tail waits for a later
    // call. A block is read as "event: <name>\ndata: <json>": the name starts after 7 characters
    // and the JSON 7 past the newline, so "event: done\ndata: {}" gives the name "done".
    while ((end = body_.find("\n\n", at)) != std::string::npos) {
      std::string block = body_.substr(at, end - at);
      at = end + 2;
      auto nl = block.find('\n');
      // Parsing without exceptions turns a malformed payload into a discarded value instead of
      // throwing.
      json envelope = json::parse(block.substr(nl + 7), nullptr, false);
      out.push_back({block.substr(7, nl - 7), envelope.contains("data") ? envelope["data"] : envelope});
    }
    return out;
  }

  // The confirmation the reply asks, once it has arrived (null if the reply ended first).
  json confirmation() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits at most 10 seconds. The predicate also covers a confirmation that arrived before the
    // wait began, and spurious wakeups.
    changed_.wait_for(lock, std::chrono::seconds(10),
                      [&] { return ended_ || body_.find("approval_required") != std::string::npos; });
    // Unlocks before events(), which takes the same non-recursive mutex.
    lock.unlock();
    for (const Event& e : events()) {
      if (e.name == "approval_required") return e.data;
    }
    return nullptr;
  }

  std::vector<Event> finish() {
    // Blocks until the stream ends, whether normally, by hang_up or by the read timeout. After
    // this the destructor has nothing left to join.
    thread_.join();
    return events();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string body_;
  bool ended_ = false;
  // Declared last, so the mutex, condition variable, body and flag exist before the thread's body
  // can touch them.
  std::thread thread_;
};

// Joins the delta of every message event, in order.
std::string text_of(const std::vector<Event>& events) {
  std::string text;
  for (const Event& e : events) {
    if (e.name == "message") text += e.data["delta"].get<std::string>();
  }
  return text;
}

// Collects the status of each tool_call event, and fails if any event names a different tool.
std::vector<std::string> tool_statuses(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.name == "tool_call") {
      EXPECT_EQ(e.data["tool_name"], kTool);
      out.push_back(e.data["status"]);
    }
  }
  return out;
}

std::string new_session(TestService& svc, const std::string& token) {
  return svc.post("/api/v1/sessions", json{{"title", "私信跟进"}}, token).data()["id"];
}

// The confirmation is answered under its session, addressed by the approval_id the event carried.
Resp answer(TestService& svc, const std::string& token, const std::string& session, const json& confirmation,
            const json& body) {
  return svc.post("/api/v1/sessions/" + session + "/approvals/" + confirmation["approval_id"].get<std::string>(),
                  body, token);
}

TEST(Confirmations, TheReplyWaitsForTheDecision) {
  TestService svc({}, {}, fast_agent);
  std::string token = svc.sign_in(kOperator);
  const std::vector<std::string> sent = {"started", "finished"};
  const std::string kSent = "已向 3 位线索发送私信。";
  struct Case {
    const char* name;
    json decision;  // null: no decision, the clock runs past the time-out
    std::vector<std::string> tools;
    std::string answer;
    const char* stored;  // the confirmation's row afterwards
  };
  // Each case opens a new session, so earlier answers do not carry over.
  for (const Case& c : std::vector<Case>{
           {"allowed once", {{"outcome", "allowed-once"}, {"remember", false}}, sent, kSent, "allowed-once"},
           {"rejected", {{"outcome", "rejected"}, {"remember", true}}, {}, "好的，这次不发送私信，没有执行任何操作。",
            "rejected"},
           {"timed out", nullptr, {}, "确认已超时，按拒绝处理，没有执行任何操作。", "timed-out"},
       }) {
    std::string session = new_session(svc, token);
    LiveReply reply(svc, token, session, "帮我给线索发私信，先确认");
    json asked = reply.confirmation();
    ASSERT_TRUE(asked.is_object()) << c.name;
    EXPECT_EQ(asked["scope"], "session");
    EXPECT_EQ(asked["tool_name"], kTool);
    EXPECT_EQ(asked["rememberable"], true);
    EXPECT_EQ(asked["reason"], "将以你的 X 账号向 3 位线索发送私信，发出后无法撤回");
    // Nothing has run yet, and the reply is still open.
    EXPECT_EQ(reply.events().back().name, "approval_required") << c.name;

    if (c.decision.is_null()) {
      // Stops one second short of the 10-minute time-out and sleeps briefly so the service can
      // react. If the reply still waits, the last second then triggers the time-out.
      svc.clock().advance_ms(10 * kMinuteMs - 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(reply.events().back().name, "approval_required") << "ended before the time-out";
      svc.clock().advance_ms(1000);
    } else {
      Resp r = answer(svc, token, session, asked, c.decision);
      EXPECT_EQ(r.status, 200) << c.name << ": " << r.text;
      // A successful answer returns null data; its effect shows on the stream.
      EXPECT_TRUE(r.data().is_null());
    }
    std::vector<Event> events = reply.finish();
    EXPECT_EQ(tool_statuses(events), c.tools) << c.name;
    EXPECT_EQ(events.back().name, "done") << c.name;
    EXPECT_NE(text_of(events).find(c.answer), std::string::npos) << c.name << ": " << text_of(events);

    // The decision is kept, and is final: a second answer finds nothing waiting.
    {
      auto conn = svc.app().db().acquire();
      auto st = conn->query("SELECT status FROM session_confirmations WHERE id = ?",
                            asked["approval_id"].get<std::string>());
      ASSERT_TRUE(st.step());
      EXPECT_EQ(st.text(0), c.stored) << c.name;
    }
    // The confirmation is no longer waiting, so a second answer is 404.
    EXPECT_EQ(answer(svc, token, session, asked, {{"outcome", "allowed-once"}}).status, 404) << c.name;
    // Nothing was remembered, so the next request asks again.
    LiveReply next(svc, token, session, "确认");
    // Even the rejection sent with remember true left nothing remembered. The same session is
    // asked again, and that confirmation is rejected to close it.
    json again = next.confirmation();
    EXPECT_TRUE(again.is_object()) << c.name;
    answer(svc, token, session, again, {{"outcome", "rejected"}});
    next.finish();
  }
}

TEST(Confirmations, RefusedDecisionsLeaveTheReplyWaiting) {
  TestService svc({}, {}, fast_agent);
  std::string token = svc.sign_in(kOperator);
  std::string other = svc.sign_in(kAdmin);
  std::string session = new_session(svc, token);
  // Opens one waiting confirmation, then sends it malformed or misaddressed answers.
  LiveReply reply(svc, token, session, "confirm");
  json asked = reply.confirmation();
  ASSERT_TRUE(asked.is_object());
  const std::string path = "/api/v1/sessions/" + session + "/approvals/" + asked["approval_id"].get<std::string>();
  struct Refusal {
    const char* why;
    std::string path;
    std::string token;
    json body;
    int status;
  };
  // Another user's session and unknown ids are 404. A bad or missing outcome and a non-boolean
  // remember are 400, and no token is 401. Each comes in the error envelope with a Chinese
  // message.
  for (const Refusal& r : std::vector<Refusal>{
           {"another user's session", path, other, {{"outcome", "allowed-once"}}, 404},
           {"unknown session", "/api/v1/sessions/nope/approvals/" + asked["approval_id"].get<std::string>(), token,
            {{"outcome", "allowed-once"}}, 404},
           {"unknown confirmation", "/api/v1/sessions/" + session + "/approvals/cfm_nope", token,
            {{"outcome", "allowed-once"}}, 404},
           {"bad outcome", path, token, {{"outcome", "allow"}}, 400},
           {"no outcome", path, token, json::object(), 400},
           {"remember not a flag", path, token, {{"outcome", "allowed-once"}, {"remember", "yes"}}, 400},
           {"no sign-in", path, "", {{"outcome", "allowed-once"}}, 401},
       }) {
    Resp res = svc.post(r.path, r.body, r.token);
    EXPECT_EQ(res.status, r.status) << r.why << ": " << res.text;
    EXPECT_TRUE(res.is_envelope() && has_cjk(message_of(res))) << r.why;
  }
  // The confirmation is still open, so one valid answer afterwards finishes the reply.
  EXPECT_EQ(reply.events().back().name, "approval_required") << "a refused decision ended the wait";
  ASSERT_EQ(svc.post(path, {{"outcome", "allowed-once"}}, token).status, 200);
  EXPECT_EQ(reply.finish().back().name, "done");
}

TEST(Confirmations, RememberedToolIsNotAskedAgainForTwelveHours) {
  TestService svc({}, {}, fast_agent);
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  // The note a reply carries when it runs on a remembered answer.
  const std::string kNote = "（本会话已记住你的确认，12 小时内不再询问）";
  {
    LiveReply reply(svc, token, session, "确认");
    json asked = reply.confirmation();
    ASSERT_EQ(answer(svc, token, session, asked, {{"outcome", "allowed-once"}, {"remember", true}}).status, 200);
    EXPECT_EQ(tool_statuses(reply.finish()), (std::vector<std::string>{"started", "finished"}));
  }
  struct Case {
    const char* name;
    std::int64_t later_ms;
    bool other_session;
    bool asked;
  };
  // elapsed is the total advance so far, so each case moves the clock only by the difference. This
  // needs the cases in ascending later_ms.
  std::int64_t elapsed = 0;
  // One minute inside 12 hours still uses the remembered answer; one minute past 12 hours asks
  // again.
  for (const Case& c : std::vector<Case>{{"at once", 0, false, false},
                                         {"another session", 0, true, true},
                                         {"just inside 12 hours", 12 * kHourMs - kMinuteMs, false, false},
                                         {"after 12 hours", 12 * kHourMs + kMinuteMs, false, true}}) {
    svc.clock().advance_ms(c.later_ms - elapsed);
    elapsed = c.later_ms;
    // A remembered answer is tied to its session, so a new session is asked even straight away.
    std::string where = c.other_session ? new_session(svc, token) : session;
    LiveReply reply(svc, token, where, "再确认一次");
    if (c.asked) {
      json asked = reply.confirmation();
      ASSERT_TRUE(asked.is_object()) << c.name;
      answer(svc, token, where, asked, {{"outcome", "rejected"}});
    }
    std::vector<Event> events = reply.finish();
    bool was_asked = std::any_of(events.begin(), events.end(),
                                 [](const Event& e) { return e.name == "approval_required"; });
    EXPECT_EQ(was_asked, c.asked) << c.name;
    if (!c.asked) {
      EXPECT_EQ(tool_statuses(events), (std::vector<std::string>{"started", "finished"})) << c.name;
      EXPECT_NE(text_of(events).find(kNote), std::string::npos) << c.name;
    }
  }
  // Each call run on the remembered answer left a trace.
  auto conn = svc.app().db().acquire();
  // Two cases ran on the remembered answer in the original session, and each added a row with
  // status remembered.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM session_confirmations WHERE session_id = ? AND status = 'remembered'",
                         session),
            2);
}

// A reader who leaves while the reply waits ends the wait; a decision after that finds
// nothing waiting and nothing of the reply is kept.
TEST(Confirmations, ReaderWhoLeavesEndsTheWait) {
  TestService svc({}, {}, fast_agent);
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  LiveReply reply(svc, token, session, "确认", /*hang_up=*/true);
  json asked = reply.confirmation();
  ASSERT_TRUE(asked.is_object());
  // Returns once the client has aborted. The service notices the disconnect in its own time, hence
  // the polling below.
  reply.finish();
  const std::string id = asked["approval_id"];
  std::string status;
  // Polls up to 300 times, 10 ms apart (about 3 seconds), until the row reads abandoned.
  for (int i = 0; i < 300 && status != "abandoned"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT status FROM session_confirmations WHERE id = ?", id);
    if (st.step()) status = st.text(0);
  }
  EXPECT_EQ(status, "abandoned");
  EXPECT_EQ(answer(svc, token, session, asked, {{"outcome", "allowed-once"}}).status, 404);
  Resp h = svc.get("/api/v1/sessions/" + session + "/messages", token);
  // Only one message remains in the session history, so the abandoned reply added nothing.
  EXPECT_EQ(h.data().size(), 1u) << "the left reply was kept";
}

// The approval reply raises a real form that its requester and an administrator see.
TEST(Approvals, ApprovalReplyRaisesARealForm) {
  TestService svc({}, {}, fast_agent);
  std::string op = svc.sign_in(kOperator);
  std::string admin = svc.sign_in(kAdmin);
  struct Case {
    const char* who;
    std::string token;
    std::string requester;
  };
  // Covers a requester who is not the assignee and one who is; the administrator holds the form in
  // both cases.
  for (const Case& c : std::vector<Case>{{"operator", op, "运营小林"}, {"administrator", admin, "演示管理员"}}) {
    std::string session = new_session(svc, c.token);
    LiveReply reply(svc, c.token, session, "审批");
    // No answer is sent: unlike a session confirmation, this reply ends on its own after raising
    // the form.
    std::vector<Event> events = reply.finish();
    EXPECT_EQ(events.back().name, "done") << c.who;
    json asked;
    for (const Event& e : events) {
      if (e.name == "approval_required") asked = e.data;
    }
    ASSERT_TRUE(asked.is_object()) << c.who;
    // Scope document marks a real approval form, so approval_id is read as a form id in the
    // approvals API.
    EXPECT_EQ(asked["scope"], "document");
    Resp form = svc.get("/api/v1/approvals/" + asked["approval_id"].get<std::string>(), c.token);
    ASSERT_EQ(form.status, 200) << c.who << ": " << form.text;
    EXPECT_EQ(form.data()["action"], "policy:update");
    EXPECT_EQ(form.data()["status"], "pending");
    EXPECT_EQ(form.data()["requested_by_name"], c.requester);
    EXPECT_EQ(form.data()["assignee_name"], "演示管理员");
    EXPECT_TRUE(form.data()["before"].is_object() && form.data()["after"].is_object());
    // It heads the administrator's pending list and the administrator can decide it.
    EXPECT_EQ(page_of(svc, admin, "pending", 1)["items"][0]["id"], asked["approval_id"]) << c.who;
    EXPECT_EQ(decide(svc, admin, asked["approval_id"], {{"decision", "approve"}}).status, 200) << c.who;
  }
}

}  // namespace
}  // namespace orvane::testing
