// /skills and /tools: the agent's skill index and runtime tools with their switches.
#include "core/app.h"
#include "core/auth.h"
#include "core/db.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/skills_demo.h"
#include "skills/catalog.h"

namespace orvane {

namespace {

bool enabled_field(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("enabled");
  if (it == body.end() || !it->is_boolean()) throw ApiError(400, "启停状态必须是 true 或 false");
  return it->get<bool>();
}

Reply list_skills(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return skill_index_json(*conn);
}

Reply list_tools(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return tool_list_json(*conn);
}

// The rules compare a skill against its tools (and a tool against its skills), so the
// check and the write share one write transaction: two switches racing cannot leave an
// enabled skill behind a tool that was switched off in between.
Reply patch_skill(RequestContext& ctx) {
  const bool enabled = enabled_field(ctx);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json out = switch_skill(*conn, ctx.param("name"), enabled);
  tx.commit();
  // Only a known name gets here, so the logged text is the service's own.
  ctx.app.log().info("[skills] skill " + ctx.param("name") + (enabled ? " enabled" : " disabled") + " by " +
                     ctx.user().user_id);
  return out;
}

Reply patch_tool(RequestContext& ctx) {
  const bool enabled = enabled_field(ctx);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json out = switch_tool(*conn, ctx.param("code"), enabled);
  tx.commit();
  ctx.app.log().info("[skills] tool " + ctx.param("code") + (enabled ? " enabled" : " disabled") + " by " +
                     ctx.user().user_id);
  return out;
}

}  // namespace

void install_skill_routes(App& app) {
  app.routes().get("/skills", Guard::needs("skill:read"), list_skills);
  app.routes().patch("/skills/{name}", Guard::needs("skill:write"), patch_skill);
  app.routes().get("/tools", Guard::needs("skill:read"), list_tools);
  app.routes().patch("/tools/{code}", Guard::needs("skill:write"), patch_tool);
  app.on_start(seed_skills_demo);
}

}  // namespace orvane
