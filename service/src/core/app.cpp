/*
 * Runs the local service: App owns the configuration, router, hooks and task runner, and its Impl
 * holds the listener, object store, database, logger and threads. prepare() readies the data
 * folder, database and seed data. start() then binds the listener, sends every method and path
 * through dispatch(), and starts a job thread and a maintenance thread. dispatch() builds a
 * RequestContext, applies CORS, authentication and the route's guard, calls the handler and writes
 * its Reply as an envelope, a raw body or a chunked stream. stop() sets the shared stopping flag,
 * wakes every waiter and joins the threads.
 */
#include "core/app.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/audit.h"
#include "core/auth.h"
#include "core/migrations.h"
#include "core/object_store.h"
#include "core/permissions.h"
#include "core/task_runner.h"
#include "routes/families.h"
#include "seed/demo_data.h"

namespace orvane {

// Built once on first call and shared by every App; origin_allowed() checks these before the
// configured extra origins.
const std::vector<std::string>& builtin_origins() {
  static const std::vector<std::string> origins = {
      "orvane://app", "http://localhost:5173", "http://127.0.0.1:5173"};
  return origins;
}

struct App::Impl {
  std::unique_ptr<Logger> logger;
  std::unique_ptr<ObjectStore> object_store;
  std::unique_ptr<Database> database;
  httplib::Server server;
  std::thread server_thread;
  int port = 0;
  bool started = false;

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;

  std::mutex jobs_mutex;
  std::condition_variable jobs_cv;
  std::deque<std::function<void()>> jobs;
  // True while the job thread runs a popped job outside the lock, so drain_jobs() does not return
  // while that job is still in progress.
  bool job_running = false;
  std::thread jobs_thread;

  std::thread maintenance_thread;
  // Serialises run_maintenance(), which both start() and the maintenance thread call.
  std::mutex maintenance_mutex;
};

namespace {

// Sent on an allowed preflight whatever the path supports; the Allow header carries the path's
// real methods.
const char* kPreflightMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const char* kPreflightHeaders = "authorization, content-type, accept";

// Uses the raw target when present and cuts off query and fragment, so "/api/v1/items?page=2#top"
// routes as "/api/v1/items".
std::string raw_path_of(const httplib::Request& req) {
  std::string target = req.target.empty() ? req.path : req.target;
  auto q = target.find('?');
  if (q != std::string::npos) target.resize(q);
  auto h = target.find('#');
  if (h != std::string::npos) target.resize(h);
  return target;
}

// Vary: Origin goes on every answer because the allow-origin header depends on it; the origin is
// echoed only when allowed, and ETag is exposed to the page's script.
void apply_cors(App& app, const httplib::Request& req, httplib::Response& res) {
  res.set_header("Vary", "Origin");
  std::string origin = req.get_header_value("Origin");
  if (!origin.empty() && app.origin_allowed(origin)) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Expose-Headers", "ETag");
  }
}

void write_envelope(httplib::Response& res, int status, int code, const std::string& message,
                    const json& data) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(envelope_text(code, message, data), "application/json; charset=utf-8");
}

// An ApiError without a message gets the standard text for its status.
void write_error(httplib::Response& res, const ApiError& e) {
  write_envelope(res, e.status, e.code, e.message.empty() ? status_text(e.status) : e.message,
                 e.data);
}

