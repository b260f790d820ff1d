// /sessions: the user's chat conversations (listing only, for now).
#include "core/app.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "routes/families.h"

namespace orvane {

namespace {

Reply list_sessions(RequestContext& ctx) {
  const Principal& me = ctx.user();
  Paging paging = parse_paging(ctx);
  auto conn = ctx.app.db().acquire();
  std::int64_t total = conn->scalar("SELECT COUNT(*) FROM chat_sessions WHERE user_id = ?", me.user_id);
  auto st = conn->query(
      "SELECT id, title, created_at, updated_at FROM chat_sessions WHERE user_id = ? "
      "ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?",
      me.user_id, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) {
    items.push_back(json{{"id", st.text(0)},
                         {"title", st.text(1)},
                         {"created_at", iso_utc(st.int64(2))},
                         {"updated_at", iso_utc(st.int64(3))}});
  }
  return paged(std::move(items), total);
}

}  // namespace

void install_session_routes(App& app) {
  app.routes().get("/sessions", Guard::user(), list_sessions);
}

}  // namespace orvane
