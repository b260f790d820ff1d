#pragma once

#include <vector>

namespace orvane {

class App;

// A path family installs its routes (and any start or maintenance hooks) on an App.
// Adding a family: write routes/<name>.cpp with an install function and list it here.
struct RouteFamily {
  const char* name;
  void (*install)(App& app);
};

const std::vector<RouteFamily>& route_families();

void install_auth_routes(App& app);
void install_notification_routes(App& app);
void install_privacy_routes(App& app);
void install_legal_routes(App& app);
void install_billing_routes(App& app);
void install_billing_record_routes(App& app);
void install_session_routes(App& app);
void install_file_routes(App& app);
void install_account_routes(App& app);
void install_media_routes(App& app);
void install_task_routes(App& app);
void install_approval_routes(App& app);
void install_subagent_routes(App& app);
void install_report_artifact_routes(App& app);
void install_content_routes(App& app);
void install_publishing_routes(App& app);
void install_strategy_routes(App& app);
void install_lead_routes(App& app);
void install_catch_followup_routes(App& app);
void install_attribution_routes(App& app);
void install_finance_routes(App& app);
void install_skill_routes(App& app);
void install_pricing_routes(App& app);
void install_prompt_routes(App& app);
void install_user_routes(App& app);
void install_model_routes(App& app);
void install_audit_routes(App& app);
void install_platform_routes(App& app);
void install_industry_routes(App& app);
void install_compliance_routes(App& app);

}  // namespace orvane