void dispatch(App& app, const httplib::Request& req, httplib::Response& res) {
  const auto started = std::chrono::steady_clock::now();
  const std::string raw_path = raw_path_of(req);
  apply_cors(app, req, res);
  // HEAD is routed and handled as GET; the log line still shows the method as sent.
  std::string method = req.method == "HEAD" ? "GET" : req.method;
  try {
    Router::Match match;
    // A preflight is matched as GET so the router still reports the path's methods; for OPTIONS
    // only BadPath and NotFound are errors, not MethodNotAllowed.
    auto outcome = app.router().match(method == "OPTIONS" ? "GET" : method, raw_path, match);
    if (outcome == Router::Outcome::BadPath) throw ApiError(400, "请求路径格式不正确");
    if (outcome == Router::Outcome::NotFound) throw ApiError(404, "接口不存在");

    if (method == "OPTIONS") {
      // Preflight: answered for any method the path takes; CORS headers only for our origins.
      std::string origin = req.get_header_value("Origin");
      if (!origin.empty() && app.origin_allowed(origin)) {
        res.set_header("Access-Control-Allow-Methods", kPreflightMethods);
        res.set_header("Access-Control-Allow-Headers", kPreflightHeaders);
        res.set_header("Access-Control-Max-Age", "600");
      }
      std::string allow;
      for (const auto& m : match.allowed_methods) allow += (allow.empty() ? "" : ", ") + m;
      // For a path taking GET and POST this gives "GET, POST, OPTIONS".
      res.set_header("Allow", allow + ", OPTIONS");
      res.status = 204;
    } else {
      if (outcome == Router::Outcome::MethodNotAllowed) {
        std::string allow;
        for (const auto& m : match.allowed_methods) allow += (allow.empty() ? "" : ", ") + m;
        // Set before the throw and kept, since write_error only sets status, caching and body.
        res.set_header("Allow", allow);
        throw ApiError(405, "不支持该请求方法");
      }

      RequestContext ctx{app, method, raw_path, match.params, {}, {}, {}, {}, std::nullopt, req.remote_addr};
      for (const auto& [k, v] : req.params) ctx.query.emplace(k, v);
      // Names are lowercased so lookups such as ctx.header("authorization") match whatever case
      // the client sent.
      for (const auto& [k, v] : req.headers) {
        std::string name = k;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        ctx.headers.emplace(name, v);
      }
      if (req.is_multipart_form_data()) {
        for (const auto& [field, f] : req.files) {
          ctx.files.push_back(UploadedFile{f.name, f.filename, f.content_type, f.content});
        }
      }
      const Route& route = *match.route;
      // Only non-multipart bodies are checked and copied; a route max_body of 0 means the JSON
      // limit (1 MiB by default), and multipart uploads are bounded only by the listener cap set
      // in start().
      if (!req.is_multipart_form_data()) {
        std::size_t limit = route.max_body ? route.max_body : app.config().max_json_body;
        if (req.body.size() > limit) throw ApiError(413, "请求体过大");
        ctx.body = req.body;
      }

      // On a public route a bad or expired token is ignored and the caller is served as anonymous,
      // while a valid one still sets the principal.
      if (route.guard.kind == Guard::Kind::Public) {
        try {
          ctx.principal = authenticate(app, ctx);
        } catch (const ApiError&) {
          // A stale token does not lock anyone out of a public page.
        }
      } else {
        // Here a missing token gives 401 below, and an invalid one throws 401 from authenticate().
        ctx.principal = authenticate(app, ctx);
        if (!ctx.principal) throw ApiError(401, "请先登录后使用该功能");
        if (route.guard.kind == Guard::Kind::Permission && !ctx.principal->has(route.guard.permission)) {
          // A refused change is a deny decision worth keeping; refused reads are not.
          if (method != "GET") {
            // The caller gets the 403 whether or not the entry could be written.
            try {
              auto conn = app.db().acquire();
              // The permission code is the action and "METHOD path" the target id, recorded as
              // denied with permission_denied.
              record_audit(*conn, ctx,
                           AuditEntry{route.guard.permission, "api", method + " " + raw_path, false,
                                      std::string("permission_denied"), std::nullopt, std::nullopt,
                                      std::nullopt});
            } catch (const std::exception& e) {
              app.log().error(std::string("审计留痕写入失败: ") + e.what());
            }
          }
          // Throws the 403 here, since the same check has just failed.
          require_permission(ctx, route.guard.permission);
        }
      }

      Reply reply = route.handler(ctx);
      // Copied first so they apply to streamed, raw and envelope answers alike.
      for (const auto& [k, v] : reply.headers) res.set_header(k, v);
      if (reply.stream) {
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        // The provider runs once and writes the whole body itself, pacing as it goes; a
        // pause between writes is not a write, so the write timeout only cuts a client
        // that stops reading. It holds this worker thread for the length of the body,
        // which is why the pool is sized for several open streams.
        res.set_chunked_content_provider(
            reply.content_type, [&app, body = std::move(reply.stream)](std::size_t, httplib::DataSink& sink) {
              // Set once a write fails; afterwards every write returns false and the continue
              // check reports false.
              bool failed = false;
              StreamWriter out{[&](std::string_view bytes) {
                                 if (failed) return false;
                                 if (!sink.is_writable() || !sink.write(bytes.data(), bytes.size())) {
                                   failed = true;
                                 }
                                 return !failed;
                               },
                               [&] { return !failed && !app.is_stopping() && sink.is_writable(); }};
              try {
                body(out);
              } catch (const std::exception& e) {
                app.log().error(std::string("流式应答失败: ") + e.what());
                // Returning false ends the response without sink.done(), so the client never sees
                // a completed body.
                return false;
              }
              if (failed) return false;
              sink.done();
              return true;
            });
      } else if (reply.raw) {
        // A raw reply sends the handler's body and type unchanged, with no envelope and no
        // no-store header from here.
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
      } else {
        // Code 0 in the envelope marks success; errors carry their own code.
        write_envelope(res, reply.status, 0, reply.message, reply.data);
      }
    }
  } catch (const ApiError& e) {
    write_error(res, e);
  } catch (const std::exception& e) {
    // The client sees only a generic 500; the detail goes to the log.
    app.log().error("处理请求失败 " + method + " " + raw_path + ": " + e.what());
    write_envelope(res, 500, 500, status_text(500), nullptr);
  } catch (...) {
    app.log().error("处理请求失败 " + method + " " + raw_path);
    write_envelope(res, 500, 500, status_text(500), nullptr);
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started)
                .count();
  // The path only: queries and bodies may carry personal data.
  std::string logged_path = raw_path.size() > 200 ? raw_path.substr(0, 200) + "…" : raw_path;
  // One line per request with status and elapsed milliseconds; a path over 200 bytes is cut to its
  // first 200 plus an ellipsis.
  app.log().info(req.method + " " + logged_path + " " + std::to_string(res.status) + " " +
                 std::to_string(ms) + "ms");
}

}  // namespace

