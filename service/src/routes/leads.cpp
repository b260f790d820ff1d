// /leads and /catch: the lead pool, its summary and the capture assets that fill it,
// plus the public landing pages and scan addresses strangers reach without a token.
#include <string>

#include "core/app.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/validation.h"
#include "leads/leads.h"
#include "routes/families.h"
#include "seed/leads_demo.h"

namespace orvane {

namespace {

const char* kRead = "catch:read";

std::optional<std::string> non_empty_query(const RequestContext& ctx, const std::string& name) {
  auto v = ctx.query_value(name);
  if (!v) return std::nullopt;
  std::string t = trim(*v);
  if (t.empty()) return std::nullopt;
  return t;
}

Reply list(RequestContext& ctx) {
  Paging paging = parse_paging(ctx);
  LeadFilter filter;
  filter.status = non_empty_query(ctx, "status");
  if (filter.status && !is_lead_status(*filter.status)) throw ApiError(400, "线索状态只能是新线索、跟进中、已转化或已流失");
  filter.keyword = non_empty_query(ctx, "keyword");
  filter.channel = non_empty_query(ctx, "channel");
  auto conn = ctx.app.db().acquire();
  return list_leads(*conn, ctx.user().user_id, filter, paging);
}

Reply detail(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto lead = lead_detail(*conn, ctx.user().user_id, ctx.param("id"));
  if (!lead) throw ApiError(404, "线索不存在");
  return *lead;
}

Reply change(RequestContext& ctx) {
  json body = json_body(ctx);
  LeadChange c;
  if (auto it = body.find("status"); it != body.end()) {
    if (!it->is_string()) throw ApiError(400, "线索状态只能是新线索、跟进中、已转化或已流失");
    c.status = it->get<std::string>();
  }
  if (auto it = body.find("assigned_to"); it != body.end()) {
    if (it->is_null()) {
      c.assigned_to = "";
    } else if (it->is_string()) {
      c.assigned_to = it->get<std::string>();
    } else {
      throw ApiError(400, "负责人须为文本");
    }
  }
  if (auto it = body.find("unsubscribed"); it != body.end()) {
    if (!it->is_boolean()) throw ApiError(400, "退订标记须为 true 或 false");
    c.unsubscribed = it->get<bool>();
  }
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  update_lead(*conn, me, ctx.param("id"), c, ctx.app.now_ms());
  tx.commit();
  return *lead_detail(*conn, me, ctx.param("id"));
}

Reply summary(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return catch_summary(*conn, ctx.user().user_id);
}

}  // namespace

void install_lead_routes(App& app) {
  Routes r = app.routes();
  // The role table has only the read permission for this page: changing a lead or an
  // asset is part of working the pool, so the same code guards the writes.
  const Guard read = Guard::needs(kRead);
  r.get("/leads", read, list);
  r.get("/leads/{id}", read, detail);
  r.patch("/leads/{id}", read, change);
  r.get("/catch/summary", read, summary);
  app.on_start(seed_leads_demo);
}

}  // namespace orvane
