#pragma once

// Long jobs of every feature run as tasks: a row per task whose status, stage and
// progress follow a scripted plan on the service's clock. A feature creates a task
// with a plan (how long it queues, waits for a worker, which stages it runs through
// and how it ends) and may hook the end of a run for its task type, e.g. to read the
// outcome from its own record. The state is derived from the run's start time, so a
// read at any moment (and a restart) sees the same task a ticking worker would.

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace orvane {

using json = nlohmann::json;

class App;
class Connection;

// The task types and statuses the service knows, in the page's order.
const std::vector<std::string>& task_types();
const std::vector<std::string>& task_statuses();
bool is_final_task_status(const std::string& status);  // succeeded, failed, canceled, expired

// How a run ends.
struct TaskOutcome {
  enum class Kind { Succeed, Fail, WaitHuman };
  Kind kind = Kind::Succeed;
  json result = json::object();  // Succeed: the task's result
  std::string error_message;     // Fail: the reason shown to the user
  std::string stage;             // Fail, WaitHuman: the stage left shown ("" keeps the last one)
  int progress = 100;            // Fail, WaitHuman: where the progress stops
  // WaitHuman: nobody acting for this long expires the task; 0 waits for ever.
  std::int64_t expire_after_ms = 0;

  static TaskOutcome succeed(json result = json::object());
  static TaskOutcome fail(std::string error_message, int progress, std::string stage = "");
  static TaskOutcome wait_human(std::string stage, int progress, std::int64_t expire_after_ms = 0);
};

struct TaskStage {
  std::string name;
  std::int64_t duration_ms;
};

// The script a task follows, counted from the start of each run (creation, or the
// retry), or from scheduled_at when that is later.
struct TaskPlan {
  std::int64_t queue_ms = 2 * kSecondMs;  // queued
  std::int64_t dispatch_ms = kSecondMs;   // dispatched, until a worker picks it up
  std::vector<TaskStage> stages;          // running; progress rises evenly across them
  TaskOutcome outcome;                    // the first run's end
  // Runs after a retry; without it a retried task succeeds.
  std::optional<TaskOutcome> retry_outcome;

  json to_json() const;
  static TaskPlan from_json(const json& j);
};

struct NewTask {
  std::string user_id;
  std::string task_type;
  std::string business_key;
  json payload = json::object();
  TaskPlan plan;
  std::optional<std::int64_t> scheduled_at;
};

struct Task {
  std::string id;
  std::string user_id;
  std::string task_type;
  std::string business_key;
  json payload;
  TaskPlan plan;
  int attempt = 1;
  std::string status;
  std::string stage;
  int progress = 0;
  json result;  // null until a run succeeds
  std::optional<std::string> error_message;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::int64_t run_started_at = 0;
  std::optional<std::int64_t> finished_at;
  std::optional<std::int64_t> scheduled_at;
  std::optional<std::int64_t> expires_at;

  // The record the page reads.
  json to_json() const;
};

// Decides the end of a run in place of the plan, for one task type. It runs inside
// the runner's transaction on `conn`, so it may update the feature's own rows with
// the outcome; returning nothing keeps the plan's outcome.
using TaskOutcomeHook =
    std::function<std::optional<TaskOutcome>(Connection& conn, const Task& task, std::int64_t at_ms)>;
using TaskOutcomeHooks = std::map<std::string, TaskOutcomeHook>;

// The runner's steps on a connection, inside the caller's transaction: for seeds and
// for features that create a task together with their own rows.
std::string insert_task(Connection& conn, const NewTask& spec, std::int64_t now_ms);
// Moves every unfinished task along its plan up to `now_ms`.
void advance_tasks(Connection& conn, std::int64_t now_ms, const TaskOutcomeHooks& hooks = {});
std::optional<Task> load_task(Connection& conn, const std::string& id);
// Both throw ApiError 409 with the reason when the task's status does not allow it.
Task cancel_task(Connection& conn, const std::string& id, std::int64_t now_ms);
Task retry_task(Connection& conn, const std::string& id, std::int64_t now_ms);
// Lets a task waiting for a human run on once the human has acted: a new run through
// `stages` from now (or from `scheduled_at` when later), ending as its plan or hook
// says. 409 when the task is not waiting.
Task resume_task(Connection& conn, const std::string& id, std::int64_t now_ms, std::vector<TaskStage> stages,
                 std::optional<std::int64_t> scheduled_at = std::nullopt);

// The service's runner: the same steps in their own transactions on the App's clock,
// and a ticker that moves tasks along (and fires the hooks) while nobody reads them.
class TaskRunner {
public:
  explicit TaskRunner(App& app) : app_(app) {}
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Register before the service starts (in a family's install function).
  void on_outcome(const std::string& task_type, TaskOutcomeHook hook);
  const TaskOutcomeHooks& hooks() const { return hooks_; }

  Task create(const NewTask& spec);
  void advance();
  // The caller's own task, brought up to date; 404 for anyone else's or an unknown id.
  Task get(const std::string& user_id, const std::string& id);
  Task cancel(const std::string& user_id, const std::string& id);
  Task retry(const std::string& user_id, const std::string& id);

  void start_ticker(std::int64_t interval_ms);
  void stop_ticker();

private:
  App& app_;
  TaskOutcomeHooks hooks_;
  std::mutex advance_mutex_;
  std::mutex ticker_mutex_;
  std::condition_variable ticker_cv_;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace orvane
