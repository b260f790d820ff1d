// /tasks: the signed-in user's long jobs, as the task runner moves them along.
#include <algorithm>

#include "core/app.h"
#include "core/audit.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/task_runner.h"
#include "routes/families.h"

namespace orvane {

namespace {

// A filter left out (or empty) does not filter; an unknown value is a mistake of the caller.
std::string filter_value(const RequestContext& ctx, const std::string& name, const std::vector<std::string>& known,
                         const char* refusal) {
  auto v = ctx.query_value(name);
  if (!v || v->empty()) return "";
  if (std::find(known.begin(), known.end(), *v) == known.end()) throw ApiError(400, refusal);
  return *v;
}

Reply list_tasks(RequestContext& ctx) {
  const Principal& me = ctx.user();
  std::string status = filter_value(ctx, "status", task_statuses(), "不支持的任务状态");
  std::string type = filter_value(ctx, "task_type", task_types(), "不支持的任务类型");
  Paging paging = parse_paging(ctx);
  ctx.app.tasks().advance();

  auto conn = ctx.app.db().acquire();
  const char* where = " WHERE user_id = ? AND (? = '' OR status = ?) AND (? = '' OR task_type = ?)";
  std::int64_t total =
      conn->scalar(std::string("SELECT COUNT(*) FROM tasks") + where, me.user_id, status, status, type, type);
  auto st = conn->query(std::string("SELECT id FROM tasks") + where + " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                        me.user_id, status, status, type, type, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) {
    if (auto t = load_task(*conn, st.text(0))) items.push_back(t->to_json());
  }
  return paged(std::move(items), total);
}

Reply get_task(RequestContext& ctx) {
  return ctx.app.tasks().get(ctx.user().user_id, ctx.param("id")).to_json();
}

Reply retry(RequestContext& ctx) {
  Task task = ctx.app.tasks().retry(ctx.user().user_id, ctx.param("id"));
  // The runner commits the retry on its own connection; the trail follows once it stands.
  auto conn = ctx.app.db().acquire();
  record_audit(*conn, ctx,
               AuditEntry{"task:retry", "task", task.id, true, std::nullopt, std::string("requeued"),
                          json{{"attempt", task.attempt - 1}}, json{{"status", task.status}, {"attempt", task.attempt}}});
  return task.to_json();
}

Reply cancel(RequestContext& ctx) {
  return ctx.app.tasks().cancel(ctx.user().user_id, ctx.param("id")).to_json();
}

}  // namespace

void install_task_routes(App& app) {
  Routes r = app.routes();
  // There is no separate write code: whoever may see their tasks may also retry or cancel them.
  r.get("/tasks", Guard::needs("task:read"), list_tasks);
  r.get("/tasks/{id}", Guard::needs("task:read"), get_task);
  r.post("/tasks/{id}/retry", Guard::needs("task:read"), retry);
  r.post("/tasks/{id}/cancel", Guard::needs("task:read"), cancel);
}

}  // namespace orvane
