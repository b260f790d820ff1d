/*
 * Tests the task runner and the /api/v1/tasks routes. Most tests make tasks directly through
 * app().tasks().create with a short plan, then read them over HTTP while moving the manual clock,
 * and check that status, stage, progress and timestamps follow the plan from queue to outcome.
 * Other tests cover scheduled runs, failure, retry, human waits and expiry, an outcome hook that
 * replaces the plan's end, the demo data's statuses, filters, paging, ownership and permissions,
 * and a restart on the same folder. The last test checks the --time-scale command-line option and
 * the clock it builds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "core/cli.h"
#include "core/db.h"
#include "core/task_runner.h"
#include "core/time_util.h"
#include "support.h"

namespace orvane::testing {
namespace {

// S is one second in the service's millisecond units, so 10 * S is ten seconds.
constexpr std::int64_t S = kSecondMs;

// queue 10 s, dispatch 5 s, then two stages of 20 s and 40 s.
TaskPlan short_plan(TaskOutcome outcome, std::optional<TaskOutcome> retry = std::nullopt) {
  // With these numbers a run created at t starts its first stage at t+15 s, its second at t+35 s
  // and ends at t+75 s; retry_outcome is used only by a run started through retry.
  TaskPlan p;
  p.queue_ms = 10 * S;
  p.dispatch_ms = 5 * S;
  p.stages = {{"准备素材", 20 * S}, {"生成内容", 40 * S}};
  p.outcome = std::move(outcome);
  p.retry_outcome = std::move(retry);
  return p;
}

// EXPECT rather than ASSERT, so one bad read is reported and the test goes on; data() on a body
// without "data" throws instead.
json task_of(TestService& svc, const std::string& token, const std::string& id) {
  Resp r = svc.get("/api/v1/tasks/" + id, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// query is appended as-is, so it must start with "?" or be empty.
json list(TestService& svc, const std::string& token, const std::string& query) {
  Resp r = svc.get("/api/v1/tasks" + query, token);
  EXPECT_EQ(r.status, 200) << query << " " << r.text;
  return r.data();
}

TEST(Tasks, RunFollowsItsPlanOnTheServiceClock) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  std::int64_t created = svc.clock().now_ms();
  // Creating through the runner skips the API; the last field is the scheduled time, none here, so
  // the plan counts from creation.
  Task made = svc.app().tasks().create(
      {user_id_of(svc, kOperator), "generate", "选题「测试」", {{"topic", "测试"}},
       short_plan(TaskOutcome::succeed({{"content_id", "ct_1"}})), std::nullopt});
  EXPECT_EQ(made.status, "queued");

  struct Step {
    std::int64_t at;
    const char* status;
    const char* stage;
    int progress;
  };
  // The stages run from 15 s to 75 s after creation; progress rises evenly across both.
  for (const Step& step : std::vector<Step>{{9 * S, "queued", "", 0},
                                            {10 * S, "dispatched", "", 0},
                                            {15 * S, "running", "准备素材", 0},
                                            {30 * S, "running", "准备素材", 25},
                                            {35 * S, "running", "生成内容", 33},
                                            {74 * S, "running", "生成内容", 98},
                                            {75 * S, "succeeded", "已完成", 100},
                                            {500 * S, "succeeded", "已完成", 100}}) {
    // set_ms is absolute from creation. Progress at 30 s: 15 s into 60 s of stages gives 25. At 35
    // s the second stage starts 20 s in, 33. At 74 s, 59 of 60 s truncates to 98.
    svc.clock().set_ms(created + step.at);
    json t = task_of(svc, token, made.id);
    EXPECT_EQ(t["status"], step.status) << step.at;
    EXPECT_EQ(t["stage"], step.stage) << step.at;
    EXPECT_EQ(t["progress"], step.progress) << step.at;
    bool done = std::string(step.status) == "succeeded";
    // finished_at is the plan's end, created + 75 s, even at the 500 s read.
    EXPECT_EQ(t["finished_at"], done ? json(iso_utc(created + 75 * S)) : json(nullptr)) << step.at;
    EXPECT_EQ(t["result"], done ? json({{"content_id", "ct_1"}}) : json(nullptr)) << step.at;
  }
  json t = task_of(svc, token, made.id);
  EXPECT_EQ(t["created_at"], iso_utc(created));
  EXPECT_EQ(t["updated_at"], iso_utc(created + 75 * S)) << "the end is dated by the plan, not by the read";
  EXPECT_EQ(t["payload"], (json{{"topic", "测试"}}));
  EXPECT_EQ(t["error_message"], nullptr);
  EXPECT_EQ(t["scheduled_at"], nullptr);
  EXPECT_EQ(t["task_type"], "generate");
  EXPECT_EQ(t["business_key"], "选题「测试」");
}

TEST(Tasks, ScheduledTaskWaitsAndKeepsItsPlannedTimeUntilItStarts) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  std::int64_t now = svc.clock().now_ms();
  // An hour ahead; the whole plan counts from planned, not from creation.
  std::int64_t planned = now + 3600 * S;
  Task made = svc.app().tasks().create({user_id_of(svc, kOperator), "skill_script", "技能「巡检」", json::object(),
                                        short_plan(TaskOutcome::succeed()), planned});
  // 9 s past planned is still inside the 10 s queue time, so the task waits and still shows its
  // planned time.
  svc.clock().set_ms(planned + 9 * S);
  json waiting = task_of(svc, token, made.id);
  EXPECT_EQ(waiting["status"], "queued");
  EXPECT_EQ(waiting["scheduled_at"], iso_utc(planned));
  svc.clock().set_ms(planned + 10 * S);
  json started = task_of(svc, token, made.id);
  EXPECT_EQ(started["status"], "dispatched");
  // scheduled_at is cleared once the run leaves the queue.
  EXPECT_EQ(started["scheduled_at"], nullptr);
  // Read again after it was dispatched, the run still counts from its planned start:
  // it is running its first stage, not over already.
  svc.clock().set_ms(planned + 20 * S);
  json running = task_of(svc, token, made.id);
  EXPECT_EQ(running["status"], "running");
  EXPECT_EQ(running["stage"], "准备素材");
  svc.clock().set_ms(planned + 500 * S);
  json done = task_of(svc, token, made.id);
  EXPECT_EQ(done["status"], "succeeded");
  // planned + 75 s: the same offsets as an unscheduled run.
  EXPECT_EQ(done["finished_at"], iso_utc(planned + 75 * S));
}

TEST(Tasks, FailureRetryAndExpiry) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  std::string me = user_id_of(svc, kOperator);
  std::int64_t t0 = svc.clock().now_ms();
  // fail(message, progress, stage) ends the run at 40 % in the named stage; the second outcome is
  // used by the retry.
  Task failing = svc.app().tasks().create(
      {me, "publish", "内容「A」· 知乎", json::object(),
       short_plan(TaskOutcome::fail("知乎授权已过期", 40, "校验授权"), TaskOutcome::succeed({{"url", "u"}})),
       std::nullopt});
  // wait_human holds the run at 50 % in its stage for up to an hour after the plan ends.
  Task waiting = svc.app().tasks().create(
      {me, "export", "报表导出", json::object(), short_plan(TaskOutcome::wait_human("等待审批", 50, 3600 * S)),
       std::nullopt});

  svc.clock().set_ms(t0 + 45 * S);  // halfway: failing runs towards 40 %, waiting towards 50 %
  // 30 s into 60 s of stages is half, so progress is half of each outcome's target: 40 gives 20,
  // 50 gives 25.
  EXPECT_EQ(task_of(svc, token, failing.id)["progress"], 20);
  EXPECT_EQ(task_of(svc, token, waiting.id)["progress"], 25);

  svc.clock().set_ms(t0 + 80 * S);
  json failed = task_of(svc, token, failing.id);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["error_message"], "知乎授权已过期");
  EXPECT_EQ(failed["stage"], "校验授权");
  EXPECT_EQ(failed["progress"], 40);
  // Dated at the plan's end, not at the 80 s read.
  EXPECT_EQ(failed["finished_at"], iso_utc(t0 + 75 * S));
  json held = task_of(svc, token, waiting.id);
  EXPECT_EQ(held["status"], "waiting_human");
  EXPECT_EQ(held["stage"], "等待审批");
  // A run waiting for a person has no finished_at.
  EXPECT_EQ(held["finished_at"], nullptr);

  // The retry starts a new run from now, with the plan's retry outcome.
  std::int64_t t1 = svc.clock().now_ms();
  Resp retried = svc.post("/api/v1/tasks/" + failing.id + "/retry", json::object(), token);
  ASSERT_EQ(retried.status, 200) << retried.text;
  // Every field of the previous end is cleared on retry.
  for (const char* field : {"error_message", "finished_at", "result", "scheduled_at"}) {
    EXPECT_EQ(retried.data()[field], nullptr) << field;
  }
  EXPECT_EQ(retried.data()["status"], "queued");
  EXPECT_EQ(retried.data()["progress"], 0);
  EXPECT_EQ(retried.data()["stage"], "");
  // t1 + 75 s is the whole plan counted again from the retry.
  svc.clock().set_ms(t1 + 75 * S);
  json again = task_of(svc, token, failing.id);
  EXPECT_EQ(again["status"], "succeeded");
  EXPECT_EQ(again["result"], (json{{"url", "u"}}));

  // Nobody acted within the hour: the waiting task expired, dated at its deadline.
  svc.clock().set_ms(t0 + 75 * S + 3600 * S);
  json expired = task_of(svc, token, waiting.id);
  EXPECT_EQ(expired["status"], "expired");
  // The deadline is one hour after the plan's end at 75 s.
  EXPECT_EQ(expired["finished_at"], iso_utc(t0 + 75 * S + 3600 * S));
  EXPECT_EQ(expired["error_message"], "等待人工处理超时，任务已过期");
}

TEST(Tasks, OutcomeHookDecidesTheEndAndRunsWithoutAnyRead) {
  std::atomic<int> calls{0};
  // Registering in before_start means the hook is in place before the server runs, so no publish
  // run can end without it.
  TestService svc([&](App& app) {
    // The hook gets the runner's connection, the task and the run's end time; returning nullopt
    // keeps the plan's outcome.
    app.tasks().on_outcome("publish", [&](Connection& conn, const Task& task, std::int64_t at) {
      // The demo's own publications end on this clock too; only this test's task counts.
      if (task.business_key != "内容「B」· X") return std::optional<TaskOutcome>();
      ++calls;
      // The hook writes the feature's own rows in the runner's transaction.
      conn.run("INSERT INTO service_meta(key, value) VALUES (?, ?)", "published:" + task.id, iso_utc(at));
      // The returned outcome replaces the plan's succeed with a failure at 90 %.
      return std::optional<TaskOutcome>(TaskOutcome::fail("平台拒绝：内容含外链", 90));
    });
  });
  std::string token = svc.sign_in(kOperator);
  std::string me = user_id_of(svc, kOperator);
  Task publish = svc.app().tasks().create(
      {me, "publish", "内容「B」· X", json::object(), short_plan(TaskOutcome::succeed()), std::nullopt});
  Task other = svc.app().tasks().create(
      {me, "export", "导出", json::object(), short_plan(TaskOutcome::succeed()), std::nullopt});
  // 100 s is past the 75 s plan, but nothing reads either task here.
  svc.clock().advance_seconds(100);

  // The ticker moves tasks along on its own: wait for the hook's row without reading the tasks.
  auto published = [&] {
    auto conn = svc.app().db().acquire();
    return conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = ?", "published:" + publish.id);
  };
  // Real time is polled for up to 5 s, since the ticker works in the background rather than on a
  // read.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (published() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exactly one row: the hook ran for this task and its insert was kept.
  ASSERT_EQ(published(), 1);
  EXPECT_EQ(calls.load(), 1);
  json t = task_of(svc, token, publish.id);
  EXPECT_EQ(t["status"], "failed");
  EXPECT_EQ(t["error_message"], "平台拒绝：内容含外链");
  EXPECT_EQ(task_of(svc, token, other.id)["status"], "succeeded") << "other types keep their plan";
  EXPECT_EQ(calls.load(), 1) << "a finished run is decided once";
}

// The demo data holds every status; each one either allows the change or explains why not.
TEST(Tasks, RetryAndCancelFollowTheStatus) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  struct Expect {
    int cancel;
    int retry;
  };
  // Expected HTTP status of cancel and retry for each starting status: any unfinished status can
  // be canceled, failed, canceled and expired can be retried, and succeeded allows neither.
  const std::map<std::string, Expect> rules = {
      {"queued", {200, 409}},    {"dispatched", {200, 409}}, {"running", {200, 409}}, {"waiting_human", {200, 409}},
      {"succeeded", {409, 409}}, {"failed", {409, 200}},     {"canceled", {409, 200}}, {"expired", {409, 200}},
  };
  for (const auto& [status, expect] : rules) {
    // The first demo task in each status is used; page_size=1 limits the list to it.
    json found = list(svc, token, "?status=" + status + "&page_size=1");
    ASSERT_GE(found["total"].get<int>(), 1) << "no demo task is " << status;
    std::string id = found["items"][0]["id"];

    Resp cancel = svc.post("/api/v1/tasks/" + id + "/cancel", json::object(), token);
    EXPECT_EQ(cancel.status, expect.cancel) << status << " cancel: " << cancel.text;
    if (expect.cancel == 200) {
      EXPECT_EQ(cancel.data()["status"], "canceled");
      // finished_at is the clock at the moment of cancel.
      EXPECT_EQ(cancel.data()["finished_at"], iso_utc(svc.clock().now_ms()));
      EXPECT_EQ(task_of(svc, token, id)["status"], "canceled") << "the next read agrees";
    } else {
      // A refusal only has to carry a CJK message; its text is not compared.
      EXPECT_TRUE(has_cjk(cancel.body["message"].get<std::string>())) << cancel.text;
      EXPECT_EQ(task_of(svc, token, id)["status"], status) << "a refusal changes nothing";
    }
    // A canceled task may be retried; the rest as the table says.
    std::string now_status = task_of(svc, token, id)["status"];
    Resp retry = svc.post("/api/v1/tasks/" + id + "/retry", json::object(), token);
    // After a successful cancel the status is canceled, so retry must succeed even where the table
    // says 409.
    EXPECT_EQ(retry.status, now_status == "canceled" ? 200 : expect.retry) << status << " retry: " << retry.text;
    if (retry.status == 200) {
      EXPECT_EQ(retry.data()["status"], "queued");
    } else {
      EXPECT_TRUE(has_cjk(retry.body["message"].get<std::string>())) << retry.text;
    }
  }
}

TEST(Tasks, FiltersAndPaging) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  // One page of 100 must hold every demo task, which the next assert checks.
  json all = list(svc, token, "?page=1&page_size=100");
  int total = all["total"];
  ASSERT_GT(total, 20) << "more than one default page";
  ASSERT_EQ(all["items"].size(), static_cast<std::size_t>(total));

  std::map<std::string, int> by_status;
  std::map<std::string, int> by_type;
  // "9999" sorts after every ISO timestamp, so the first item always passes the newest-first
  // check.
  std::string previous = "9999";
  for (const auto& t : all["items"]) {
    by_status[t["status"]]++;
    by_type[t["task_type"]]++;
    // ISO UTC strings of equal form compare in time order as text.
    EXPECT_LE(t["created_at"].get<std::string>(), previous) << "newest first";
    previous = t["created_at"];
    EXPECT_TRUE(t["payload"].is_object());
  }
  // Compared by count against the catalogues, so each known status and type appears at least once.
  EXPECT_EQ(by_status.size(), task_statuses().size()) << "every status in the demo data";
  EXPECT_EQ(by_type.size(), task_types().size()) << "every type in the demo data";

  // Default page size is 20; the pages do not overlap and add up to the total.
  json p1 = list(svc, token, "");
  json p2 = list(svc, token, "?page=2");
  EXPECT_EQ(p1["items"].size(), 20u);
  // Two default pages adding up to the total means the demo data holds between 21 and 40 tasks.
  EXPECT_EQ(p1["items"].size() + p2["items"].size(), static_cast<std::size_t>(total));
  EXPECT_NE(p1["items"][0]["id"], p2["items"][0]["id"]);

  for (const auto& [status, count] : by_status) {
    json only = list(svc, token, "?status=" + status + "&page_size=100");
    EXPECT_EQ(only["total"], count) << status;
    for (const auto& t : only["items"]) EXPECT_EQ(t["status"], status);
  }
  json failed_publish = list(svc, token, "?status=failed&task_type=publish");
  // The demo data has exactly one failed publish task, and its message is compared in full.
  ASSERT_EQ(failed_publish["total"], 1);
  EXPECT_EQ(failed_publish["items"][0]["error_message"], "知乎授权已过期，请重新授权后重试");
  // Empty filters do not filter; a combination nobody has gives an empty page.
  EXPECT_EQ(list(svc, token, "?status=&task_type=")["total"], total);
  // billing is a known type with no running task, so this is an empty page, not a 400.
  json none = list(svc, token, "?status=running&task_type=billing");
  EXPECT_EQ(none["total"], 0);
  EXPECT_EQ(none["items"], json::array());

  // An unknown status or type, page 0 and a non-numeric size are each refused with a 400 envelope.
  for (const char* bad : {"?status=done", "?task_type=unknown", "?page=0", "?page_size=abc"}) {
    Resp r = svc.get(std::string("/api/v1/tasks") + bad, token);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(r.is_envelope());
  }
}

TEST(Tasks, EachUserSeesOnlyTheirOwn) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  // The admin's first failed task; the operator's full list must not contain it.
  std::string admins_task = list(svc, admin, "?status=failed")["items"][0]["id"];
  std::set<std::string> operators;
  for (const auto& t : list(svc, op, "?page_size=100")["items"]) operators.insert(t["id"]);
  EXPECT_FALSE(operators.count(admins_task));

  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", ""}, {"POST", "/retry"}, {"POST", "/cancel"}}) {
    // POST sends "{}" as its body, GET sends none.
    Resp r = svc.request(method, "/api/v1/tasks/" + admins_task + path, method == "POST" ? "{}" : "", "", op);
    // Another user's task answers 404 with the same message as an id that does not exist, for
    // read, retry and cancel alike.
    EXPECT_EQ(r.status, 404) << method << path;
    EXPECT_EQ(r.body["message"], "任务不存在");
  }
  EXPECT_EQ(task_of(svc, admin, admins_task)["status"], "failed") << "the other user's calls changed nothing";
  EXPECT_EQ(svc.get("/api/v1/tasks/no-such-task", admin).status, 404);

  // Without task:read the whole family is closed.
  std::string finance = svc.sign_in(kFinance);
  Resp denied = svc.get("/api/v1/tasks", finance);
  EXPECT_EQ(denied.status, 403);
  EXPECT_TRUE(denied.is_envelope());
  EXPECT_EQ(svc.post("/api/v1/tasks/" + admins_task + "/retry", json::object(), finance).status, 403);
  // No token gives 401, distinct from the 403 for a token without task:read.
  EXPECT_EQ(svc.get("/api/v1/tasks").status, 401);
}

TEST(Tasks, RestartKeepsTasksAndCatchesUpOnTheirPlans) {
  // A caller-owned folder survives both TestService instances; the test removes it at the end.
  std::string dir = make_temp_dir();
  std::string token;
  std::string id;
  std::int64_t created = 0;
  {
    // Each TestService starts its clock at kStartMs, so the second one has to be set forward
    // explicitly.
    TestService first({}, dir);
    token = first.sign_in(kOperator);
    created = first.clock().now_ms();
    id = first.app()
             .tasks()
             .create({user_id_of(first, kOperator), "metrics", "回读", json::object(),
                      short_plan(TaskOutcome::succeed({{"rows", 3}})), std::nullopt})
             .id;
    first.clock().advance_seconds(30);
    // 30 s after creation falls inside the first stage, 15 s to 35 s.
    EXPECT_EQ(task_of(first, token, id)["status"], "running");
  }
  {
    // The second start's clock is past the plan's end: the task finished while the service was down.
    TestService second({}, dir);
    second.clock().set_ms(created + 3600 * S);
    json t = task_of(second, token, id);
    EXPECT_EQ(t["status"], "succeeded");
    // The end is dated by the plan, created + 75 s, not by the restart or the late read.
    EXPECT_EQ(t["finished_at"], iso_utc(created + 75 * S));
    EXPECT_EQ(t["result"], (json{{"rows", 3}}));
  }
  std::filesystem::remove_all(dir);
}

TEST(Tasks, TimeScaleFlag) {
  // Without --time-scale the scale is 1 and no clock is injected.
  CliResult plain = parse_command_line({"--data-dir", "/tmp/x"});
  EXPECT_EQ(plain.time_scale, 1);
  EXPECT_EQ(plain.config.clock, nullptr) << "the system clock itself";

  CliResult fast = parse_command_line({"--data-dir", "/tmp/x", "--time-scale", "40"});
  ASSERT_FALSE(fast.error) << *fast.error;
  EXPECT_EQ(fast.time_scale, 40);
  ASSERT_NE(fast.config.clock, nullptr);
  // Both the separate and the "=" form are accepted, and the scale may be fractional.
  EXPECT_EQ(parse_command_line({"--data-dir=/tmp/x", "--time-scale=2.5"}).time_scale, 2.5);

  // Service time runs at least 40 times as fast as real time.
  auto real_start = std::chrono::steady_clock::now();
  // In 20 ms of real sleep a 40-times clock must move at least 800 ms; the upper bound allows 40
  // times the measured real time plus 1 ms for rounding.
  std::int64_t service_start = fast.config.clock->now_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::int64_t service_passed = fast.config.clock->now_ms() - service_start;
  auto real_passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real_start);
  EXPECT_GE(service_passed, 40 * 20);
  EXPECT_LE(service_passed, 40 * (real_passed.count() + 1));

  // Refused: zero, below 1, above 1000, negative, non-numeric, exponent form, empty and nan; each
  // error names the option.
  for (const char* bad : {"0", "0.5", "1001", "-3", "abc", "1e2", "", "nan"}) {
    CliResult r = parse_command_line({"--time-scale", bad});
    ASSERT_TRUE(r.error.has_value()) << bad;
    EXPECT_NE(r.error->find("--time-scale"), std::string::npos);
  }
  // The option without a value is an error as well.
  EXPECT_TRUE(parse_command_line({"--time-scale"}).error.has_value());
  EXPECT_NE(usage_text().find("--time-scale"), std::string::npos);
}

}  // namespace
}  // namespace orvane::testing
