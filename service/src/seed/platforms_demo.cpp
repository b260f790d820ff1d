/*
 * Seeds the demo's platform registry and credentials once: nothing happens if the platforms_seeded
 * key already exists or the demo_seeded key is missing. Inside one transaction it first back-fills
 * times on platform rows seeded earlier and gives feishu_bot its preset fields. It then inserts
 * five more platforms and turns each DemoCredential into a credential row plus fields resolved
 * against its platform's presets through the SecretBox. When the administrator account exists, it
 * also files a pending rotation of crd_demo_dingtalk as an approval form with a matching
 * credential_changes row. The platforms_seeded marker goes in last, before commit.
 */
#include "seed/platforms_demo.h"

#include <string>
#include <vector>

#include "approvals/forms.h"
#include "core/app.h"
#include "core/auth.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/secret_box.h"
#include "platforms/credential_store.h"

namespace orvane {

namespace {

// One platform_options row; presets becomes the credential_fields JSON and is empty for platforms
// that carry no preset fields.
struct DemoPlatform {
  const char* id;
  const char* code;
  const char* name;
  const char* category;
  int sort_order;
  std::vector<PresetField> presets;
};

// Seed for one credential; age_days is counted back from now and sets both rotated_at and the
// creation time passed to insert_credential.
struct DemoCredential {
  const char* id;
  const char* name;
  const char* platform_code;
  const char* status;
  int age_days;
  // Key and value; "*" draws a fresh random secret.
  std::vector<std::pair<std::string, std::string>> fields;
};

}  // namespace

void seed_platforms_demo(App& app, const SecretBox& box) {
  auto conn = app.db().acquire();
  // The already-seeded check comes first, so a repeat start does no work; the second check skips
  // folders without the demo accounts.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'platforms_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();

  const std::vector<PresetField> wechat_open = {
      {"app_id", "AppID", true, false},
      {"app_secret", "AppSecret", true, true},
      {"verify_token", "消息校验 Token", true, true},
      {"aes_key", "消息加解密 Key", true, true},
      {"redirect_uri", "授权回调地址", true, false},
  };
  const std::vector<DemoPlatform> platforms = {
      {"plt_demo_wecom_kf", "wecom_kf", "企业微信客服", "catch_channel", 20, {}},
      {"plt_demo_landing_form", "landing_form", "表单落地页", "catch_channel", 21, {}},
      {"plt_demo_mini_booking", "mini_booking", "小程序预约", "catch_channel", 22, {}},
      {"plt_demo_wechat_open", "wechat_open", "微信第三方平台", "third_party", 30, wechat_open},
      {"plt_demo_dingtalk_app", "dingtalk_app", "钉钉开放平台", "third_party", 32, {}},
  };

  Transaction tx(*conn);
  // The accounts family seeded the content platforms and 飞书机器人; they get their
  // change time, and the bot its preset fields.
  conn->run("UPDATE platform_options SET updated_at = ? WHERE updated_at = 0", now - 30 * kDayMs);
  const std::vector<PresetField> feishu = {{"webhook_url", "Webhook 地址", true, false},
                                           {"sign_secret", "签名校验密钥", true, true}};
  // Sort order 31 places the bot between wechat_open (30) and dingtalk_app (32).
  conn->run("UPDATE platform_options SET credential_fields = ?, sort_order = 31 WHERE code = 'feishu_bot'",
            preset_fields_json(feishu).dump());
  // The post-decrement gives each platform its own age: wecom_kf is 12 days old, landing_form 11,
  // mini_booking 10, wechat_open 9 and dingtalk_app 8.
  int day = 12;
  for (const auto& p : platforms) {
    // A row that conflicts with an existing one is skipped, and day still counts down for it.
    conn->run("INSERT OR IGNORE INTO platform_options(id, code, name, category, sort_order, updated_at, "
              "credential_fields) VALUES (?, ?, ?, ?, ?, ?, ?)",
              std::string(p.id), std::string(p.code), std::string(p.name), std::string(p.category), p.sort_order,
              now - (day--) * kDayMs, preset_fields_json(p.presets).dump());
  }

  const std::vector<DemoCredential> credentials = {
      {"crd_demo_wechat_main", "服务商主应用", "wechat_open", "active", 40,
       {{"app_id", "wx8d0f7ee4aae85e48"}, {"app_secret", "*"}, {"verify_token", "*"}, {"aes_key", "*"},
        {"redirect_uri", "https://open.orvane.cn/wechat/callback"}}},
      {"crd_demo_feishu_alert", "飞书线索提醒机器人", "feishu_bot", "active", 25,
       {{"webhook_url", "https://open.feishu.cn/open-apis/bot/v2/hook/6c1d0e7a"}, {"sign_secret", "*"}}},
      {"crd_demo_wechat_legacy", "旧版服务商应用（已停用）", "wechat_open", "disabled", 120,
       {{"app_id", "wxd1a5f49ec9602dda"}, {"app_secret", "*"}, {"verify_token", "*"}, {"aes_key", "*"},
        {"redirect_uri", "https://old.orvane.cn/wechat/callback"}}},
      // Made before 授权回调地址 became a preset: the edit dialog appends it, empty.
      {"crd_demo_wechat_store", "门店授权应用", "wechat_open", "active", 60,
       {{"app_id", "wxd26d08f455b84be8"}, {"app_secret", "*"}, {"verify_token", "*"}, {"aes_key", "*"}}},
      {"crd_demo_dingtalk", "钉钉通知应用", "dingtalk_app", "active", 18,
       {{"app_key", "*"}, {"app_secret", "*"}, {"agent_id", "2918374650"}}},
  };
  for (const auto& d : credentials) {
    CredentialRecord c;
    c.id = d.id;
    c.name = d.name;
    c.platform_code = d.platform_code;
    c.status = d.status;
    c.rotated_at = now - d.age_days * kDayMs;
    std::vector<CredentialFieldInput> rows;
    // Each "*" value becomes random_hex(16), so every run of the seed draws different secrets;
    // literal values pass through unchanged.
    for (const auto& [key, value] : d.fields) rows.push_back({key, value == "*" ? random_hex(16) : value, false});
    // An unknown platform code resolves against an empty preset list instead of stopping the seed.
    auto platform = load_platform_by_code(*conn, c.platform_code);
    const auto fields =
        resolve_credential_fields(*conn, box, c.id, platform ? platform->credential_fields : std::vector<PresetField>{}, rows);
    // The credential row is written before its fields, and both are keyed by c.id.
    insert_credential(*conn, c, now - d.age_days * kDayMs);
    write_credential_fields(*conn, c.id, fields);
  }

  // The DingTalk app's secret rotation waits for the administrator.
  auto admin = conn->query("SELECT id FROM users WHERE phone = '13800000001'");
  // With no user at that phone the rotation form is skipped, and the rest of the seed still
  // commits.
  if (admin.step()) {
    const std::string admin_id = admin.text(0);
    const std::string id = "crd_demo_dingtalk";
    // The new field set is resolved through the box like a submitted one, with a freshly drawn
    // app_secret.
    auto rotated = resolve_credential_fields(
        *conn, box, id, {}, {{"app_key", ""}, {"app_secret", random_hex(16)}, {"agent_id", "2918374650"}});
    NewApprovalForm form;
    form.action = "credential:rotate";
    form.target_id = id;
    form.target_title = "钉钉通知应用";
    form.requested_by = admin_id;
    form.requested_by_name = user_display_name(*conn, admin_id);
    form.assignee_id = admin_id;
    form.approver_role = "安全负责人";
    form.reason = "轮换凭证密钥需审批，通过后新密钥生效";
    // before and after show secrets only as masks; the new secret lives only in the resolved
    // fields stored below.
    form.before = {{"name", "钉钉通知应用"},
                   {"status", "active"},
                   {"fields", {{"app_key", "***"}, {"app_secret", "***"}, {"agent_id", "2918374650"}}}};
    form.after = {{"name", "钉钉通知应用"},
                  {"status", "active"},
                  {"fields", {{"app_key", "***"}, {"app_secret", "***（新值）"}, {"agent_id", "2918374650"}}}};
    form.rollback = {{"steps", {"再次提交轮换，填回原密钥"}}};
    // Filed three hours before now, so the form is already waiting when the demo opens.
    const std::int64_t at = now - 3 * kHourMs;
    const std::string form_id = insert_approval_form(*conn, form, at);
    // The pending change is tied to the form by form_id and stores the resolved new fields as
    // JSON; nothing here rewrites the credential's current fields.
    conn->run("INSERT INTO credential_changes(form_id, credential_id, kind, name, status, fields_json, created_at) "
              "VALUES (?, ?, 'rotate', ?, 'active', ?, ?)",
              form_id, id, std::string("钉钉通知应用"), stored_fields_to_json(rotated).dump(), at);
  }
  // The marker is inserted inside the same transaction as the rows it guards.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('platforms_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
