/*
 * Seeds demo approval forms once, only after demo_seeded is present in service_meta and only until
 * this function writes approvals_seeded there. forms_of_every_type builds 24 forms, four for each
 * of six actions in a fixed order, and every later step picks forms by index. The administrator
 * gets all 24 pending, three oddly shaped ones and five decided; the operator gets six pending and
 * three decided. set_requester fills in who asked, and end_form closes a form with a decision and
 * an event row.
 */
#include "seed/approvals_demo.h"

#include <array>
#include <string>
#include <vector>

#include "approvals/forms.h"
#include "core/auth.h"
#include "core/app.h"
#include "core/db.h"

namespace orvane {

namespace {

constexpr const char* kAdminPhone = "13800000001";
constexpr const char* kOperatorPhone = "13800000002";
constexpr const char* kFinancePhone = "13800000003";

// Who asked: a demo user by phone, or a name only (the agent, an outside system).
struct Requester {
  // When phone is set, name is ignored and the display name comes from the user row.
  const char* phone;  // nullptr: not a user of this service
  const char* name;
};

// Pending forms cycle through these by index modulo four.
const Requester kRequesters[] = {
    {kOperatorPhone, nullptr}, {nullptr, "主理人 · 小数"}, {kFinancePhone, nullptr}, {nullptr, "主理人 · 小审"},
};

// Four forms of each type, different enough to tell apart in a list.
std::vector<NewApprovalForm> forms_of_every_type() {
  std::vector<NewApprovalForm> out;
  auto add = [&](const char* action, std::string target_id, std::string title, const char* role, std::string reason,
                 json before, json after, json rollback) {
    NewApprovalForm f;
    f.action = action;
    f.target_id = std::move(target_id);
    f.target_title = std::move(title);
    f.approver_role = role;
    f.reason = std::move(reason);
    f.before = std::move(before);
    f.after = std::move(after);
    f.rollback = std::move(rollback);
    out.push_back(std::move(f));
  };

  const std::array<std::array<const char*, 3>, 4> articles = {{
      {"ct_1208_zhihu", "《冬季热饮选品指南》知乎专栏首发", "zhihu"},
      {"ct_1211_gzh", "《双十二会员日玩法全解》公众号推文", "gzh"},
      {"ct_1213_x", "新品热柠檬茶 X 发布帖串（英文）", "x_twitter"},
      {"ct_1215_gzh", "《门店咖啡师的一天》图文", "gzh"},
  }};
  for (const auto& [id, title, platform] : articles) {
    add("content:publish", id, title, "内容主编", "首次以品牌号发布含价格信息的内容，需复核报价与免责声明",
        {{"status", "reviewed"}, {"platforms", json::array()}},
        {{"status", "scheduled"}, {"platforms", {platform}}, {"publish_at", "2026-12-18T12:00:00+08:00"}},
        {{"steps", {"撤回已发布的内容", "内容状态改回 reviewed", "通知发起人"}}});
  }

  const std::array<std::array<const char*, 4>, 4> credentials = {{
      {"cred_x_main", "X 主账号 API 凭证轮换", "xk_****7d21", "xk_****a913"},
      {"cred_gzh_appsecret", "公众号「橙子生活研究所」AppSecret 重置", "gzh_****19fe", "gzh_****c27b"},
      {"cred_zhihu_cookie", "知乎机构号登录凭证更新", "zh_****0a4d", "zh_****77e2"},
      {"cred_oss_upload", "素材库对象存储访问密钥轮换", "oss_****5b60", "oss_****e81c"},
  }};
  for (const auto& [id, title, old_key, new_key] : credentials) {
    add("credential:change", id, title, "安全管理员", "轮换期间该平台的定时发布将暂停约 5 分钟",
        {{"key_id", old_key}, {"expires_at", "2026-12-20"}}, {{"key_id", new_key}, {"expires_at", "2027-06-20"}},
        {{"action", std::string("恢复旧凭证 ") + old_key}, {"valid_until", "2026-12-20"}});
  }

  const std::array<std::array<const char*, 4>, 4> leads = {{
      {"lead_batch_1216", "12 月第 3 周知乎高意向线索 18 条", "华东销售组", "直播电商组"},
      {"lead_batch_1209", "公众号留资表单线索 42 条", "市场部公海", "华南销售组"},
      {"lead_4471", "线索「杭州·王女士（企业采购）」", "小林", "大客户组"},
      {"lead_batch_x_trial", "X 私信试饮报名 9 条", "海外增长组", "华东销售组"},
  }};
  for (const auto& [id, title, from, to] : leads) {
    add("lead:assign", id, title, "销售主管", std::string("跨团队分配：线索从") + from + "转给" + to,
        {{"owner", from}}, {{"owner", to}, {"follow_up_sequence", "新品试饮 7 日跟进"}},
        {{"action", std::string("线索归属改回") + from}, {"keep_followups", true}});
  }

  const std::array<std::array<const char*, 3>, 4> policies = {{
      {"pp_zhihu", "知乎发布策略", "知乎"},
      {"pp_gzh", "公众号发布策略", "公众号"},
      {"pp_x", "X 发布策略", "X"},
      {"pp_xhs", "小红书发布策略", "小红书"},
  }};
  // The policy forms start with daily limits 5, 6, 7 and 8, and each after-state is 2 lower, so
  // the first goes from 5 to 3.
  int limit = 5;
  for (const auto& [id, title, platform] : policies) {
    add("policy:update", id, title, "运营负责人",
        std::string("修改") + platform + "的每日上限与静默时段，会影响排队中的发布任务",
        {{"daily_limit", limit}, {"quiet_hours", nullptr}},
        {{"daily_limit", limit - 2}, {"quiet_hours", "20:00-08:00"}},
        {{"daily_limit", limit}, {"quiet_hours", nullptr}});
    ++limit;
  }

  const std::array<std::array<const char*, 5>, 4> configs = {{
      {"cfg_model_default", "默认写作模型切换", "新模型单价上涨 20%，本月预算预计多支出 ¥1,280.00",
       "writer-pro-2025", "writer-pro-2026"},
      {"cfg_gate_threshold", "内容闸门敏感词阈值", "阈值放宽后，人工复核量预计下降 35%", "0.60", "0.75"},
      {"cfg_attribution_window", "归因窗口期调整", "窗口期从 7 天改为 14 天，历史报表口径将随之变化", "7d", "14d"},
      {"cfg_followup_hours", "自动跟进发送时段", "跟进私信改在工作日发送，周末的线索顺延到周一",
       "每天 09:00-21:00", "工作日 10:00-19:00"},
  }};
  for (const auto& [id, title, reason, old_value, new_value] : configs) {
    add("config:change", id, title, "系统管理员", reason, {{"key", id}, {"value", old_value}, {"version", 7}},
        {{"key", id}, {"value", new_value}, {"version", 8}},
        {{"restore_version", 7}, {"value", old_value}});
  }

  const std::array<std::array<const char*, 3>, 4> outreach = {{
      {"seq_x_dm_trial", "X 私信跟进序列「新品试饮邀请」", "126"},
      {"seq_zhihu_dm_webinar", "知乎私信「会员日直播预约」", "58"},
      {"seq_wecom_reactivate", "企业微信沉睡客户唤醒", "310"},
      {"seq_x_dm_survey", "X 私信「口味调研问卷」", "44"},
  }};
  for (const auto& [id, title, audience] : outreach) {
    // The audience text is parsed with stoi into a number for the after-state, so "126" becomes
    // 126.
    add("catch:message", id, title, "合规审核", std::string("将向 ") + audience + " 位线索发送私信，发出后无法撤回",
        {{"enabled", false}}, {{"enabled", true}, {"audience", std::stoi(audience)}, {"steps", 3}, {"interval_hours", 48}},
        {{"enabled", false}, {"note", "已发送的私信无法撤回"}});
  }
  return out;
}

std::optional<std::string> user_id_by_phone(Connection& conn, const char* phone) {
  auto st = conn.query("SELECT id FROM users WHERE phone = ?", std::string(phone));
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// With a phone, the id is looked up and the name comes from user_display_name, or stays empty if
// no user has that phone. Otherwise only the name is set, and requested_by keeps whatever the form
// already held.
void set_requester(Connection& conn, NewApprovalForm& f, const Requester& r) {
  if (r.phone) {
    f.requested_by = user_id_by_phone(conn, r.phone);
    f.requested_by_name = f.requested_by ? user_display_name(conn, *f.requested_by) : "";
  } else {
    f.requested_by_name = r.name;
  }
}

// Ends a seeded form as someone would have.
void end_form(Connection& conn, const std::string& id, const char* status, const std::string& by,
              const char* comment, std::int64_t at) {
  // approved maps to approve and rejected to reject; any other status maps to cancel.
  const char* kind = std::string(status) == "approved" ? "approve"
                     : std::string(status) == "rejected" ? "reject"
                                                         : "cancel";
  const std::string name = user_display_name(conn, by);
  conn.run("UPDATE approval_forms SET status = ?, decided_by = ?, decided_by_name = ?, decided_at = ?, "
           "decision_comment = ?, updated_at = ? WHERE id = ?",
           status, by, name, at, comment, at, id);
  conn.run("INSERT INTO approval_form_events(approval_id, actor_id, actor_name, kind, comment, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           id, by, name, kind, comment, at);
}

}  // namespace

void seed_approvals_demo(App& app) {
  auto conn = app.db().acquire();
  // Returns if the approvals were already seeded, or if the main demo seed has not run yet.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'approvals_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  auto admin = user_id_by_phone(*conn, kAdminPhone);
  auto op = user_id_by_phone(*conn, kOperatorPhone);
  // If either user is missing, nothing is written and the flag stays unset, so a later start tries
  // again.
  if (!admin || !op) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);

  // The administrator holds one pending form of each of the 24; the newest first in
  // the list are the ones with unusual fields.
  std::vector<NewApprovalForm> forms = forms_of_every_type();
  // Pending form i is created at now − 3 days + i·2 h + 7 min, so form 23 is created at now − 3
  // days + 46 h 7 min.
  std::int64_t at = now - 3 * kDayMs;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    NewApprovalForm f = forms[i];
    // Requesters cycle: form 0 has the operator, form 1 a name only, form 2 finance, form 3 a name
    // only, and form 4 the operator again.
    set_requester(*conn, f, kRequesters[i % std::size(kRequesters)]);
    f.assignee_id = admin;
    insert_approval_form(*conn, f, at + static_cast<std::int64_t>(i) * 2 * kHourMs + 7 * kMinuteMs);
  }
  {
    // forms[20] is the first outreach form. Its action is overwritten with a code outside the six
    // built by forms_of_every_type.
    NewApprovalForm unknown = forms[20];  // an outreach form's shape under a code the page does not know
    unknown.action = "budget:adjust";
    unknown.target_id = "budget_2026_12_ads";
    unknown.target_title = "12 月信息流投放预算追加";
    unknown.reason = "追加 ¥20,000.00，超出部门月度预算 15%";
    unknown.approver_role = "财务负责人";
    unknown.before = {{"monthly_budget", "80000.00"}};
    unknown.after = {{"monthly_budget", "100000.00"}};
    unknown.rollback = {{"monthly_budget", "80000.00"}, {"note", "已消耗部分不退回"}};
    set_requester(*conn, unknown, {kFinancePhone, nullptr});
    unknown.assignee_id = admin;
    insert_approval_form(*conn, unknown, now - 50 * kMinuteMs);

    // forms[8] is the first lead form, seeded here with no target title and a null rollback.
    NewApprovalForm untitled = forms[8];
    untitled.target_id = "lead_5120";
    untitled.target_title = std::nullopt;
    untitled.rollback = nullptr;
    set_requester(*conn, untitled, {nullptr, "主理人 · 小数"});
    untitled.assignee_id = admin;
    insert_approval_form(*conn, untitled, now - 40 * kMinuteMs);

    // forms[12] is the first policy form. set_requester is not called for it, so requested_by is
    // whatever forms[12] holds and the name is empty. The reason and before-state are also
    // cleared.
    NewApprovalForm anonymous = forms[12];
    anonymous.target_id = "pp_douyin";
    anonymous.target_title = "抖音发布策略";
    anonymous.requested_by_name = "";
    anonymous.reason = std::nullopt;
    anonymous.before = nullptr;
    anonymous.assignee_id = admin;
    insert_approval_form(*conn, anonymous, now - 30 * kMinuteMs);
  }

