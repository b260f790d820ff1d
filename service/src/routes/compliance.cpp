// /compliance and /publish-policies: the content gate's rules and the publish policy
// matrix, each one document replaced whole on every save (version up, audit entry).
#include "compliance/compliance_rules.h"
#include "compliance/publish_policies.h"
#include "core/app.h"
#include "core/audit.h"
#include "core/auth.h"
#include "core/db.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/compliance_demo.h"

namespace orvane {

namespace {

// The documents without their bookkeeping, as an audit entry shows what changed.
json audited(json doc) {
  // Removing the bookkeeping fields makes the audit's before and after documents differ only where
  // the rules changed.
  doc.erase("updated_at");
  doc.erase("updated_by");
  return doc;
}

Reply get_compliance(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto rules = load_compliance_rules(*conn);
  // A store that was never seeded returns JSON null rather than a 404.
  return rules ? compliance_rules_json(*rules) : json(nullptr);
}

Reply put_compliance(RequestContext& ctx) {
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // Loaded inside the transaction, so the stored version used as the base for parsing and
  // replacing is the one the write replaces.
  auto stored = load_compliance_rules(*conn);
  if (!stored) throw ApiError(409, "合规规则尚未初始化，无法保存");
  // The stored rules go to the parser as well, as the base the saved document is built from.
  ComplianceRules next = parse_compliance_save(body, *stored);
  ComplianceRules saved = replace_compliance_rules(*conn, *stored, next, user_display_name(*conn, ctx.user().user_id),
                                                   ctx.app.now_ms());
  json out = compliance_rules_json(saved);
  // The audit entry is written in the same transaction as the save, so both commit together.
  // Before is the stored document and after is the reply.
  record_audit(*conn, ctx,
               AuditEntry{"compliance:write", "compliance_rules", "v" + std::to_string(saved.version), true,
                          std::nullopt, "合规规则已保存为 v" + std::to_string(saved.version),
                          audited(compliance_rules_json(*stored)), audited(out)});
  tx.commit();
  return out;
}

Reply get_publish_policies(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  // As with the rules, a missing document reads as JSON null.
  auto doc = load_publish_policies(*conn);
  return doc ? publish_policies_json(*doc) : json(nullptr);
}

Reply put_publish_policies(RequestContext& ctx) {
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  auto stored = load_publish_policies(*conn);
  if (!stored) throw ApiError(409, "发布策略尚未初始化，无法保存");
  // Unlike the rules parser, this one also receives the connection.
  PublishPolicies next = parse_publish_policies_save(*conn, body, *stored);
  PublishPolicies saved = replace_publish_policies(*conn, *stored, next,
                                                   user_display_name(*conn, ctx.user().user_id), ctx.app.now_ms());
  json out = publish_policies_json(saved);
  // The summary adds the number of scenario rules to the new version number.
  record_audit(*conn, ctx,
               AuditEntry{"publish_policy:write", "publish_policies", "v" + std::to_string(saved.version), true,
                          std::nullopt,
                          "发布策略已保存为 v" + std::to_string(saved.version) + "，共 " +
                              std::to_string(saved.rules.size()) + " 条场景",
                          audited(publish_policies_json(*stored)), audited(out)});
  tx.commit();
  return out;
}

}  // namespace

void install_compliance_routes(App& app) {
  auto routes = app.routes();
  // Reads and writes need separate permissions, unlike the content routes.
  routes.get("/compliance", Guard::needs("compliance:read"), get_compliance);
  routes.put("/compliance", Guard::needs("compliance:write"), put_compliance);
  routes.get("/publish-policies", Guard::needs("publish_policy:read"), get_publish_policies);
  routes.put("/publish-policies", Guard::needs("publish_policy:write"), put_publish_policies);
  app.on_start(seed_compliance_demo);
}

}  // namespace orvane
