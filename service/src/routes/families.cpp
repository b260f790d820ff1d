#include "routes/families.h"

namespace orvane {

const std::vector<RouteFamily>& route_families() {
  static const std::vector<RouteFamily> families = {
      {"auth", &install_auth_routes},
      {"notifications", &install_notification_routes},
      {"privacy", &install_privacy_routes},
      {"legal", &install_legal_routes},
      {"billing", &install_billing_routes},
      // After billing: its start hook seeds the orders and refunds behind the seeded balances.
      {"billing_records", &install_billing_record_routes},
      {"files", &install_file_routes},
      {"accounts", &install_account_routes},
      {"media", &install_media_routes},
      {"tasks", &install_task_routes},
      // After media: its start hook seeds the demo chats, which show the demo images.
      {"sessions", &install_session_routes},
      {"approvals", &install_approval_routes},
      {"subagents", &install_subagent_routes},
      // After sessions: its start hook adds a report chat to the demo chats.
      {"report_artifacts", &install_report_artifact_routes},
      {"content", &install_content_routes},
      {"publishing", &install_publishing_routes},
      // After sessions: its start hook seeds the content the strategy demo reads.
      {"strategy", &install_strategy_routes},
      // After sessions: its start hook seeds the content codes the demo leads came through.
      {"leads", &install_lead_routes},
      // After the lead pool: its start hook gives the reserved demo leads their enrolments.
      {"catch_followup", &install_catch_followup_routes},
      // After sessions: its start hook tracks events through the demo content codes.
      {"attribution", &install_attribution_routes},
      // After the account seeds: its start hook reads their orders to seed the channels' settlements.
      {"finance", &install_finance_routes},
      {"skills", &install_skill_routes},
      // After the demo accounts: its start hook adds plans beside the seeded ones.
      {"pricing", &install_pricing_routes},
      // After subagents: a persona prompt belongs to each colleague role.
      {"prompts", &install_prompt_routes},
      // After the demo accounts: its start hook makes the administrator the owner.
      {"users", &install_user_routes},
      {"models", &install_model_routes},
      // After the demo accounts: its start hook seeds the audit history over their names.
      {"audit", &install_audit_routes},
      // After the demo accounts: its start hook adds channels and third parties to their registry.
      {"platforms", &install_platform_routes},
      {"industry", &install_industry_routes},
      // After the demo accounts: the seeded rules name the administrator as their editor.
      {"compliance", &install_compliance_routes},
  };
  return families;
}

}  // namespace orvane
