// /subagents: the colleague roles the principal hands work to, their display names and
// on/off switches.
#include <algorithm>

#include "agent/roles.h"
#include "core/app.h"
#include "core/auth.h"
#include "core/db.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/colleagues_demo.h"

namespace orvane {

namespace {

// Counted in code points, so 16 Chinese characters pass.
constexpr std::size_t kMaxDisplayNameChars = 16;

Reply list_roles(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  for (const auto& role : load_subagent_roles(*conn)) items.push_back(subagent_role_json(role));
  return items;
}

Reply update_role(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& role_code = ctx.param("role_code");
  json body = json_body(ctx);
  // contains only checks that the key is present, so {"display_name": null} counts as a name
  // change and is then refused as not text.
  const bool has_name = body.contains("display_name");
  const bool has_enabled = body.contains("enabled");
  // One change per request, so the success message and the version step say what changed.
  if (has_name == has_enabled) throw ApiError(400, "请只修改显示名或启停状态中的一项");

  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // The role's existence is checked inside the transaction that updates it.
  if (!load_subagent_role(*conn, role_code)) throw ApiError(404, "岗位不存在");
  const std::int64_t now = ctx.app.now_ms();
  // updated_by stores the editor's display name, not the user id.
  const std::string editor = user_display_name(*conn, me.user_id);
  if (has_name) {
    if (!body["display_name"].is_string()) throw ApiError(400, "显示名必须是文本");
    std::string name = trim(body["display_name"].get<std::string>());
    if (name.empty()) throw ApiError(400, "显示名不能为空");
    if (code_points(name) > kMaxDisplayNameChars) throw ApiError(400, "显示名不能超过 16 个字符");
    // Each accepted change raises version by one.
    conn->run("UPDATE subagent_roles SET display_name = ?, version = version + 1, updated_at = ?, "
              "updated_by = ? WHERE role_code = ?",
              name, now, editor, role_code);
  } else {
    if (!body["enabled"].is_boolean()) throw ApiError(400, "启停状态必须是 true 或 false");
    conn->run("UPDATE subagent_roles SET enabled = ?, version = version + 1, updated_at = ?, "
              "updated_by = ? WHERE role_code = ?",
              body["enabled"].get<bool>(), now, editor, role_code);
  }
  // The row is read back before the commit, so the reply shows this request's write.
  auto updated = load_subagent_role(*conn, role_code);
  tx.commit();
  return subagent_role_json(*updated);
}

}  // namespace

void install_subagent_routes(App& app) {
  app.routes().get("/subagents/roles", Guard::needs("subagent:read"), list_roles);
  app.routes().patch("/subagents/roles/{role_code}", Guard::needs("subagent:write"), update_role);
  app.on_start(seed_colleagues_demo);
}

}  // namespace orvane
