/*
 * Tests direct-message follow-up. It covers binding platform accounts to message channels, sending
 * messages and reading threads, checking sequence definitions (a trigger and 1 to 10 steps of
 * waits, conditions and messages), and the runner that enrols leads and moves them through steps
 * as the test clock advances. Helpers wrap the capture API paths and insert leads straight into
 * the database, so each test sets a lead's status, score and the peer it came from. After
 * advancing the clock, tests read threads and enrolments and expect the steps that fell due to
 * have run by then.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock.h"
#include "core/db.h"
#include "leads/leads.h"
#include "support.h"

namespace orvane::testing {
namespace {

const char* kChannels = "/api/v1/catch/channels";
const char* kSequences = "/api/v1/catch/sequences";

// Sends the body as JSON with the PATCH verb through the general request call.
Resp patch(TestService& svc, const std::string& path, const json& body, const std::string& token) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

// The binding of the named account in the user's channel overview.
std::string binding_of(TestService& svc, const std::string& token, const std::string& account_name) {
  auto r = svc.get(kChannels, token);
  for (const auto& b : r.data()["bindings"]) {
    if (b["account_name"] == account_name) return b["id"];
  }
  // An empty string means no binding by that name, which callers check with empty().
  return "";
}

// Looks up an account id by display name in the user's account list; returns an empty string when
// it is absent.
std::string account_of(TestService& svc, const std::string& token, const std::string& account_name) {
  auto r = svc.get("/api/v1/accounts", token);
  for (const auto& a : r.data()) {
    if (a["account_name"] == account_name) return a["id"];
  }
  return "";
}

// An X account of the user's own, added by hand (the operator has none in the demo).
std::string add_x_account(TestService& svc, const std::string& token, const std::string& name) {
  auto r = svc.post("/api/v1/accounts", json{{"platform_code", "x_twitter"}, {"account_name", name}}, token);
  EXPECT_EQ(r.status, 200) << r.text;
  // value() gives an empty id when creation failed, so later ASSERT_FALSE checks stop the test.
  return r.data().value("id", "");
}

std::string send_path(const std::string& binding) { return std::string(kChannels) + "/" + binding + "/dm/messages"; }

json thread(TestService& svc, const std::string& token, const std::string& binding, const std::string& peer) {
  // Returns the thread with one peer; later checks show it is ordered oldest first.
  return svc.get(std::string(kChannels) + "/" + binding + "/dm/peers/" + peer + "/messages", token).data();
}

// A lead of the user that came in through X from `peer`.
std::string add_lead(TestService& svc, const std::string& phone, const std::string& id, const std::string& status,
                     int score, const std::string& peer) {
  auto conn = svc.app().db().acquire();
  // The customer id is derived from the lead id, both timestamps are the clock's now, and the
  // lead's channel is x_twitter.
  conn->run("INSERT INTO leads(id, user_id, customer_id, name, channel, status, score, dm_user_id, created_at, "
            "updated_at) VALUES (?, ?, ?, '测试线索', 'x_twitter', ?, ?, ?, ?, ?)",
            id, user_id_of(svc, phone), "cust_" + id, status, score, peer, svc.clock().now_ms(), svc.clock().now_ms());
  return id;
}

json message(const std::string& binding, const std::string& text) {
  return json{{"binding_id", binding}, {"text", text}};
}

// A single manually triggered step with no wait, which an enrolment sends at once.
json one_step_dsl(const std::string& binding, const std::string& text = "你好") {
  return json{{"trigger", {{"type", "manual"}}}, {"steps", {{{"wait_hours", 0}, {"send", message(binding, text)}}}}};
}

std::string create_sequence(TestService& svc, const std::string& token, const json& dsl,
                            const std::string& status = "active") {
  // Sequences default to active, since a draft sequence refuses enrolment with 409.
  auto r = svc.post(kSequences, json{{"name", "测试序列"}, {"dsl", dsl}, {"status", status}}, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data().value("id", "");
}

json enrollments(TestService& svc, const std::string& token, const std::string& lead) {
  return svc.get("/api/v1/catch/leads/" + lead + "/enrollments", token).data();
}

TEST(FollowupChannels, BindingRules) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string op = svc.sign_in(kOperator);
  const std::string events = account_of(svc, admin, "orvane_events");
  const std::string gzh = account_of(svc, admin, "橙帆科技服务号");
  const std::string others = add_x_account(svc, op, "linjian_x");
  ASSERT_FALSE(events.empty());
  ASSERT_FALSE(others.empty());
  struct Case {
    const char* what;
    std::string channel, account;
    int status;
    std::string message;
  };
  // Order matters: the second row repeats the first row's binding and expects the duplicate
  // refusal. Rows with an empty message check only the status.
  const Case cases[] = {
      {"an authorised X account", "x_twitter", events, 200, ""},
      {"the same account again", "x_twitter", events, 409, "该账号已绑定此私信通道"},
      {"an account of another platform", "x_twitter", gzh, 400, "该账号不属于所选私信通道的平台"},
      {"another user's account", "x_twitter", others, 400, "账号不存在或不属于当前用户"},
      {"a platform without messaging", "gzh", gzh, 400, "该平台没有可用的私信通道"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = svc.post(kChannels, json{{"channel_code", c.channel}, {"account_id", c.account}}, admin);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (!c.message.empty()) EXPECT_EQ(r.body["message"], c.message);
  }
  // An account whose authorisation was withdrawn cannot be bound.
  {
    auto conn = svc.app().db().acquire();
    // Withdrawing the operator's account directly in the database means even its owner can no
    // longer bind it.
    conn->run("UPDATE platform_accounts SET status = 'disabled' WHERE id = ?", others);
  }
  auto r = svc.post(kChannels, json{{"channel_code", "x_twitter"}, {"account_id", others}}, op);
  EXPECT_EQ(r.status, 400);

  const std::string bound = binding_of(svc, admin, "orvane_events");
  ASSERT_FALSE(bound.empty());
  // Disabling keeps the binding in the list and marks it disabled.
  EXPECT_EQ(patch(svc, std::string(kChannels) + "/" + bound, json{{"status", "disabled"}}, admin).status, 200);
  for (const auto& b : svc.get(kChannels, admin).data()["bindings"]) {
    if (b["id"] == bound) EXPECT_EQ(b["status"], "disabled");
  }
  // Another user's binding is not found, whatever the verb.
  EXPECT_EQ(patch(svc, std::string(kChannels) + "/" + bound, json{{"status", "active"}}, op).status, 404);
  EXPECT_EQ(svc.del(std::string(kChannels) + "/" + bound, op).status, 404);
  EXPECT_EQ(svc.del(std::string(kChannels) + "/" + bound, admin).status, 200);
  EXPECT_TRUE(binding_of(svc, admin, "orvane_events").empty());

  // The finance user has no access to lead capture.
  const std::string finance = svc.sign_in(kFinance);
  // The finance user is refused with 403 in the usual envelope.
  auto denied = svc.get(kChannels, finance);
  EXPECT_EQ(denied.status, 403);
  EXPECT_TRUE(denied.is_envelope());
}

TEST(FollowupMessages, SendRefusals) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // The seeded bindings play three roles: an active main one, a disabled one and one whose
  // authorisation lapsed.
  const std::string main = binding_of(svc, admin, "orvane_cn");
  const std::string disabled = binding_of(svc, admin, "orvane_support");
  const std::string lapsed = binding_of(svc, admin, "orvane_global");
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(disabled.empty());
  ASSERT_FALSE(lapsed.empty());
  struct Case {
    const char* what;
    std::string binding, recipient, text;
    int status;
    std::string message;
  };
  // Each refusal carries its exact message. A recipient may be an @username or a numeric id, blank
  // recipients and texts are caught after trimming, and an unknown binding is checked like an
  // unknown user.
  const Case cases[] = {
      {"a disabled binding", disabled, "@chensiyuan", "你好", 409, "该私信账号已停用，启用后才能发送"},
      {"a lapsed authorisation", lapsed, "@chensiyuan", "你好", 403, "私信账号授权已失效，请到「账号」重新授权后再发送"},
      {"an unknown username", main, "@nobody_here", "你好", 404, "未找到该用户：@nobody_here"},
      {"an unknown id", main, "999", "你好", 404, "未找到该用户：999"},
      {"no recipient", main, "  ", "你好", 400, "请选择收件人"},
      {"a blank text", main, "@chensiyuan", "   ", 400, "请填写消息正文"},
      {"a text over 1000", main, "@chensiyuan", std::string(1001, 'a'), 400, "消息正文不能超过 1000 字"},
      {"an unknown binding", "nope", "@chensiyuan", "你好", 404, "私信账号不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = svc.post(send_path(c.binding), json{{"recipient_id", c.recipient}, {"text", c.text}}, admin);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
  }
  // 1000 characters counted as characters, not bytes.
  std::string chinese;
  // 1000 copies of a three-byte UTF-8 character make 3000 bytes but 1000 characters, so the text
  // must be accepted.
  for (int i = 0; i < 1000; ++i) chinese += "字";
  EXPECT_EQ(svc.post(send_path(main), json{{"recipient_id", "1846100001"}, {"text", chinese}}, admin).status, 200);
}

TEST(FollowupMessages, UsernameResolvesToThePeerWhoseThreadGrows) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string main = binding_of(svc, admin, "orvane_cn");
  // Moving the clock a minute makes the new message the latest, so its peer sorts first.
  svc.clock().advance_ms(kMinuteMs);
  // The username is matched whatever its case and is stored in lower case; the text is trimmed
  // before storing.
  auto r = svc.post(send_path(main), json{{"recipient_id", "@OpenBuilder"}, {"text", "  欢迎试用  "}}, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.data()["recipient_id"], "1846100011");
  auto peers = svc.get(std::string(kChannels) + "/" + main + "/dm/peers?limit=3", admin).data();
  ASSERT_EQ(peers.size(), 3u);
  EXPECT_EQ(peers[0]["user_id"], "1846100011");
  EXPECT_EQ(peers[0]["username"], "openbuilder");
  EXPECT_EQ(peers[0]["last_text"], "欢迎试用");
  EXPECT_EQ(peers[0]["last_direction"], "outbound");
  auto msgs = thread(svc, admin, main, "1846100011");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]["text"], "欢迎试用");
  // Messages read oldest first, and the limit keeps the newest.
  auto chen = thread(svc, admin, main, "1846100001");
  ASSERT_EQ(chen.size(), 3u);
  EXPECT_EQ(chen[2]["text"], "可以，邮箱是 chen@example.com");
  auto last_two = svc.get(std::string(kChannels) + "/" + main + "/dm/peers/1846100001/messages?limit=2", admin).data();
  ASSERT_EQ(last_two.size(), 2u);
  EXPECT_EQ(last_two[1], chen[2]);
}

TEST(FollowupSequences, DefinitionChecksGiveTheFirstProblem) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string main = binding_of(svc, admin, "orvane_cn");
  const std::string other = binding_of(svc, admin, "orvane_support");
  const std::string op = svc.sign_in(kOperator);
  // The operator gets an X binding of their own, so one case can reference another user's binding.
  ASSERT_EQ(svc.post(kChannels, json{{"channel_code", "x_twitter"}, {"account_id", add_x_account(svc, op, "linjian_x")}}, op)
                .status,
            200);
  const std::string theirs = binding_of(svc, op, "linjian_x");
  ASSERT_FALSE(theirs.empty());
  auto with_step = [&](json s) {
    return json{{"trigger", {{"type", "manual"}}}, {"steps", json::array({s})}};
  };
  // Eleven steps, one over the limit of ten.
  json eleven = json::array();
  for (int i = 0; i < 11; ++i) eleven.push_back({{"wait_hours", 1}, {"send", message(main, "hi")}});
  struct Case {
    const char* what;
    json dsl;
    std::string message;  // empty: accepted
  };
  // Each row is posted as a draft; an empty message means accepted, otherwise a 400 with exactly
  // the first problem found. Bounds shown: whole hours from 0 to 720 inclusive, and scores from 0
  // to 100. An else needs a condition and the step's own binding.
  const Case cases[] = {
      {"no steps", {{"trigger", {{"type", "manual"}}}, {"steps", json::array()}}, "序列至少需要一个步骤"},
      {"eleven steps", {{"trigger", {{"type", "manual"}}}, {"steps", eleven}}, "序列最多 10 个步骤"},
      {"an unknown trigger", {{"trigger", {{"type", "daily"}}}, {"steps", one_step_dsl(main)["steps"]}}, "请选择触发方式"},
      {"a status trigger without status",
       {{"trigger", {{"type", "lead_status_changed"}}}, {"steps", one_step_dsl(main)["steps"]}},
       "请选择触发状态"},
      {"a wait of 721", with_step({{"wait_hours", 721}, {"send", message(main, "hi")}}),
       "第 1 步等待时长必须是 0–720 的整数小时"},
      {"a fractional wait", with_step({{"wait_hours", 1.5}, {"send", message(main, "hi")}}),
       "第 1 步等待时长必须是 0–720 的整数小时"},
      {"a wait of 720", with_step({{"wait_hours", 720}, {"send", message(main, "hi")}}), ""},
      {"no binding", with_step({{"wait_hours", 0}, {"send", {{"text", "hi"}}}}), "第 1 步未选择私信账号"},
      {"another user's binding", with_step({{"wait_hours", 0}, {"send", message(theirs, "hi")}}),
       "第 1 步的私信账号不存在"},
      {"an empty text", with_step({{"wait_hours", 0}, {"send", message(main, "  ")}}), "第 1 步消息正文不能为空"},
      {"a text over 1000", with_step({{"wait_hours", 0}, {"send", message(main, std::string(1001, 'x'))}}),
       "第 1 步消息正文不能超过 1000 字"},
      {"a score of 101",
       with_step({{"wait_hours", 0}, {"when", {{"lead_score_gte", 101}}}, {"send", message(main, "hi")}}),
       "第 1 步分数门槛必须是 0–100 的整数"},
      {"an unknown condition status",
       with_step({{"wait_hours", 0}, {"when", {{"lead_status", "hot"}}}, {"send", message(main, "hi")}}),
       "第 1 步执行条件的线索状态不正确"},
      {"else without a condition",
       with_step({{"wait_hours", 0}, {"send", message(main, "hi")}, {"else", message(main, "bye")}}),
       "第 1 步配置未命中消息时必须同时设置条件"},
      {"else through another binding",
       with_step({{"wait_hours", 0},
                  {"when", {{"lead_status", "new"}}},
                  {"send", message(main, "hi")},
                  {"else", message(other, "bye")}}),
       "第 1 步未命中消息必须使用该步骤的私信账号"},
      {"a condition with else",
       with_step({{"wait_hours", 0},
                  {"when", {{"lead_status", "new"}, {"lead_score_gte", 60}}},
                  {"send", message(main, "hi")},
                  {"else", message(main, "bye")}}),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = svc.post(kSequences, json{{"name", "序列"}, {"dsl", c.dsl}, {"status", "draft"}}, admin);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 200) << r.text;
    } else {
      EXPECT_EQ(r.status, 400) << r.text;
      EXPECT_EQ(r.body["message"], c.message);
    }
  }
  // The second step's problem is named as the second.
  json two = one_step_dsl(main);
  // Step numbers in messages count from 1, so a bad wait in the second step names step 2.
  two["steps"].push_back({{"wait_hours", -1}, {"send", message(main, "hi")}});
  auto r = svc.post(kSequences, json{{"name", "序列"}, {"dsl", two}, {"status", "draft"}}, admin);
  EXPECT_EQ(r.body["message"], "第 2 步等待时长必须是 0–720 的整数小时");
  // This definition still has the bad second step, yet the blank name is reported, so the name is
  // checked first.
  EXPECT_EQ(svc.post(kSequences, json{{"name", "  "}, {"dsl", two}, {"status", "draft"}}, admin).body["message"],
            "请填写序列名称");
}

TEST(FollowupRunner, WalksWaitsConditionsElseAndSkips) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string main = binding_of(svc, admin, "orvane_cn");
  // Four steps for a new lead with score 50: send at once; after 2 hours, send if following, else
  // the fallback; after 1 hour, only if score is at least 90; after another hour, only if score is
  // at least 40.
  json dsl = {{"trigger", {{"type", "manual"}}},
              {"steps",
               {{{"wait_hours", 0}, {"send", message(main, "第一步")}},
                {{"wait_hours", 2},
                 {"when", {{"lead_status", "following"}}},
                 {"send", message(main, "跟进中才发")},
                 {"else", message(main, "未命中时发")}},
                {{"wait_hours", 1}, {"when", {{"lead_score_gte", 90}}}, {"send", message(main, "高分才发")}},
                {{"wait_hours", 1}, {"when", {{"lead_score_gte", 40}}}, {"send", message(main, "及格就发")}}}}};
  const std::string seq = create_sequence(svc, admin, dsl);
  const std::string lead = add_lead(svc, kAdmin, "ld_t_runner", "new", 50, "1846100002");
  auto r = svc.post(std::string(kSequences) + "/" + seq + "/enrollments", json{{"lead_id", lead}}, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  // A first step without a wait is sent at once.
  EXPECT_EQ(r.data()["current_step"], 1);
  EXPECT_EQ(r.data()["status"], "running");
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& m : thread(svc, admin, main, "1846100002")) {
      if (m["direction"] == "outbound") out.push_back(m["text"]);
    }
    return out;
  };
  // The peer's seeded thread already held one outbound message, and the first step is appended
  // after it.
  const std::vector<std::string> before = {"Thanks Maya! Yes, let's set up a call next week.", "第一步"};
  EXPECT_EQ(texts(), before);
  // A lead already running in the sequence is not enrolled twice.
  EXPECT_EQ(svc.post(std::string(kSequences) + "/" + seq + "/enrollments", json{{"lead_id", lead}}, admin).status, 409);

  // One minute short of the 2-hour wait nothing goes; at exactly 2 hours the lead is still new, so
  // the fallback text goes.
  svc.clock().advance_ms(2 * kHourMs - kMinuteMs);
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(enrollments(svc, admin, lead)[0]["current_step"], 1);
  // Due: the lead is still new, so the else message goes.
  svc.clock().advance_ms(kMinuteMs);
  EXPECT_EQ(texts().back(), "未命中时发");
  EXPECT_EQ(enrollments(svc, admin, lead)[0]["current_step"], 2);
  // One catch-up runs two steps: the score step is skipped, the last one sent.
  svc.clock().advance_ms(2 * kHourMs);
  auto sent = texts();
  EXPECT_EQ(sent.back(), "及格就发");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "高分才发"), 0);
  auto e = enrollments(svc, admin, lead)[0];
  EXPECT_EQ(e["status"], "completed");
  EXPECT_TRUE(e["next_run_at"].is_null());
}

TEST(FollowupRunner, EnrolmentRefusalsAndExits) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string main = binding_of(svc, admin, "orvane_cn");
  json dsl = one_step_dsl(main);
  // The second step waits 24 hours, so it is still pending when the leads exit below.
  dsl["steps"].push_back({{"wait_hours", 24}, {"send", message(main, "明天见")}});
  const std::string seq = create_sequence(svc, admin, dsl);
  const std::string draft = create_sequence(svc, admin, dsl, "draft");
  const std::string a = add_lead(svc, kAdmin, "ld_t_a", "new", 10, "1846100001");
  const std::string b = add_lead(svc, kAdmin, "ld_t_b", "following", 10, "1846100002");
  const std::string c = add_lead(svc, kAdmin, "ld_t_c", "following", 10, "1846100003");
  auto enrol = [&](const std::string& s, const std::string& lead) {
    return svc.post(std::string(kSequences) + "/" + s + "/enrollments", json{{"lead_id", lead}}, admin);
  };
  // A draft sequence refuses enrolment with 409 and an unknown lead gives 404; lead b is enrolled
  // by its literal id.
  EXPECT_EQ(enrol(draft, a).status, 409);
  EXPECT_EQ(enrol(seq, "ld_nobody").status, 404);
  EXPECT_EQ(enrol(seq, "ld_t_b").status, 200);
  EXPECT_EQ(enrol(seq, a).status, 200);
  EXPECT_EQ(enrol(seq, c).status, 200);

  // Changes made to the lead by a person end what is running, through the lead pool's own path.
  struct Case {
    std::string lead;
    json change;
    std::string reason;
  };
  const Case cases[] = {
      {a, {{"status", "converted"}}, "线索已转化"},
      {b, {{"status", "lost"}}, "线索已流失"},
      {c, {{"unsubscribed", true}}, "线索已退订"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.reason);
    // Each change goes through the lead API and must end the running enrolment with its own reason
    // and no next run.
    ASSERT_EQ(patch(svc, "/api/v1/leads/" + k.lead, k.change, admin).status, 200);
    auto e = enrollments(svc, admin, k.lead)[0];
    EXPECT_EQ(e["status"], "exited");
    EXPECT_EQ(e["exit_reason"], k.reason);
    EXPECT_TRUE(e["next_run_at"].is_null());
  }
  // Assigning an owner is no status change: nothing else ends.
  const std::string d = add_lead(svc, kAdmin, "ld_t_d", "new", 10, "1846100004");
  ASSERT_EQ(enrol(seq, d).status, 200);
  ASSERT_EQ(patch(svc, "/api/v1/leads/" + d, json{{"assigned_to", "小林"}}, admin).status, 200);
  EXPECT_EQ(enrollments(svc, admin, d)[0]["status"], "running");
  // Lead c unsubscribed, so enrolling it again is refused with a message of its own.
  auto refused = enrol(seq, c);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["message"], "该线索已退订，不能加入自动化序列");
  // Nothing more was sent once they exited.
  svc.clock().advance_ms(2 * kDayMs);
  for (const auto& m : thread(svc, admin, main, "1846100001")) EXPECT_NE(m["text"], "明天见");
}

TEST(FollowupRunner, TriggersEnrolNewAndChangedLeads) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string main = binding_of(svc, admin, "orvane_cn");
  json welcome = one_step_dsl(main, "欢迎");
  welcome["trigger"]["type"] = "lead_created";
  // The welcome step names its own recipient rather than relying on the lead's peer.
  welcome["steps"][0]["send"]["recipient_id"] = "@rtl_mark";
  create_sequence(svc, admin, welcome);
  create_sequence(svc, admin,
                  json{{"trigger", {{"type", "lead_status_changed"}, {"status", "following"}}},
                       {"steps", one_step_dsl(main, "跟进")["steps"]}});
  std::string lead;
  {
    auto conn = svc.app().db().acquire();
    NewLead n;
    n.user_id = user_id_of(svc, kAdmin);
    n.channel = "x_twitter";
    n.created_at = svc.clock().now_ms();
    // The lead is created through the library call rather than HTTP, and the lead_created sequence
    // is expected to have enrolled it and run its only step.
    lead = create_lead(*conn, n);
    // The peer is set afterwards so the status-change sequence's step, which names no recipient,
    // has someone to send to.
    conn->run("UPDATE leads SET dm_user_id = '1846100005' WHERE id = ?", lead);
  }
  auto created = enrollments(svc, admin, lead);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["status"], "completed");
  // No sequence listens for converted, so the enrolment count stays at one; the later change to
  // following adds a second enrolment.
  ASSERT_EQ(patch(svc, "/api/v1/leads/" + lead, json{{"status", "converted"}}, admin).status, 200);
  // A change to a status no sequence listens for enrols nowhere.
  EXPECT_EQ(enrollments(svc, admin, lead).size(), 1u);
  ASSERT_EQ(patch(svc, "/api/v1/leads/" + lead, json{{"status", "following"}}, admin).status, 200);
  auto list = enrollments(svc, admin, lead);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["current_step"], 0);
  EXPECT_EQ(list[0]["status"], "completed");
  auto msgs = thread(svc, admin, main, "1846100005");
  ASSERT_GE(msgs.size(), 2u);
  // Both sends land in the same peer thread, the welcome before the follow-up.
  EXPECT_EQ(msgs[msgs.size() - 2]["text"], "欢迎");
  EXPECT_EQ(msgs.back()["text"], "跟进");
}

TEST(FollowupRunner, FailsOnALapsedAccountAndKeepsItsVersion) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string main = binding_of(svc, admin, "orvane_cn");
  const std::string lapsed = binding_of(svc, admin, "orvane_global");
  // Enrolment through the lapsed binding still answers 200, but the enrolment is failed with the
  // send refusal's message as its exit reason.
  const std::string broken = create_sequence(svc, admin, one_step_dsl(lapsed));
  const std::string lead = add_lead(svc, kAdmin, "ld_t_fail", "new", 10, "1846100002");
  auto r = svc.post(std::string(kSequences) + "/" + broken + "/enrollments", json{{"lead_id", lead}}, admin);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.data()["status"], "failed");
  EXPECT_EQ(r.data()["exit_reason"], "私信账号授权已失效，请到「账号」重新授权后再发送");

  // A step without a recipient for a lead from another channel fails with its reason.
  const std::string pinned_lead = add_lead(svc, kAdmin, "ld_t_pin", "new", 10, "1846100004");
  // The second step waits 5 hours. Editing its text raises the version to 2, and changing only the
  // status keeps it.
  json dsl = one_step_dsl(main, "第一版");
  dsl["steps"].push_back({{"wait_hours", 5}, {"send", message(main, "第一版第二步")}});
  const std::string seq = create_sequence(svc, admin, dsl);
  ASSERT_EQ(svc.post(std::string(kSequences) + "/" + seq + "/enrollments", json{{"lead_id", pinned_lead}}, admin).status,
            200);
  json edited = dsl;
  edited["steps"][1]["send"]["text"] = "第二版第二步";
  auto p = patch(svc, std::string(kSequences) + "/" + seq, json{{"name", "改过的"}, {"dsl", edited}, {"status", "active"}},
                 admin);
  ASSERT_EQ(p.status, 200) << p.text;
  EXPECT_EQ(p.data()["version"], 2);
  // Status alone keeps the version.
  EXPECT_EQ(patch(svc, std::string(kSequences) + "/" + seq, json{{"status", "paused"}}, admin).data()["version"], 2);
  // Six hours later the original second-step text goes out, because the enrolment keeps the
  // definition it started with.
  svc.clock().advance_ms(6 * kHourMs);
  auto msgs = thread(svc, admin, main, "1846100004");
  EXPECT_EQ(msgs.back()["text"], "第一版第二步");
  EXPECT_EQ(enrollments(svc, admin, pinned_lead)[0]["status"], "completed");
  {
    auto conn = svc.app().db().acquire();
    // Moving the lead to another channel leaves the step, which has no recipient, with no peer to
    // send to.
    conn->run("UPDATE leads SET channel = 'zhihu' WHERE id = ?", pinned_lead);
  }
  // The sequence is set active again before enrolling, since it was paused above.
  ASSERT_EQ(patch(svc, std::string(kSequences) + "/" + seq, json{{"status", "active"}}, admin).status, 200);
  auto again = svc.post(std::string(kSequences) + "/" + seq + "/enrollments", json{{"lead_id", pinned_lead}}, admin);
  EXPECT_EQ(again.data()["status"], "failed");
  EXPECT_EQ(again.data()["exit_reason"], "第 1 步没有收件人：线索不是经该私信通道来的");
}

}  // namespace
}  // namespace orvane::testing