// The object store and routes exist from construction, before prepare(), so route families can
// register routes and hooks; a null clock becomes the system clock.
App::App(ServiceConfig config)
    : config_(std::move(config)), tasks_(std::make_unique<TaskRunner>(*this)), impl_(std::make_unique<Impl>()) {
  if (!config_.clock) config_.clock = std::make_shared<SystemClock>();
  impl_->object_store = std::make_unique<ObjectStore>(*this);
  for (const auto& family : route_families()) family.install(*this);
}

// stop() returns at once for an instance that never started.
App::~App() { stop(); }

Logger& App::log() { return *impl_->logger; }
Database& App::db() { return *impl_->database; }
int App::port() const { return impl_->port; }
int App::object_store_port() const { return impl_->object_store->port(); }
ObjectStore& App::object_store() { return *impl_->object_store; }

bool App::origin_allowed(const std::string& origin) const {
  const auto& builtin = builtin_origins();
  return std::find(builtin.begin(), builtin.end(), origin) != builtin.end() ||
         std::find(config_.extra_origins.begin(), config_.extra_origins.end(), origin) !=
             config_.extra_origins.end();
}

void App::handle(const httplib::Request& req, httplib::Response& res) { dispatch(*this, req, res); }

// Locked because stream providers on listener threads read the flag while stop() sets it.
bool App::is_stopping() const {
  std::lock_guard<std::mutex> lock(impl_->stop_mutex);
  return impl_->stopping;
}

