#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/db.h"
#include "core/log.h"
#include "core/router.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {

using json = nlohmann::json;

class TaskRunner;

struct SmsPolicy {
  std::int64_t resend_interval_ms = 60 * kSecondMs;  // one code per phone and purpose
  std::int64_t code_ttl_ms = 5 * kMinuteMs;
  int max_attempts = 5;        // wrong guesses before a code is burnt
  int daily_limit = 10;        // codes per phone per 24 h
};

struct ServiceConfig {
  std::string host = "127.0.0.1";
  int port = 8790;  // 0 picks a free port
  int object_store_port = 8791;  // the upload store's own origin; 0 picks a free port
  std::string data_dir;
  std::vector<std::string> extra_origins;
  bool echo_stdout = true;
  std::shared_ptr<Clock> clock;  // defaults to the system clock
  std::size_t max_json_body = 1u << 20;
  std::size_t max_request_body = 6u << 20;  // avatars up to 5 MB plus multipart framing
  std::size_t max_avatar_bytes = 5u << 20;
  std::int64_t token_ttl_ms = 30 * kDayMs;
  std::int64_t deletion_cooling_off_ms = 7 * kDayMs;
  std::int64_t export_retention_ms = 7 * kDayMs;
  std::int64_t maintenance_interval_ms = 30 * kSecondMs;
  // Real time between the task runner's passes; reads bring tasks up to date themselves.
  std::int64_t task_tick_ms = 250;
  SmsPolicy sms;
  // Media uploads: files above the threshold go up in parts of upload_part_size.
  std::int64_t max_upload_bytes = std::int64_t{2} << 30;
  std::int64_t upload_multipart_threshold = std::int64_t{8} << 20;
  std::int64_t upload_part_size = std::int64_t{8} << 20;
  // A large file gets parts of a multiple of upload_part_size so it needs at most this
  // many: each part costs the page a few round trips, whatever its size.
  std::int64_t upload_max_parts = 16;
  std::int64_t upload_url_ttl_ms = kHourMs;
  // The scripted chat agent: real milliseconds between text deltas (-1: a realistic
  // 15-40 ms each; 0: no pacing), and extra scripted replies checked before the
  // built-in ones (already validated, see agent/scripts.h).
  int agent_pace_ms = -1;
  json agent_scripts = json::array();
  // Content rows an attribution export may hold; a larger window fails the export task.
  std::int64_t attribution_export_max_rows = 5000;
};

// The page's origins every instance answers CORS for.
const std::vector<std::string>& builtin_origins();

constexpr const char* kApiPrefix = "/api/v1";

// One running service: data folder, database, log, routes, HTTP listener and
// a background job thread.
class ObjectStore;

class App {
public:
  explicit App(ServiceConfig config);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Prepares the data folder and database, binds and starts serving. Returns the port.
  int start();
  // The data folder, database and start hooks, without listening (start() does this first).
  void prepare();
  // Answers one request exactly as the listener does, without a connection.
  void handle(const httplib::Request& req, httplib::Response& res);
  void stop();
  // True once stop() has begun: long-running answers (reply streams) end early.
  bool is_stopping() const;
  // Blocks until stop() (or a signal handler calling stop()).
  void wait();

  int port() const;
  int object_store_port() const;
  ObjectStore& object_store();
  const ServiceConfig& config() const { return config_; }
  const Clock& clock() const { return *config_.clock; }
  std::int64_t now_ms() const { return config_.clock->now_ms(); }
  Logger& log();
  Database& db();
  Router& router() { return router_; }
  Routes routes() { return Routes(router_, kApiPrefix); }
  std::string files_dir() const { return config_.data_dir + "/files"; }
  bool origin_allowed(const std::string& origin) const;
  // Every long job runs through it (core/task_runner.h).
  TaskRunner& tasks() { return *tasks_; }

  // Work that must not hold a request open (exports). Runs in order on one thread.
  void submit_job(std::function<void()> job);
  // Waits until every submitted job has run (tests).
  void drain_jobs();

  // Hooks a path family registers: after the database is ready, and periodically.
  void on_start(std::function<void(App&)> hook) { start_hooks_.push_back(std::move(hook)); }
  void on_maintenance(std::function<void(App&)> hook) {
    maintenance_hooks_.push_back(std::move(hook));
  }
  void run_maintenance();

  struct Impl;  // the HTTP listener and threads, kept out of this header

private:
  ServiceConfig config_;
  Router router_;
  std::vector<std::function<void(App&)>> start_hooks_;
  std::vector<std::function<void(App&)>> maintenance_hooks_;
  std::unique_ptr<TaskRunner> tasks_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