  // Decided: by the administrator (approved, rejected) and withdrawn by the requester.
  struct Ended {
    std::size_t form;
    const char* status;
    bool by_requester;
    const char* comment;
    std::int64_t age;
  };
  // form indexes into forms: 1 is the second publish form, 13 the second policy form, 21 the
  // second outreach form.
  const Ended admin_ended[] = {
      {1, "approved", false, "报价与免责声明已复核，可以发布", 5 * kDayMs},
      {5, "approved", false, "已确认轮换窗口避开晚高峰", 4 * kDayMs},
      {13, "rejected", false, "晚 8 点后正是公众号打开高峰，静默时段请改为 23:00-08:00 后重新提交", 3 * kDayMs},
      {21, "rejected", false, "私信文案缺少退订说明，不符合平台规范", 2 * kDayMs},
      {9, "canceled", true, "需求已变更，撤回申请", kDayMs},
  };
  for (const Ended& e : admin_ended) {
    NewApprovalForm f = forms[e.form];
    set_requester(*conn, f, {kOperatorPhone, nullptr});
    f.assignee_id = admin;
    // Each form is created 6 h before its decision, which lands at now − age.
    std::string id = insert_approval_form(*conn, f, now - e.age - 6 * kHourMs);
    // A canceled form is ended by its requester, the operator; every other form is ended by the
    // administrator.
    end_form(*conn, id, e.status, e.by_requester ? *op : *admin, e.comment, now - e.age);
  }