// Returns at once once the database exists, so start() after an earlier prepare() does not redo
// it. Start hooks run last, after migration, catalog sync and seeding.
void App::prepare() {
  namespace fs = std::filesystem;
  if (impl_->database) return;
  if (config_.data_dir.empty()) throw std::runtime_error("未设置数据目录");
  // A folder we create holds tokens' hashes and SMS logs: keep it private. An existing
  // folder chosen by the user keeps its permissions.
  if (!fs::exists(config_.data_dir)) {
    fs::create_directories(config_.data_dir);
    fs::permissions(config_.data_dir, fs::perms::owner_all, fs::perm_options::replace);
  }
  fs::create_directories(files_dir());
  impl_->object_store->prepare();

  impl_->logger = std::make_unique<Logger>(*config_.clock, config_.data_dir + "/service.log",
                                           config_.echo_stdout);
  impl_->database = std::make_unique<Database>(config_.data_dir + "/orvane.sqlite3");
  {
    auto conn = impl_->database->acquire();
    apply_migrations(*conn, schema_migrations());
    sync_permission_catalog(*conn, now_ms());
    // The seed and its marker commit together, so a start interrupted while seeding
    // seeds again next time, and a database whose users were all deleted stays empty.
    if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0 &&
        conn->scalar("SELECT COUNT(*) FROM users") == 0) {
      seed_demo_data(*conn, now_ms());
      log().info("已写入演示数据");
    }
  }
  for (auto& hook : start_hooks_) hook(*this);
}

// A second call returns the bound port without rebinding.
int App::start() {
  if (impl_->started) return impl_->port;
  prepare();

  auto& server = impl_->server;
  // Browsers keep several connections open per origin and reply streams hold one for
  // their whole turn, so the pool is wider than the default.
  server.new_task_queue = [] { return new httplib::ThreadPool(24); };
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a
  // second instance share the port silently instead of failing to start.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof(yes));
  });
  // A route allowed a larger body (an edited picture sent inline) raises the cap the
  // listener reads up to; every other route still refuses above its own limit.
  std::size_t payload_max = config_.max_request_body;
  // With the 6 MiB default and one route allowing 12 MiB, the listener reads up to 12 MiB while
  // dispatch() still enforces each route's own limit.
  for (const auto& route : router_.routes()) payload_max = std::max(payload_max, route.max_body);
  server.set_payload_max_length(payload_max);
  server.set_read_timeout(30, 0);
  server.set_write_timeout(30, 0);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(*this, req, res);
  };
  // One catch-all per method: routing, 404 and 405 are ours, so every answer is an envelope.
  const std::string any = "/[^\\n]*|[\\s\\S]*";
  // The pattern matches any path, so the library never answers 404 or 405 on its own.
  server.Get(any, handler);
  server.Post(any, handler);
  server.Put(any, handler);
  server.Patch(any, handler);
  server.Delete(any, handler);
  server.Options(any, handler);
  // When dispatch() already wrote a body it is sent unchanged; otherwise the library's own error
  // gets an envelope, with any status below 400 raised to 500.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    apply_cors(*this, req, res);
    int status = res.status < 400 ? 500 : res.status;
    write_envelope(res, status, status, status_text(status), nullptr);
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        log().error("未处理的异常 " + req.method);
        apply_cors(*this, req, res);
        write_envelope(res, 500, 500, status_text(500), nullptr);
      });

  int port = config_.port;
  // Port 0 asks the system for a free port, whose number is returned and logged; a taken fixed
  // port fails start().
  if (port == 0) {
    port = server.bind_to_any_port(config_.host);
    if (port <= 0) throw std::runtime_error("无法在 " + config_.host + " 上监听");
  } else if (!server.bind_to_port(config_.host, port)) {
    throw std::runtime_error("无法监听 " + config_.host + ":" + std::to_string(port) +
                             "（端口可能已被占用）");
  }
  impl_->port = port;
  int store_port = impl_->object_store->start();
  // Set before the threads start, since the job and maintenance threads read stopping.
  impl_->started = true;
  impl_->stopping = false;
  impl_->server_thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() only interrupts a server that is already accepting; return once it is, so a
  // quick start-stop never leaves the listener blocked in accept().
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Runs jobs one at a time in submission order; it exits only when stopping and the queue is
  // empty, so jobs queued before stop() still run.
  impl_->jobs_thread = std::thread([this] {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(impl_->jobs_mutex);
        impl_->jobs_cv.wait(lock, [this] { return impl_->stopping || !impl_->jobs.empty(); });
        if (impl_->jobs.empty()) return;
        job = std::move(impl_->jobs.front());
        impl_->jobs.pop_front();
        impl_->job_running = true;
      }
      try {
        // A throwing job is logged and the loop goes on to the next job.
        job();
      } catch (const std::exception& e) {
        log().error(std::string("后台任务失败: ") + e.what());
      } catch (...) {
        log().error("后台任务失败");
      }
      {
        std::lock_guard<std::mutex> lock(impl_->jobs_mutex);
        impl_->job_running = false;
      }
      // Wakes drain_jobs() waiters, which share jobs_cv with this thread.
      impl_->jobs_cv.notify_all();
    }
  });
  // Runs the hooks every maintenance_interval_ms until stop(); stop_cv wakes the wait early on
  // stop.
  impl_->maintenance_thread = std::thread([this] {
    std::unique_lock<std::mutex> lock(impl_->stop_mutex);
    while (!impl_->stopping) {
      impl_->stop_cv.wait_for(lock, std::chrono::milliseconds(config_.maintenance_interval_ms));
      if (impl_->stopping) break;
      // Unlocked during the pass so stop() and is_stopping() are not held up by slow hooks.
      lock.unlock();
      run_maintenance();
      lock.lock();
    }
  });
  // A first pass runs synchronously, so start() returns only after it.
  run_maintenance();
  tasks_->start_ticker(config_.task_tick_ms);
  log().raw("listening on http://" + config_.host + ":" + std::to_string(port));
  log().raw("object store listening on http://" + config_.host + ":" + std::to_string(store_port));
  return port;
}

