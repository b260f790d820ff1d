/*
 * Writes the data folder's first compliance rules and publish-policy matrix in one transaction.
 * Both records are stamped as edited by the demo administrator when that account exists. The rules
 * are built as a ComplianceRules value for insert_initial_compliance_rules. row fills the
 * PublishPolicyRule entries of the PublishPolicies value passed to
 * insert_initial_publish_policies.
 */
#include "seed/compliance_demo.h"

#include "compliance/compliance_rules.h"
#include "compliance/publish_policies.h"
#include "core/app.h"
#include "core/auth.h"
#include "core/db.h"
#include "core/time_util.h"

namespace orvane {

namespace {

// Copies each argument into the same-named PublishPolicyRule field. Argument order matters, since
// all five text fields are plain const char* and a swap would still compile.
PublishPolicyRule row(const char* id, const char* platform, const char* type, const char* channel, const char* risk,
                      const char* policy, bool enabled, std::int64_t version) {
  PublishPolicyRule r;
  r.id = id;
  r.platform_code = platform;
  r.content_type = type;
  r.channel = channel;
  r.account_risk = risk;
  r.policy = policy;
  r.enabled = enabled;
  r.version = version;
  return r;
}

}  // namespace

void seed_compliance_demo(App& app) {
  auto conn = app.db().acquire();
  Transaction tx(*conn);
  const std::int64_t now = app.now_ms();
  // Fallback editor name, used when no user has the administrator's demo phone number. Otherwise
  // the administrator's display name goes on both records.
  std::string editor = "系统初始化";
  auto admin = conn->query("SELECT id FROM users WHERE phone = '13800000001'");
  if (admin.step()) editor = user_display_name(*conn, admin.text(0));

  ComplianceRules rules;
  rules.version = 7;
  rules.enabled = true;
  rules.updated_at = now - 3 * kDayMs;
  rules.updated_by = editor;
  rules.ad_law_patterns = {"最", "第一", "国家级", "顶级", "全网(最低|第一)", "100%有效", "(永久|根治|治愈)",
                           "无副作用"};
  rules.allowed_media_sources = {"self", "licensed", "generated", "ugc"};
  rules.ai_label_required_types = {"image_text", "video"};
  rules.ai_label_terms = {"本内容由 AI 辅助生成", "AI 生成"};
  // Only the demo's one video is a medical-beauty item, which asks for an approval anyway.
  rules.manual_content_types = {"video"};
  rules.manual_industries = {"medical_beauty", "p2p_lending"};
  insert_initial_compliance_rules(*conn, rules);

  // Policy matrix version 4, with default auto. It is stamped a day later than the rules, and one
  // of its rows is disabled.
  PublishPolicies policies;
  policies.version = 4;
  policies.default_policy = "auto";
  policies.updated_at = now - 2 * kDayMs;
  policies.updated_by = editor;
  // Escalating rows name platforms and risks the demo publications never meet.
  policies.rules = {
      row("pp_demo_gzh_image_low", "gzh", "image_text", "*", "low", "auto", true, 2),
      row("pp_demo_douyin_video", "douyin", "video", "*", "*", "approval", true, 1),
      row("pp_demo_xhs_high", "xiaohongshu", "*", "*", "high", "approval", true, 3),
      row("pp_demo_video_platform_high", "*", "video", "platform", "high", "approval", true, 1),
      row("pp_demo_zhihu_copy_medium", "zhihu", "copy", "*", "medium", "approval", false, 2),
      row("pp_demo_tencent_weibo", "tencent_weibo", "*", "*", "*", "approval", true, 1),
  };
  insert_initial_publish_policies(*conn, policies);
  tx.commit();
}

}  // namespace orvane