  // The operator holds one pending form of every type, and has decided a few.
  for (std::size_t type = 0; type < 6; ++type) {
    NewApprovalForm f = forms[type * 4 + 3];
    set_requester(*conn, f, type % 2 ? Requester{kAdminPhone, nullptr} : Requester{nullptr, "主理人 · 小审"});
    f.assignee_id = op;
    // Type 0 is created at now − 3 h and type 5 at now − 18 h.
    insert_approval_form(*conn, f, now - static_cast<std::int64_t>(type + 1) * 3 * kHourMs);
  }
  const Ended operator_ended[] = {
      {2, "approved", false, "帖串已按英文母语习惯润色", 6 * kDayMs},
      {10, "rejected", false, "王女士已由我跟进中，暂不转交", 4 * kDayMs},
      {22, "canceled", true, "活动改期，先撤回", 2 * kDayMs},
  };
  for (const Ended& e : operator_ended) {
    NewApprovalForm f = forms[e.form];
    set_requester(*conn, f, {kAdminPhone, nullptr});
    f.assignee_id = op;
    std::string id = insert_approval_form(*conn, f, now - e.age - 3 * kHourMs);
    // Here the roles are reversed: the administrator requested, so it cancels, and the operator
    // decides the rest.
    end_form(*conn, id, e.status, e.by_requester ? *admin : *op, e.comment, now - e.age);
  }

  // The flag, whose value is now as text, is written inside the same transaction as the forms,
  // before commit.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('approvals_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
