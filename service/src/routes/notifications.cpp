// /notifications: the signed-in user's messages and their read state.
#include "core/app.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "routes/families.h"

namespace orvane {

namespace {

// This column order fixes the indexes notification_json reads, from 0 (id) to 6 (created_at).
// Reordering one without the other mislabels fields.
constexpr const char* kColumns = "id, title, body, category, read_at, link, created_at";

// read_at and link may be NULL and become JSON null. Stored millisecond times are rendered through
// iso_utc.
json notification_json(const Statement& st) {
  return json{{"id", st.text(0)},
              {"title", st.text(1)},
              {"body", st.text(2)},
              {"category", st.text(3)},
              {"read_at", st.is_null(4) ? json(nullptr) : json(iso_utc(st.int64(4)))},
              {"link", st.is_null(5) ? json(nullptr) : json(st.text(5))},
              {"created_at", iso_utc(st.int64(6))}};
}

Reply list_notifications(RequestContext& ctx) {
  const Principal& me = ctx.user();
  bool unread_only = parse_bool_query(ctx, "unread_only", false);
  Paging paging = parse_paging(ctx);
  // Binding unread_only as 0 makes "? = 0" true, which lists all the user's notifications; as 1,
  // only unread ones pass. The count uses the same filter, so the total matches the pages.
  auto conn = ctx.app.db().acquire();
  std::int64_t total = conn->scalar(
      "SELECT COUNT(*) FROM notifications WHERE user_id = ? AND (? = 0 OR read_at IS NULL)",
      me.user_id, unread_only);
  // id DESC breaks ties between equal created_at values, so rows keep a fixed order across pages.
  auto st = conn->query(std::string("SELECT ") + kColumns +
                            " FROM notifications WHERE user_id = ? AND (? = 0 OR read_at IS NULL) "
                            "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                        me.user_id, unread_only, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) items.push_back(notification_json(st));
  return paged(std::move(items), total);
}

Reply unread_count(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  return json{{"unread_count",
               conn->scalar("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL",
                            me.user_id)}};
}

Reply mark_read(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("id");
  // The update and the select are both scoped to the caller's user_id. Another user's id changes
  // nothing and ends in 404.
  auto conn = ctx.app.db().acquire();
  // Already read keeps its first read time.
  conn->run("UPDATE notifications SET read_at = ? WHERE id = ? AND user_id = ? AND read_at IS NULL",
            ctx.app.now_ms(), id, me.user_id);
  auto st = conn->query(std::string("SELECT ") + kColumns +
                            " FROM notifications WHERE id = ? AND user_id = ?",
                        id, me.user_id);
  if (!st.step()) throw ApiError(404, "通知不存在");
  return notification_json(st);
}

Reply mark_all_read(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  // Returns how many rows changed. Notifications already read keep their time and are not counted.
  int changed = conn->run(
      "UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL",
      ctx.app.now_ms(), me.user_id);
  return json{{"updated", changed}};
}

}  // namespace

void install_notification_routes(App& app) {
  Routes r = app.routes();
  r.get("/notifications", Guard::user(), list_notifications);
  r.get("/notifications/unread-count", Guard::user(), unread_count);
  r.post("/notifications/read-all", Guard::user(), mark_all_read);
  r.post("/notifications/{id}/read", Guard::user(), mark_read);
}

}  // namespace orvane
