/*
 * Seeds the industry pack table with each pack's version history, the capability rows of
 * lead-capture channels, the event schema versions and the event dictionary, all in one
 * transaction and only once per database. demo_packs builds the presets, and each later version is
 * a copy of an earlier one with a few fields changed. seed_industry_demo turns each DemoPack into
 * one industry_packs row plus one insert_pack_version call per kept version, then writes the fixed
 * capability, schema and event rows. demo_events supplies the event rows, whose industry and
 * key-field lists are stored as JSON text. The 'industry_seeded' marker is inserted inside the
 * same transaction, just before commit.
 */
#include "seed/industry_demo.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/clock.h"
#include "core/db.h"
#include "industry/industry_store.h"

namespace orvane {

namespace {

using json = nlohmann::json;

// One pack row plus the versions it keeps; code, status and rollout_percent are written to the row
// unchanged.
struct DemoPack {
  const char* code;
  const char* status;
  int rollout_percent;
  // Oldest first; the last is the current version. Version numbers start at
  // `first_version`, so a pack can show a history longer than what it keeps.
  int first_version;
  // Version numbers come from position: entry i, counting from 0, is stored as first_version + i,
  // so medical_beauty (first_version 2, two entries) stores v2 and v3, with 3 current.
  std::vector<IndustryPreset> versions;
  bool keeps_previous;  // false: the pack was rolled back, or never saved twice
};

// Wraps each key as an AdapterRef of kind "content_platform"; presets that also need a
// "catch_channel" ref write their list out in full instead.
std::vector<AdapterRef> platforms(std::initializer_list<const char*> keys) {
  std::vector<AdapterRef> out;
  for (const char* k : keys) out.push_back({"content_platform", k});
  return out;
}

// Presets are plain values: a copy such as beauty_v3 = beauty_v2 starts identical and overrides
// only the fields set after it, so a change to the earlier preset also reaches the later one
// unless that field is overridden.
std::vector<DemoPack> demo_packs() {
  IndustryPreset beauty_v2{
      "医美",
      "面向轻医美与皮肤管理机构，突出资质合规与面诊转化。",
      {"项目科普长图文", "案例前后对比", "医生问答短视频"},
      {"企业微信加好友", "面诊预约表单"},
      "内容到面诊预约的转化链路",
      {"医疗广告审查", "禁用绝对化用语", "案例需授权"},
      {"面诊预约数", "加微率", "留资成本"},
      30,
      platforms({"gzh", "xiaohongshu", "douyin"})};
  IndustryPreset beauty_v3 = beauty_v2;
  beauty_v3.description = "面向轻医美与皮肤管理机构，突出资质合规与面诊转化；新增术后护理内容形态。";
  beauty_v3.content_forms.push_back("术后护理清单");
  beauty_v3.core_metrics = {"面诊预约数", "到院率", "加微率", "留资成本"};
  beauty_v3.attribution_window_days = 45;

  IndustryPreset skincare_v1{
      "美妆护肤",
      "面向护肤品牌与美妆集合店，以成分科普和试用种草拉动私域。",
      {"成分科普", "试用测评", "妆教短视频"},
      {"小样申领", "企业微信加好友"},
      "种草内容到小样申领的转化",
      {"功效宣称需有依据", "禁用医疗术语"},
      {"小样申领数", "复购率"},
      14,
      platforms({"xiaohongshu", "douyin", "wechat_channels"})};
  IndustryPreset skincare_v2 = skincare_v1;
  skincare_v2.core_metrics = {"小样申领数", "加微率", "复购率"};
  skincare_v2.attribution_window_days = 21;

  IndustryPreset saas_v1{
      "企业软件",
      "面向 B2B 软件厂商，以行业方案与客户案例获取试用和演示线索。",
      {"行业解决方案", "客户案例", "产品更新解读"},
      {"试用开通", "产品演示预约", "邮件订阅"},
      "多触点线索评分与销售机会归因",
      {"数据出境说明", "客户名称授权"},
      {"试用开通数", "演示预约数", "销售机会数"},
      90,
      platforms({"gzh", "zhihu", "x_twitter"})};

  IndustryPreset education_v1{
      "教育培训",
      "面向职业教育与语言培训机构，以干货内容获取试听报名。",
      {"学习干货", "学员故事", "直播预告"},
      {"试听预约", "企业微信加好友"},
      "内容到试听预约与报名的转化",
      {"禁止承诺提分与通过率", "师资资质需真实"},
      {"试听预约数", "报名转化率"},
      60,
      {{"content_platform", "gzh"},
       {"content_platform", "zhihu"},
       {"content_platform", "wechat_channels"},
       {"catch_channel", "wecom_kf"}}};

  IndustryPreset food_v1{
      "餐饮茶饮",
      "面向连锁餐饮与新茶饮品牌，以新品种草和到店券拉动门店客流。",
      {"新品种草", "门店探店", "节日营销海报"},
      {"到店券领取", "短信召回"},
      "线上内容到门店核销的转化",
      {"食品安全宣称", "价格促销标注"},
      {"到店券核销数", "新客占比"},
      7,
      {{"content_platform", "xiaohongshu"},
       {"content_platform", "douyin"},
       {"content_platform", "dianping"},
       {"catch_channel", "sms"}}};

  IndustryPreset retail_v1{
      "本地零售",
      "面向社区零售与门店连锁，以本地内容与门店导航拉动到店。",
      {"门店活动", "好物清单", "本地生活短视频"},
      {"门店导航", "企业微信社群"},
      "同城内容到到店的转化",
      {"价格标注规范", "促销时限说明"},
      {"门店导航次数", "社群新增人数"},
      14,
      platforms({"douyin", "wechat_channels", "kuaishou"})};

  // The position in this list becomes the pack's sort_order, counting from 0 in
  // seed_industry_demo.
  return {
      // Enabled, ready, a live rollout of v3 beside v2.
      {"medical_beauty", "enabled", 30, 2, {beauty_v2, beauty_v3}, true},
      // Enabled and ready; v2 saved but not yet rolled out.
      {"skincare", "enabled", 0, 1, {skincare_v1, skincare_v2}, true},
      // Enabled and ready, never edited.
      {"saas", "enabled", 0, 1, {saas_v1}, false},
      // Ready but switched off.
      {"education", "disabled", 0, 1, {education_v1}, false},
      // Off and not ready: a content platform and a lead-capture channel are missing.
      {"food_beverage", "disabled", 0, 1, {food_v1}, false},
      // Switched on while 快手 was connected; it has since left the registry.
      {"local_retail", "enabled", 0, 1, {retail_v1}, false},
  };
}

// For "base" events industries is empty; for "industry" events it lists pack codes used in
// demo_packs, and one event may belong to several packs.
struct DemoEvent {
  const char* code;
  const char* name;
  const char* category;
  std::vector<std::string> industries;
  std::vector<std::string> key_fields;
  const char* description;
};

// A function-local static is built on the first call and returned by reference, so every call
// shares the same vector.
const std::vector<DemoEvent>& demo_events() {
  static const std::vector<DemoEvent> events = {
      {"content_impression", "曝光", "base", {}, {"content_code", "platform", "occurred_at"},
       "内容在平台上被展示一次，漏斗的起点"},
      {"content_click", "点击", "base", {}, {"content_code", "platform", "link_id"},
       "读者点击内容中的链接或卡片"},
      {"lead_form_submit", "留资", "base", {}, {"content_code", "form_id", "lead_id"},
       "读者通过内容中的表单留下联系方式"},
      {"wechat_add", "加微", "base", {}, {"content_code", "wecom_user_id", "lead_id"},
       "读者扫码添加企业微信好友"},
      {"consult_start", "咨询", "base", {}, {"content_code", "channel", "session_id"},
       "读者发起在线咨询或私信"},
      {"email_reach", "邮件触达", "base", {}, {"content_code", "message_id", "recipient_hash"},
       "邮件送达并被打开，用于邮件内容的触达统计"},
      {"consultation_booking", "面诊预约", "industry", {"medical_beauty"}, {"content_code", "lead_id", "clinic_id"},
       "留资后预约到院面诊"},
      {"sample_claim", "小样申领", "industry", {"skincare"}, {"content_code", "lead_id", "sku"},
       "读者申领试用小样"},
      {"trial_signup", "试用开通", "industry", {"saas"}, {"content_code", "lead_id", "workspace_id"},
       "读者开通产品试用"},
      {"demo_request", "演示预约", "industry", {"saas"}, {"content_code", "lead_id", "scheduled_at"},
       "读者预约产品演示"},
      {"trial_lesson_booking", "试听预约", "industry", {"education"}, {"content_code", "lead_id", "course_id"},
       "读者预约试听课"},
      {"store_coupon_claim", "到店券领取", "industry", {"food_beverage", "local_retail"},
       {"content_code", "coupon_id", "store_id"}, "读者领取到店优惠券，核销在门店系统完成"},
      {"store_navigation", "门店导航", "industry", {"local_retail"}, {"content_code", "store_id"},
       "读者从内容中发起门店导航"},
  };
  return events;
}

}  // namespace

void seed_industry_demo(App& app) {
  auto conn = app.db().acquire();
  // If the 'industry_seeded' marker exists, the function returns before opening a transaction, so
  // the seed runs once per database.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'industry_seeded'") > 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);

  int order = 0;
  for (const auto& d : demo_packs()) {
    // skincare has first_version 1 and two versions, so current = 2 and keeps_previous makes
    // previous 1; saas has one version, so current = 1 and previous stays empty.
    const int current = d.first_version + static_cast<int>(d.versions.size()) - 1;
    std::optional<std::int64_t> previous;
    if (d.keeps_previous && d.versions.size() > 1) previous = current - 1;
    conn->run(
        "INSERT INTO industry_packs(code, status, version, previous_version, rollout_percent, sort_order, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        std::string(d.code), std::string(d.status), current, previous, d.rollout_percent, order++,
        now - 3 * kDayMs);
    int v = d.first_version;
    for (const auto& preset : d.versions) {
      // The oldest version is dated now − 40 days and each later one 10 days after it, so beauty
      // v2 gets now − 40 days and v3 gets now − 30 days.
      insert_pack_version(*conn, d.code, v, preset, now - (40 - 10 * (v - d.first_version)) * kDayMs);
      ++v;
    }
  }

  // What each lead-capture channel adapter can do, whether or not the registry lists it.
  const std::pair<const char*, const char*> capabilities[] = {
      {"wecom_kf", "send"}, {"wecom_kf", "receipt"}, {"email", "send"}, {"email", "receipt"}, {"sms", "send"}};
  // Only five rows are written; sms gets "send" and no "receipt".
  for (const auto& [channel, capability] : capabilities) {
    conn->run("INSERT INTO catch_channel_capabilities(channel_key, capability) VALUES (?, ?)", std::string(channel),
              std::string(capability));
  }

  // Schema 3 is the only current version; 2 is supported but not current, and 1 is neither.
  const std::tuple<int, bool, bool> versions[] = {{1, false, false}, {2, false, true}, {3, true, true}};
  for (const auto& [version, current, supported] : versions) {
    conn->run("INSERT INTO event_schema_versions(version, is_current, supported) VALUES (?, ?, ?)", version, current,
              supported);
  }
  // The counter is reset so event sort_order starts again at 0, independent of the pack order.
  order = 0;
  for (const auto& e : demo_events()) {
    // The lists are stored as JSON text, e.g. ["food_beverage","local_retail"] for the coupon
    // event or [] for a base event.
    conn->run(
        "INSERT INTO event_definitions(code, name, category, industry_codes_json, key_fields_json, description, "
        "sort_order) VALUES (?, ?, ?, ?, ?, ?, ?)",
        std::string(e.code), std::string(e.name), std::string(e.category), json(e.industries).dump(),
        json(e.key_fields).dump(), std::string(e.description), order++);
  }
  // The marker value is the seeding time; its presence alone is what the check above reads.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('industry_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