void App::stop() {
  // The stopping flag, checked under stop_mutex, makes a repeated or concurrent call return.
  if (!impl_ || !impl_->started) return;
  {
    std::lock_guard<std::mutex> lock(impl_->stop_mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
  }
  {
    // Taking and releasing jobs_mutex after setting stopping ensures the job thread is either
    // blocked in wait or will re-check the flag, so the notify below is not lost.
    std::lock_guard<std::mutex> lock(impl_->jobs_mutex);
  }
  impl_->stop_cv.notify_all();
  impl_->jobs_cv.notify_all();
  impl_->server.stop();
  tasks_->stop_ticker();
  if (impl_->server_thread.joinable()) impl_->server_thread.join();
  impl_->object_store->stop();
  // Waits for every queued job, since the thread exits only on an empty queue.
  if (impl_->jobs_thread.joinable()) impl_->jobs_thread.join();
  if (impl_->maintenance_thread.joinable()) impl_->maintenance_thread.join();
  impl_->started = false;
}

// Returns at once if stop() has already begun.
void App::wait() {
  std::unique_lock<std::mutex> lock(impl_->stop_mutex);
  impl_->stop_cv.wait(lock, [this] { return impl_->stopping; });
}

// notify_all because the worker and drain_jobs() waiters share jobs_cv.
void App::submit_job(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(impl_->jobs_mutex);
    impl_->jobs.push_back(std::move(job));
  }
  impl_->jobs_cv.notify_all();
}

// Returns once the queue is empty and no popped job is still running; jobs submitted meanwhile are
// waited for too.
void App::drain_jobs() {
  std::unique_lock<std::mutex> lock(impl_->jobs_mutex);
  impl_->jobs_cv.wait(lock, [this] { return impl_->jobs.empty() && !impl_->job_running; });
}

// Hooks run in registration order; one that throws a std::exception is logged and the rest still
// run.
void App::run_maintenance() {
  std::lock_guard<std::mutex> lock(impl_->maintenance_mutex);
  for (auto& hook : maintenance_hooks_) {
    try {
      hook(*this);
    } catch (const std::exception& e) {
      log().error(std::string("定期维护失败: ") + e.what());
    }
  }
}

}  // namespace orvane
