/*
 * Builds a lead pool and capture assets for each demo content user, once, after the content seed
 * has run. for_each_demo_content_user supplies each user with a salt, which goes into every id,
 * phone, customer id, content reference and slug, so users with different salts get distinct rows.
 * seed_user creates each lead through create_lead, records its entry and later events, and
 * rescores it. seed_assets inserts landing pages, entry points and live QR codes directly. Several
 * values carry markup, script, an RTL override or overlong text, so the screens have to render
 * stranger input.
 */
#include "seed/leads_demo.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "leads/leads.h"
#include "seed/content_demo.h"

namespace orvane {

using json = nlohmann::json;

namespace {

// These are shared hostile values reused by leads and assets; kRtl is U+202E, the right-to-left
// override, which reverses the display of the text after it.
const std::string kImg = "<img src=x onerror=\"window.__xss=1\">";
const std::string kScript = "<script>window.__xss=1</script>";
const std::string kRtl = "\u202E";

// The length is measured in bytes: each repeat adds 35 bytes, so long_word(130) stops at 4 repeats
// (140 bytes) and long_word(320) stops at 10 repeats (350 bytes).
std::string long_word(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "超长无空格客户名称Overlong";
  return s;
}

// An event logged hours_after the lead's creation; seed_user caps its time at one minute before
// now.
struct Later {
  const char* event_type;
  int hours_after;
  const char* source;
};

// A row's 1-based position in lead_table is the n used for its id, phone and the n == 5, 13, 14
// and 15 overrides, so inserting a row shifts every later id and moves those overrides onto other
// leads.
struct LeadDef {
  const char* name;  // nullptr: none given
  const char* channel;
  const char* status;
  int item;  // demo content item, 0: none
  bool with_code;
  const char* owner;  // nullptr: none
  std::vector<std::string> tags;
  int age_days;
  std::vector<Later> later;
  const char* source;
};

// Rows are rebuilt on each call; the c_str() pointers refer to the namespace-scope kImg and
// kScript strings, which live longer than the returned table.
std::vector<LeadDef> lead_table() {
  const std::string rtl_name = kRtl + "gnp.exe 客户";
  return {
      // 01–04: X leads the follow-up demo enrols.
      {"Alex Chen", "x_twitter", "following", 3, true, "小林", {"出海"}, 12,
       {{"link_click", 2, "X 帖子短链"}, {"consultation_started", 30, "X 私信咨询"}}, "X 帖子留资表单"},
      {"Mia Wang", "x_twitter", "following", 3, true, nullptr, {}, 9, {{"wechat_added", 20, "X 主页企微入口"}},
       "X 帖子留资表单"},
      {"Jason Li", "x_twitter", "converted", 3, true, "王经理", {"已成交"}, 20,
       {{"consultation_started", 5, "X 私信咨询"}, {"wechat_added", 48, "X 主页企微入口"}}, "X 帖子留资表单"},
      {"Sophie Zhao", "x_twitter", "following", 0, false, nullptr, {}, 4, {}, "X 主页留资表单"},
      // 05: unsubscribed.
      {"周晓明", "landing_page", "new", 1, true, nullptr, {"冬季热饮"}, 15, {}, "落地页「冬季热饮试饮」"},
      {"林雨婷", "landing_page", "new", 1, true, nullptr, {"冬季热饮"}, 1, {}, "落地页「冬季热饮试饮」"},
      {"陈思远", "wecom", "new", 0, false, nullptr, {}, 2, {}, "门店企微二维码"},
      {"王芳", "zhihu", "following", 2, true, "小林", {"知乎"}, 6, {{"consultation_started", 26, "知乎私信"}},
       "知乎回答卡片"},
      {"李娜", "landing_page", "converted", 1, true, "王经理", {"门店会员"}, 25,
       {{"wechat_added", 3, "落地页加微引导"}, {"consultation_started", 50, "企微咨询"}}, "落地页「冬季热饮试饮」"},
      {"张伟", "organic", "lost", 0, false, "小林", {}, 40, {}, "官网需求表单"},
      // 11–15: what strangers may type into a public form.
      {kImg.c_str(), "landing_page", "new", 14, true, kImg.c_str(), {kImg}, 3, {{"link_click", 1, kImg.c_str()}},
       "落地页「门店开业」"},
      {kScript.c_str(), "zhihu", "following", 2, true, "<b>粗体负责人</b>", {kScript}, 5, {}, kScript.c_str()},
      {nullptr, "paid", "new", 0, false, nullptr, {long_word(130)}, 7, {}, "信息流广告表单"},
      {nullptr, "offline", "following", 0, false, nullptr, {"展会"}, 8, {}, "展会签到表"},
      {nullptr, "landing_page", "new", 0, false, nullptr, {}, 2, {}, "官网需求表单"},
      {"赵敏", "paid", "following", 4, true, "小周", {"私域复购"}, 10, {{"link_click", 4, "信息流广告"}},
       "信息流广告表单"},
      {"孙磊", "landing_page", "new", 5, true, nullptr, {}, 11, {}, "落地页「双12 复盘」"},
      {"周杰", "wecom", "converted", 0, false, "王经理", {"老客户"}, 30, {{"consultation_started", 6, "企微咨询"}},
       "门店企微二维码"},
      {"吴倩", "zhihu", "lost", 8, true, "小周", {}, 45, {}, "知乎回答卡片"},
      {"郑浩", "landing_page", "following", 12, true, "小林", {"礼盒"}, 13, {{"wechat_added", 8, "落地页加微引导"}},
       "落地页「新年礼盒」"},
      {"冯雪", "offline", "new", 0, false, nullptr, {"展会"}, 16, {}, "展会签到表"},
      {"褚亮", "organic", "following", 14, true, "小周", {}, 18, {{"link_click", 2, "自然搜索"}}, "官网需求表单"},
      {"卫琳", "landing_page", "converted", 13, true, "王经理", {"医美"}, 22,
       {{"consultation_started", 2, "预约咨询"}, {"wechat_added", 4, "落地页加微引导"}}, "落地页「术后护理预约」"},
      {"蒋涛", "paid", "new", 0, false, nullptr, {}, 26, {}, "信息流广告表单"},
      {"沈静", "wecom", "following", 0, false, "小林", {}, 33, {}, "门店企微二维码"},
      {"韩梅", "landing_page", "new", 9, true, nullptr, {"行业报告"}, 50, {}, "落地页「2026 茶饮报告」"},
      {"杨帆", "douyin", "new", 0, false, nullptr, {}, 55, {}, "抖音私信"},
      {"朱丽", "zhihu", "lost", 0, false, nullptr, {}, 58, {}, "知乎回答卡片"},
  };
}

void seed_user(Connection& conn, const std::string& user_id, int salt, std::int64_t now) {
  const auto table = lead_table();
  const std::string long_name = long_word(320);
  int n = 0;
  for (const auto& d : table) {
    ++n;
    NewLead lead;
    lead.id = demo_lead_id(salt, n);
    lead.user_id = user_id;
    char phone[16];
    // For salt 1 and n = 7 this gives "13910000071", 11 characters, well inside the 16-byte
    // buffer.
    std::snprintf(phone, sizeof phone, "139%d0000%02d1", salt, n);
    lead.phone = phone;
    char customer[40];
    // For salt 1 and n = 7 this gives "cu_demo_1_07_7f3a9c".
    std::snprintf(customer, sizeof customer, "cu_demo_%d_%02d_7f3a9c", salt, n);
    lead.customer_id = customer;
    if (d.name) lead.name = d.name;
    // The nameless hostile rows: the list falls back to the customer identifier.
    if (n == 13) lead.name = long_name;
    if (n == 14) lead.name = kRtl + "gnp.exe 客户";
    // Row 15 keeps no name and gets markup in its customer id, so the fallback display shows
    // hostile text.
    if (n == 15) lead.customer_id = kImg + "cu_demo";
    lead.channel = d.channel;
    lead.status = d.status;
    // The content id is set only when item is non-zero; the code is set only when with_code is
    // also true.
    if (d.item) {
      lead.source_content_id = demo_content_id(salt, d.item);
      if (d.with_code) lead.source_code = demo_code(salt, d.item);
    }
    if (d.owner) lead.assigned_to = d.owner;
    if (n == 14) lead.assigned_to = kRtl + "cba 客服";
    lead.tags = d.tags;
    // For salt 1, lead 1 (age 12) this is now − 12 days − 37 minutes − 1 minute; the n and salt
    // offsets keep leads of the same age at distinct times.
    lead.created_at = now - d.age_days * kDayMs - n * 37 * kMinuteMs - salt * kMinuteMs;
    // A WeCom lead enters by being added; the others through a form.
    const bool wecom = std::string(d.channel) == "wecom";
    if (!wecom) lead.submitted_from = d.source;
    const std::string id = create_lead(conn, lead);
    // A WeCom lead's entry is a wechat_added event at its creation time, recorded with the row's
    // source.
    if (wecom) {
      record_lead_event(conn, user_id, id, "wechat_added", lead.source_content_id, lead.source_code, d.channel,
                        d.source, lead.created_at);
    }
    for (const auto& e : d.later) {
      // The cap keeps events out of the future: a lead created one day ago with an event 30 hours
      // later would get now − 1 minute.
      const std::int64_t at = std::min(lead.created_at + e.hours_after * kHourMs, now - kMinuteMs);
      record_lead_event(conn, user_id, id, e.event_type, lead.source_content_id, lead.source_code, d.channel,
                        e.source, at);
    }
    // Rescoring comes after every event is recorded, so the score covers the whole trail.
    rescore_lead(conn, id, now);
    // Lead 5 is marked unsubscribed three days ago, after rescoring.
    if (n == 5) conn.run("UPDATE leads SET unsubscribed_at = ? WHERE id = ?", now - 3 * kDayMs, id);
  }
}

struct AssetDef {
  std::string name;
  const char* type;
  const char* slug;  // nullptr: none; otherwise "-{salt}" is appended, slugs being service-wide
  const char* status;
  bool published;
  json config;
  // These are usage counts in the same order as the config's targets, stored as a JSON array such
  // as [200,37].
  std::vector<std::int64_t> used;
};

void seed_assets(Connection& conn, const std::string& user_id, int salt, std::int64_t now) {
  const json ab = json::array({{{"key", "a"}, {"name", "A 版：限时福利"}, {"weight", 60}},
                               {{"key", "b"}, {"name", "B 版：门店故事"}, {"weight", 40}}});
  const std::vector<AssetDef> assets = {
      {"冬季热饮试饮", "landing_page", "winter-tea", "active", true,
       {{"template", "event_signup"},
        {"fields", {"name", "city"}},
        {"sms_required", true},
        {"variants", ab},
        {"content_id", demo_content_id(salt, 1)},
        {"channel", "landing_page"},
        {"tags", {"冬季热饮"}}},
       {}},
      {"官网需求表单", "landing_page", "website", "draft", false,
       {{"template", "simple_form"}, {"fields", {"name", "company", "need"}}, {"sms_required", true}}, {}},
      {kImg + "活动页" + kRtl + "名称", "landing_page", "hostile-page", "active", true,
       {{"template", "consultation"},
        {"fields", {"name", "wechat"}},
        {"sms_required", false},
        {"channel", "paid"},
        {"tags", {kScript}}},
       {}},
      {"门店开业活动页（未设路径）", "landing_page", nullptr, "draft", false, {{"template", "simple_form"}}, {}},
      {"双12 复盘报名", "landing_page", "review-1212", "paused", true,
       {{"template", "download"}, {"fields", {"name", "email"}}, {"content_id", demo_content_id(salt, 5)}}, {}},
      {"门店企微二维码", "wecom", nullptr, "active", false, json::object(), {}},
      {"会员小程序入口", "mini_program", nullptr, "active", false, json::object(), {}},
      {"400 客服热线", "phone", nullptr, "paused", false, json::object(), {}},
      {"展会物料活码", "qr_code", "expo-2026", "active", false,
       {{"code", demo_code(salt, 1)},
        {"targets", json::array({{{"url", "https://work.weixin.qq.com/ca/expo-group-1"}, {"limit", 200}},
                                 {{"url", "https://work.weixin.qq.com/ca/expo-group-2"}, {"limit", 0}}})}},
       {200, 37}},
      {"门店海报活码", "qr_code", "store-poster", "active", false,
       {{"code", demo_code(salt, 14)},
        {"targets", json::array({{{"url", "https://example.com/?next=javascript:alert(1)&q=" + kImg}, {"limit", 50}}})},
        {"fallback_url", "https://www.orvane.cn/store/opening"}},
       {12}},
  };
  int n = 0;
  for (const auto& d : assets) {
    ++n;
    char id[32];
    // For salt 1 and the third asset this gives "as_demo_1_03".
    std::snprintf(id, sizeof id, "as_demo_%d_%02d", salt, n);
    std::optional<std::string> slug;
    // "winter-tea" with salt 1 becomes "winter-tea-1"; assets without a slug store NULL.
    if (d.slug) slug = std::string(d.slug) + "-" + std::to_string(salt);
    // A published page's hash only has to change when its page does; the demo's stands in.
    std::optional<std::string> hash;
    // Only published assets get a hash, taken over the id plus the config JSON; the others store
    // NULL.
    if (d.published) hash = sha256_hex(std::string(id) + d.config.dump());
    // Asset n is dated now − (12 − n) days, so the first is 11 days old and the tenth is 2 days
    // old.
    const std::int64_t at = now - (12 - n) * kDayMs;
    conn.run("INSERT INTO capture_assets(id, user_id, name, type, slug, status, config, page_hash, target_used, "
             "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             std::string(id), user_id, d.name, std::string(d.type), slug, std::string(d.status), d.config.dump(), hash,
             json(d.used).dump(), at, at);
  }
}

}  // namespace

// Pads n to two digits: salt 1 and n = 5 give "ld_demo_1_05".
std::string demo_lead_id(int salt, int n) {
  char id[32];
  std::snprintf(id, sizeof id, "ld_demo_%d_%02d", salt, n);
  return id;
}

void seed_leads_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'leads_seeded'") > 0) return;
  // The demo content and its codes come first (the sessions family seeds them).
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'chat_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  // Each user gets leads first, then assets, all in the one transaction opened above.
  for_each_demo_content_user(*conn, [&](const std::string& user_id, int salt) {
    seed_user(*conn, user_id, salt, now);
    seed_assets(*conn, user_id, salt, now);
  });
  conn->run("INSERT INTO service_meta(key, value) VALUES ('leads_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
