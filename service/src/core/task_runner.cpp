/*
 * Derives background task state from elapsed time and a stored plan, without running any work.
 * Each task row carries a TaskPlan with queue time, dispatch time, named stages and a planned
 * outcome. advance_tasks loads every open task, and bring_up_to moves each one through queued,
 * dispatched and running to a final or waiting state. At the end of a run, a per-type hook may
 * replace the planned outcome, and tasks left waiting past their expiry become expired. TaskRunner
 * runs create, advance, cancel and retry under one mutex, each in its own transaction, advancing
 * all open tasks before acting, and an optional ticker thread calls advance at a fixed interval
 * until stopped.
 */
#include "core/task_runner.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"

namespace orvane {

// insert_task accepts only these types and throws on any other.
const std::vector<std::string>& task_types() {
  static const std::vector<std::string> types = {"generate", "content", "catch",        "export", "publish",
                                                 "metrics",  "skill_script", "media", "material", "billing"};
  return types;
}

const std::vector<std::string>& task_statuses() {
  static const std::vector<std::string> statuses = {"queued",    "dispatched", "running",  "waiting_human",
                                                    "succeeded", "failed",     "canceled", "expired"};
  return statuses;
}

// bring_up_to never moves these, retry_task accepts only them except succeeded, and cancel_task
// refuses them.
bool is_final_task_status(const std::string& status) {
  return status == "succeeded" || status == "failed" || status == "canceled" || status == "expired";
}

namespace {

// The time-driven states; waiting_human is open too, but it only moves when its expiry passes.
bool is_unfinished(const std::string& status) {
  return status == "queued" || status == "dispatched" || status == "running";
}

int clamp_percent(int v) { return std::clamp(v, 0, 100); }

const char* kind_name(TaskOutcome::Kind kind) {
  switch (kind) {
    case TaskOutcome::Kind::Fail: return "fail";
    case TaskOutcome::Kind::WaitHuman: return "wait_human";
    case TaskOutcome::Kind::Succeed: break;
  }
  return "succeed";
}

json outcome_json(const TaskOutcome& o) {
  return json{{"kind", kind_name(o.kind)},      {"result", o.result},
              {"error_message", o.error_message}, {"stage", o.stage},
              {"progress", o.progress},           {"expire_after_ms", o.expire_after_ms}};
}

// Missing fields take defaults: an absent or unknown kind becomes Succeed and an absent progress
// becomes 100, so an empty object means plain success.
TaskOutcome outcome_from_json(const json& j) {
  TaskOutcome o;
  if (!j.is_object()) return o;
  std::string kind = j.value("kind", "succeed");
  o.kind = kind == "fail"         ? TaskOutcome::Kind::Fail
           : kind == "wait_human" ? TaskOutcome::Kind::WaitHuman
                                  : TaskOutcome::Kind::Succeed;
  if (j.contains("result")) o.result = j["result"];
  o.error_message = j.value("error_message", "");
  o.stage = j.value("stage", "");
  o.progress = j.value("progress", 100);
  o.expire_after_ms = j.value("expire_after_ms", std::int64_t{0});
  return o;
}

// The order here fixes the column indices task_from_row reads; the two must change together.
constexpr const char* kColumns =
    "id, user_id, task_type, business_key, payload, plan, attempt, status, stage, progress, result, "
    "error_message, created_at, updated_at, run_started_at, finished_at, scheduled_at, expires_at";

Task task_from_row(const Statement& st) {
  Task t;
  t.id = st.text(0);
  t.user_id = st.text(1);
  t.task_type = st.text(2);
  t.business_key = st.text(3);
  // An unparseable or non-object payload becomes an empty object instead of failing the load.
  t.payload = json::parse(st.text(4), nullptr, false);
  if (!t.payload.is_object()) t.payload = json::object();
  t.plan = TaskPlan::from_json(json::parse(st.text(5), nullptr, false));
  t.attempt = static_cast<int>(st.int64(6));
  t.status = st.text(7);
  t.stage = st.text(8);
  t.progress = static_cast<int>(st.int64(9));
  // Both SQL NULL and unparseable text end up as JSON null.
  t.result = st.is_null(10) ? json(nullptr) : json::parse(st.text(10), nullptr, false);
  if (t.result.is_discarded()) t.result = nullptr;
  t.error_message = st.opt_text(11);
  t.created_at = st.int64(12);
  t.updated_at = st.int64(13);
  t.run_started_at = st.int64(14);
  t.finished_at = st.opt_int64(15);
  t.scheduled_at = st.opt_int64(16);
  t.expires_at = st.opt_int64(17);
  return t;
}

void save(Connection& conn, const Task& t) {
  // payload, plan, user_id and created_at are not written here; resume_task stores a changed plan
  // itself.
  conn.run("UPDATE tasks SET attempt = ?, status = ?, stage = ?, progress = ?, result = ?, error_message = ?, "
           "updated_at = ?, run_started_at = ?, finished_at = ?, scheduled_at = ?, expires_at = ? WHERE id = ?",
           t.attempt, t.status, t.stage, t.progress,
           t.result.is_null() ? std::optional<std::string>() : std::optional<std::string>(t.result.dump()),
           t.error_message, t.updated_at, t.run_started_at, t.finished_at, t.scheduled_at, t.expires_at, t.id);
}

// The first attempt follows plan.outcome; every later attempt uses retry_outcome, or plain success
// when the plan has none.
const TaskOutcome& planned_outcome(const Task& t) {
  static const TaskOutcome kSucceed;
  if (t.attempt <= 1) return t.plan.outcome;
  return t.plan.retry_outcome ? *t.plan.retry_outcome : kSucceed;
}

std::string last_stage_name(const Task& t) {
  return t.plan.stages.empty() ? std::string() : t.plan.stages.back().name;
}

// A hook registered for the task type may return a decision that replaces the planned outcome; it
// runs on the caller's connection, inside its transaction.
void end_run(Connection& conn, Task& t, std::int64_t at, const TaskOutcomeHooks& hooks) {
  TaskOutcome o = planned_outcome(t);
  if (auto hook = hooks.find(t.task_type); hook != hooks.end() && hook->second) {
    if (auto decided = hook->second(conn, t, at)) o = std::move(*decided);
  }
  // at is the plan's end time as passed by bring_up_to, so a task noticed late still records when
  // it was due to finish.
  t.updated_at = at;
  t.scheduled_at.reset();
  switch (o.kind) {
    case TaskOutcome::Kind::Succeed:
      t.status = "succeeded";
      t.stage = "已完成";
      t.progress = 100;
      // A succeeded task always carries a result, an empty object when the outcome gave none.
      t.result = o.result.is_null() ? json::object() : o.result;
      t.error_message.reset();
      t.finished_at = at;
      break;
    case TaskOutcome::Kind::Fail:
      t.status = "failed";
      // A failure with no stage of its own reports the plan's last stage name, or an empty name
      // when the plan has no stages.
      t.stage = o.stage.empty() ? last_stage_name(t) : o.stage;
      t.progress = clamp_percent(o.progress);
      t.result = nullptr;
      t.error_message = o.error_message.empty() ? "任务执行失败" : o.error_message;
      t.finished_at = at;
      break;
    case TaskOutcome::Kind::WaitHuman:
      t.status = "waiting_human";
      t.stage = o.stage.empty() ? last_stage_name(t) : o.stage;
      t.progress = clamp_percent(o.progress);
      t.result = nullptr;
      t.error_message.reset();
      // Zero or less leaves expires_at as it was, which after insert, retry or resume means no
      // expiry.
      if (o.expire_after_ms > 0) t.expires_at = at + o.expire_after_ms;
      break;
  }
}

// Brings one task to where its plan puts it at `now`. Returns whether anything changed.
bool bring_up_to(Connection& conn, Task& t, std::int64_t now, const TaskOutcomeHooks& hooks) {
  // Taken first so the end of the function can tell whether anything worth saving moved.
  const Task before = t;
  if (is_unfinished(t.status)) {
    const TaskPlan& plan = t.plan;
    // The run counts from the later of run_started_at and scheduled_at; an absent scheduled_at
    // becomes the lowest value, so run_started_at wins.
    std::int64_t start = std::max(t.run_started_at, t.scheduled_at.value_or(std::numeric_limits<std::int64_t>::min()));
    std::int64_t dispatch_at = start + std::max<std::int64_t>(plan.queue_ms, 0);
    std::int64_t run_at = dispatch_at + std::max<std::int64_t>(plan.dispatch_ms, 0);
    std::int64_t total = 0;
    for (const auto& s : plan.stages) total += std::max<std::int64_t>(s.duration_ms, 0);
    // Negative durations count as zero. Example: start 0, queue_ms 1000, dispatch_ms 500 and
    // stages of 2000 and 3000 give dispatch_at 1000, run_at 1500 and end_at 6500.
    std::int64_t end_at = run_at + total;

    // A clock set back (a restart at a slower time scale) never moves a task backwards.
    int phase = now < dispatch_at ? 0 : now < run_at ? 1 : now < end_at ? 2 : 3;
    // Only open statuses reach here, so anything not queued or dispatched is running, phase 2.
    int stored = t.status == "queued" ? 0 : t.status == "dispatched" ? 1 : 2;
    if (phase < stored) {
      // Nothing is saved, and the task keeps its stored state until the clock catches up.
      return false;
    }
    // Once a scheduled run has begun it counts from its scheduled start: forgetting
    // scheduled_at without this would date the run from the task's creation and end it
    // (and stamp its outcome) before its time.
    if (phase > 0) t.run_started_at = start;
    if (phase == 0) {
      t.status = "queued";
    } else if (phase == 1) {
      // updated_at is set once, on entering dispatched, to the moment dispatch was due.
      if (t.status != "dispatched") t.updated_at = dispatch_at;
      t.status = "dispatched";
      // Once the run has begun, run_started_at carries the start, so scheduled_at can go.
      t.scheduled_at.reset();
    } else if (phase == 2) {
      const TaskOutcome& o = planned_outcome(t);
      // A failing or waiting outcome stops the bar at its own progress instead of 100.
      int end_progress = o.kind == TaskOutcome::Kind::Succeed ? 100 : clamp_percent(o.progress);
      std::int64_t elapsed = now - run_at;
      std::int64_t passed = 0;
      std::string stage;
      // The stage is the first whose cumulative end lies beyond elapsed: with stages of 2000 and
      // 3000, elapsed 2500 picks the second.
      for (const auto& s : plan.stages) {
        stage = s.name;
        passed += std::max<std::int64_t>(s.duration_ms, 0);
        if (elapsed < passed) break;
      }
      t.status = "running";
      t.scheduled_at.reset();
      t.stage = stage;
      // Progress rises linearly toward end_progress and never falls below the stored value:
      // elapsed 2500 of total 5000 toward 100 gives 50. total is above zero here, because phase 2
      // needs run_at <= now < run_at + total.
      t.progress = std::max(before.progress, static_cast<int>(static_cast<std::int64_t>(end_progress) * elapsed / total));
      if (t.status != before.status || t.stage != before.stage || t.progress != before.progress) {
        t.updated_at = now;
      }
    } else {
      // Passing end_at rather than now stamps the finish at the planned end.
      end_run(conn, t, end_at, hooks);
    }
  }
  // Checked after the phases, so a run that ends waiting with an expiry already past expires in
  // the same call.
  if (t.status == "waiting_human" && t.expires_at && now >= *t.expires_at) {
    t.status = "expired";
    t.error_message = "等待人工处理超时，任务已过期";
    // Both stamps use the expiry moment rather than now.
    t.finished_at = *t.expires_at;
    t.updated_at = *t.expires_at;
    t.expires_at.reset();
  }
  // Only these fields decide whether the row is written; when none moved, the row is left
  // untouched.
  bool changed = t.status != before.status || t.stage != before.stage || t.progress != before.progress ||
                 t.scheduled_at != before.scheduled_at || t.finished_at != before.finished_at ||
                 t.expires_at != before.expires_at;
  if (changed) save(conn, t);
  return changed;
}

}  // namespace

TaskOutcome TaskOutcome::succeed(json result) {
  TaskOutcome o;
  o.result = std::move(result);
  return o;
}

TaskOutcome TaskOutcome::fail(std::string error_message, int progress, std::string stage) {
  TaskOutcome o;
  o.kind = Kind::Fail;
  o.error_message = std::move(error_message);
  o.progress = progress;
  o.stage = std::move(stage);
  return o;
}

TaskOutcome TaskOutcome::wait_human(std::string stage, int progress, std::int64_t expire_after_ms) {
  TaskOutcome o;
  o.kind = Kind::WaitHuman;
  o.stage = std::move(stage);
  o.progress = progress;
  o.expire_after_ms = expire_after_ms;
  return o;
}

json TaskPlan::to_json() const {
  json stage_list = json::array();
  for (const auto& s : stages) stage_list.push_back({{"name", s.name}, {"ms", s.duration_ms}});
  json j{{"queue_ms", queue_ms}, {"dispatch_ms", dispatch_ms}, {"stages", stage_list},
         {"outcome", outcome_json(outcome)}};
  if (retry_outcome) j["retry_outcome"] = outcome_json(*retry_outcome);
  return j;
}

// Missing keys keep a fresh TaskPlan's defaults; non-object stage entries are skipped, and a stage
// without ms lasts 0.
TaskPlan TaskPlan::from_json(const json& j) {
  TaskPlan p;
  if (!j.is_object()) return p;
  p.queue_ms = j.value("queue_ms", p.queue_ms);
  p.dispatch_ms = j.value("dispatch_ms", p.dispatch_ms);
  if (j.contains("stages") && j["stages"].is_array()) {
    for (const auto& s : j["stages"]) {
      if (s.is_object()) p.stages.push_back({s.value("name", ""), s.value("ms", std::int64_t{0})});
    }
  }
  if (j.contains("outcome")) p.outcome = outcome_from_json(j["outcome"]);
  if (j.contains("retry_outcome")) p.retry_outcome = outcome_from_json(j["retry_outcome"]);
  return p;
}

// Times go out as ISO UTC strings or null; user_id, plan, attempt, run_started_at and expires_at
// are not included.
json Task::to_json() const {
  auto when = [](const std::optional<std::int64_t>& ms) { return ms ? json(iso_utc(*ms)) : json(nullptr); };
  return json{{"id", id},
              {"task_type", task_type},
              {"business_key", business_key},
              {"stage", stage},
              {"progress", progress},
              {"status", status},
              {"payload", payload},
              {"result", result},
              {"error_message", error_message ? json(*error_message) : json(nullptr)},
              {"created_at", iso_utc(created_at)},
              {"updated_at", iso_utc(updated_at)},
              {"finished_at", when(finished_at)},
              {"scheduled_at", when(scheduled_at)}};
}

// An unknown type throws before any id is made. Every new task starts queued at attempt 1, with
// created_at, updated_at and run_started_at all set to now_ms.
std::string insert_task(Connection& conn, const NewTask& spec, std::int64_t now_ms) {
  const auto& types = task_types();
  if (std::find(types.begin(), types.end(), spec.task_type) == types.end()) {
    throw std::invalid_argument("unknown task type " + spec.task_type);
  }
  std::string id = new_id();
  json payload = spec.payload.is_object() ? spec.payload : json::object();
  conn.run("INSERT INTO tasks(id, user_id, task_type, business_key, payload, plan, attempt, status, stage, "
           "progress, created_at, updated_at, run_started_at, scheduled_at) "
           "VALUES (?, ?, ?, ?, ?, ?, 1, 'queued', '', 0, ?, ?, ?, ?)",
           id, spec.user_id, spec.task_type, spec.business_key, payload.dump(), spec.plan.to_json().dump(),
           now_ms, now_ms, now_ms, spec.scheduled_at);
  return id;
}

std::optional<Task> load_task(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kColumns + " FROM tasks WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return task_from_row(st);
}

// All open tasks are read in before any is saved, so the select has finished before the updates
// touch the same table.
void advance_tasks(Connection& conn, std::int64_t now_ms, const TaskOutcomeHooks& hooks) {
  std::vector<Task> open;
  {
    auto st = conn.query(std::string("SELECT ") + kColumns +
                         " FROM tasks WHERE status IN ('queued', 'dispatched', 'running', 'waiting_human')");
    while (st.step()) open.push_back(task_from_row(st));
  }
  for (auto& t : open) bring_up_to(conn, t, now_ms, hooks);
}

// Any non-final status can be canceled, waiting_human included; scheduled_at is left as stored.
Task cancel_task(Connection& conn, const std::string& id, std::int64_t now_ms) {
  auto t = load_task(conn, id);
  if (!t) throw ApiError(404, "任务不存在");
  if (is_final_task_status(t->status)) throw ApiError(409, "任务已结束，无法取消");
  t->status = "canceled";
  t->finished_at = now_ms;
  t->updated_at = now_ms;
  t->expires_at.reset();
  save(conn, *t);
  return *t;
}

// Only failed, canceled or expired tasks qualify. Raising attempt switches planned_outcome to
// retry_outcome, and run_started_at = now_ms restarts the plan's clock.
Task retry_task(Connection& conn, const std::string& id, std::int64_t now_ms) {
  auto t = load_task(conn, id);
  if (!t) throw ApiError(404, "任务不存在");
  if (t->status == "succeeded") throw ApiError(409, "任务已成功完成，无需重试");
  if (!is_final_task_status(t->status)) throw ApiError(409, "任务仍在进行中，无法重试");
  t->attempt += 1;
  t->status = "queued";
  t->stage.clear();
  t->progress = 0;
  t->result = nullptr;
  t->error_message.reset();
  t->run_started_at = now_ms;
  t->updated_at = now_ms;
  t->finished_at.reset();
  t->scheduled_at.reset();
  t->expires_at.reset();
  save(conn, *t);
  return *t;
}

// Only a waiting_human task resumes. Its stages are replaced and written to the plan column
// directly, because save does not write plan. A given scheduled_at delays the new run, since
// bring_up_to counts from the later of it and run_started_at.
Task resume_task(Connection& conn, const std::string& id, std::int64_t now_ms, std::vector<TaskStage> stages,
                 std::optional<std::int64_t> scheduled_at) {
  auto t = load_task(conn, id);
  if (!t) throw ApiError(404, "任务不存在");
  if (t->status != "waiting_human") throw ApiError(409, "任务不在等待人工处理，无法继续");
  t->plan.stages = std::move(stages);
  conn.run("UPDATE tasks SET plan = ? WHERE id = ?", t->plan.to_json().dump(), id);
  t->status = "queued";
  t->stage.clear();
  t->progress = 0;
  t->error_message.reset();
  t->run_started_at = now_ms;
  t->updated_at = now_ms;
  t->scheduled_at = scheduled_at;
  t->expires_at.reset();
  save(conn, *t);
  return *t;
}

// Stops and joins the ticker, so the thread never outlives the runner it captures.
TaskRunner::~TaskRunner() { stop_ticker(); }

// One hook per task type; registering again replaces the earlier one.
void TaskRunner::on_outcome(const std::string& task_type, TaskOutcomeHook hook) {
  hooks_[task_type] = std::move(hook);
}

// Insert, advance and reload share one transaction, so a plan with zero delays comes back already
// in its current state.
Task TaskRunner::create(const NewTask& spec) {
  std::lock_guard<std::mutex> lock(advance_mutex_);
  auto conn = app_.db().acquire();
  Transaction tx(*conn);
  std::int64_t now = app_.now_ms();
  std::string id = insert_task(*conn, spec, now);
  advance_tasks(*conn, now, hooks_);
  Task t = *load_task(*conn, id);
  tx.commit();
  return t;
}

void TaskRunner::advance() {
  std::lock_guard<std::mutex> lock(advance_mutex_);
  auto conn = app_.db().acquire();
  Transaction tx(*conn);
  advance_tasks(*conn, app_.now_ms(), hooks_);
  tx.commit();
}

// advance commits first; the read then takes its own connection outside the lock. A task owned by
// another user answers 404, just like a missing one.
Task TaskRunner::get(const std::string& user_id, const std::string& id) {
  advance();
  auto conn = app_.db().acquire();
  auto t = load_task(*conn, id);
  if (!t || t->user_id != user_id) throw ApiError(404, "任务不存在");
  return *t;
}

namespace {
// Advancing, the ownership check and the change all happen under advance_mutex_ in one
// transaction, so cancel or retry see the up-to-date status and nothing moves between check and
// change.
template <typename Change>
Task change_own_task(App& app, std::mutex& mutex, const TaskOutcomeHooks& hooks, const std::string& user_id,
                     const std::string& id, Change change) {
  std::lock_guard<std::mutex> lock(mutex);
  auto conn = app.db().acquire();
  Transaction tx(*conn);
  std::int64_t now = app.now_ms();
  // The decision is taken on the task as it stands now, not as last stored.
  advance_tasks(*conn, now, hooks);
  auto t = load_task(*conn, id);
  if (!t || t->user_id != user_id) throw ApiError(404, "任务不存在");
  Task changed = change(*conn, id, now);
  tx.commit();
  return changed;
}
}  // namespace

Task TaskRunner::cancel(const std::string& user_id, const std::string& id) {
  return change_own_task(app_, advance_mutex_, hooks_, user_id, id, cancel_task);
}

Task TaskRunner::retry(const std::string& user_id, const std::string& id) {
  return change_own_task(app_, advance_mutex_, hooks_, user_id, id, retry_task);
}

void TaskRunner::start_ticker(std::int64_t interval_ms) {
  std::lock_guard<std::mutex> lock(ticker_mutex_);
  // A second start while a thread exists does nothing.
  if (ticker_.joinable()) return;
  // Reset so the ticker can start again after stop_ticker has joined the old thread.
  stopping_ = false;
  ticker_ = std::thread([this, interval_ms] {
    std::unique_lock<std::mutex> lock(ticker_mutex_);
    while (!stopping_) {
      // Waits up to interval_ms; stop_ticker's notify ends the wait early, and a spurious wake
      // just advances early.
      ticker_cv_.wait_for(lock, std::chrono::milliseconds(interval_ms));
      if (stopping_) break;
      // Released during advance, so stop_ticker can set stopping_ without waiting on database
      // work.
      lock.unlock();
      try {
        advance();
      } catch (const std::exception& e) {
        app_.log().error(std::string("任务推进失败: ") + e.what());
      }
      lock.lock();
    }
  });
}

void TaskRunner::stop_ticker() {
  {
    std::lock_guard<std::mutex> lock(ticker_mutex_);
    // Set under the lock, so the thread sees it either before it waits or when it wakes.
    stopping_ = true;
  }
  ticker_cv_.notify_all();
  // When no thread was ever started, only the flag and the notify take effect.
  if (ticker_.joinable()) ticker_.join();
}

}  // namespace orvane
