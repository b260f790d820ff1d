/*
 * Fills a new database with five demo users and their roles, 25 notifications for each, the two
 * legal documents, two subscription plans and one active subscription, then calls the account and
 * task seeds. Everything runs in one transaction on `conn`, and the 'demo_seeded' row in
 * service_meta is written just before the commit, so the marker and the data are committed
 * together. User ids are generated here and kept in the order of kDemoUsers, so the first id is
 * the administrator's and is the one given the subscription.
 */
#include "seed/demo_data.h"

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "seed/accounts_demo.h"
#include "seed/tasks_demo.h"

namespace orvane {

namespace {

// One row to add to users; a null nickname is stored as NULL, and a null role means no user_roles
// row is added.
struct DemoUser {
  const char* phone;
  const char* nickname;  // nullptr: the newcomer has not chosen one
  const char* role;      // nullptr: no role at all
  bool is_protected;
};

// The order matters: user_ids follows this array, and index 0, the protected administrator,
// receives the seeded subscription.
const DemoUser kDemoUsers[] = {
    {"13800000001", "演示管理员", "admin", true},
    {"13800000002", "运营小林", "operator", false},
    {"13800000003", "财务小周", "finance", false},
    {"13800000004", "技能查看员", "skill_reader", false},
    {"13800000005", nullptr, nullptr, false},
};

struct NotificationTemplate {
  const char* category;
  const char* title;
  const char* body;
  const char* link;
};

// Used by index modulo the array size, so with these 8 templates and 25 notifications per user,
// each template appears three or four times.
const NotificationTemplate kNotificationTemplates[] = {
    {"system", "欢迎使用内容运营 AI", "账号已开通，可以在左侧导航进入各功能页面。", nullptr},
    {"billing_refund", "退款申请已通过", "您提交的充值退款申请已审核通过，款项将在 5 个工作日内原路退回。",
     "/account/bill"},
    {"task", "内容生成任务已完成", "后台任务「本周选题生成」已完成，点击查看结果。", "/tasks"},
    {"system", "系统维护通知", "平台将于本周日凌晨 2:00-4:00 进行例行维护，期间部分功能可能短暂不可用。",
     nullptr},
    {"billing_refund", "退款申请未通过", "您的订阅退款申请未通过审核：订阅余额已使用。", "/account/bill"},
    {"task", "数据同步任务失败", "公众号数据回读任务失败，请检查平台授权后重试。", "/tasks"},
    {"campaign", "新功能上线：素材库批量上传", "素材库现已支持批量上传图片与视频。", "/media"},
    {"system", "隐私政策更新", "《隐私政策》已更新，请在登录弹窗中查看最新版本。", "/legal/privacy_policy"},
};

const char* kUserAgreement = R"MD(# 用户协议

欢迎使用**内容运营 AI**（以下简称“本服务”）。在注册或使用本服务前，请您仔细阅读本协议全部条款。

## 一、账号注册与使用

1. 您可以使用中国大陆手机号，通过短信验证码注册并登录本服务；未注册的手机号验证后将自动创建账号。
2. 您应妥善保管登录设备与验证码，因您保管不当造成的损失由您自行承担。
3. 账号仅限您本人或您所代表的企业使用，不得转让、出借或出售。

## 二、服务内容

本服务为内容营销团队提供以下能力：

- AI 智能体对话与执行计划；
- 内容创作、审核与多平台发布；
- 线索获取、归因分析与自动跟进；
- 按量计费、充值与订阅。

## 三、计费说明

| 项目 | 计费方式 | 说明 |
| --- | --- | --- |
| 文本生成 | 按 token 计费 | 以模型实际消耗为准 |
| 图片生成 | 按张计费 | 失败不计费 |
| 视频生成 | 按秒计费 | 以成片时长为准 |

## 四、用户行为规范

您承诺不利用本服务发布违法、侵权或违背公序良俗的内容，不得以任何方式干扰本服务的正常运行。

## 五、协议变更

我们可能根据业务调整修订本协议，修订后的协议将在本页面公布，并标注最近更新时间。
)MD";

const char* kPrivacyPolicy = R"MD(# 隐私政策

我们深知个人信息对您的重要性，并会尽全力保护您的个人信息安全。

## 一、我们收集的信息

- **账号信息**：手机号、昵称、头像；
- **业务数据**：您创建的内容、会话记录、线索与发布记录；
- **日志信息**：为保障服务安全所必需的访问记录。

## 二、信息的使用

1. 提供、维护和改进本服务；
2. 进行身份验证与安全防护；
3. 向您发送服务通知（例如退款结果、任务状态）。

## 三、信息的保存期限

| 数据类型 | 保存期限 |
| --- | --- |
| 账号信息 | 账号存续期间 |
| 数据导出文件 | 生成后 7 天 |
| 注销申请 | 冷静期 7 天，到期后删除全部业务数据 |

## 四、您的权利

- 您可以在「账号与数据」中**导出**本账号的全部业务数据（JSON 文件）；
- 您可以申请**注销账号**：提交后进入 7 天冷静期，期内可随时撤销；到期后将删除全部业务数据、凭证与授权，账号不可恢复。

## 五、联系我们

如对本政策有任何疑问，请通过平台内的客服渠道与我们联系。
)MD";

}  // namespace

void seed_demo_data(Connection& conn, std::int64_t now_ms) {
  Transaction tx(conn);
  std::int64_t created = now_ms - 30 * kDayMs;
  std::vector<std::string> user_ids;
  for (const auto& u : kDemoUsers) {
    std::string id = new_id();
    user_ids.push_back(id);
    conn.run("INSERT INTO users(id, phone, nickname, status, is_protected, created_at) "
             "VALUES (?, ?, ?, 'active', ?, ?)",
             id, std::string(u.phone),
             u.nickname ? std::optional<std::string>(u.nickname) : std::nullopt, u.is_protected,
             created);
    // The role is looked up by its code, so if roles holds no row with that code, the INSERT ...
    // SELECT adds nothing and the user simply has no role.
    if (u.role) {
      conn.run("INSERT INTO user_roles(user_id, role_id) SELECT ?, id FROM roles WHERE code = ?", id,
               std::string(u.role));
    }
  }

  // 25 per user: more than one page of 20; every third one already read.
  const std::size_t kPerUser = 25;
  const std::size_t kinds = std::size(kNotificationTemplates);
  for (const auto& user_id : user_ids) {
    for (std::size_t i = 0; i < kPerUser; ++i) {
      const auto& t = kNotificationTemplates[i % kinds];
      // Each notification is six hours older than the one before, starting one minute before
      // now_ms; for example, i = 4 is dated 24 hours and 1 minute back.
      std::int64_t at = now_ms - static_cast<std::int64_t>(i) * 6 * kHourMs - kMinuteMs;
      std::optional<std::int64_t> read_at;
      // Indexes 2, 5, 8 and so on are marked read one hour after they were created; all the others
      // stay unread.
      if (i % 3 == 2) read_at = at + kHourMs;
      std::string title = t.title;
      // Repeats get a round suffix so titles differ: with 8 templates, i = 8..15 get （2）, i =
      // 16..23 get （3）, and i = 24 gets （4）.
      if (i >= kinds) title += "（" + std::to_string(i / kinds + 1) + "）";
      conn.run("INSERT INTO notifications(id, user_id, title, body, category, link, read_at, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               new_id(), user_id, title, std::string(t.body), std::string(t.category),
               t.link ? std::optional<std::string>(t.link) : std::nullopt,
               read_at, at);
    }
  }

  // Both documents carry the same updated_at, ten days before now_ms.
  conn.run("INSERT INTO legal_documents(code, title, content, updated_at) VALUES (?, ?, ?, ?)",
           "user_agreement", "用户协议", kUserAgreement, now_ms - 10 * kDayMs);
  conn.run("INSERT INTO legal_documents(code, title, content, updated_at) VALUES (?, ?, ?, ?)",
           "privacy_policy", "隐私政策", kPrivacyPolicy, now_ms - 10 * kDayMs);

  // Prices are passed as decimal strings, the grant equals the price, and sort_order puts the week
  // card before the month card.
  conn.run("INSERT INTO subscription_plans(code, name, cycle, price_amount, grant_amount, is_active, sort_order) "
           "VALUES (?, ?, ?, ?, ?, 1, ?)",
           "week_standard", "标准周卡", "week", "49.00", "49.00", 1);
  conn.run("INSERT INTO subscription_plans(code, name, cycle, price_amount, grant_amount, is_active, sort_order) "
           "VALUES (?, ?, ?, ?, ?, 1, ?)",
           "month_standard", "标准月卡", "month", "169.00", "169.00", 2);

  // The administrator's month subscription started three days ago, runs for 30 days, and has a
  // refundable amount of zero.
  std::int64_t start = now_ms - 3 * kDayMs;
  conn.run("INSERT INTO subscriptions(id, user_id, plan_code, cycle, refundable_amount, "
           "current_period_start, current_period_end, status) VALUES (?, ?, ?, ?, ?, ?, ?, 'active')",
           new_id(), user_ids[0], "month_standard", "month", "0.00", start, start + 30 * kDayMs);
  // These seeds run inside the same transaction on the same connection, so they are committed
  // together with the rows above.
  seed_accounts_demo(conn, now_ms);
  seed_task_demo(conn, now_ms);

  // seed_followup_demo does nothing until this key exists.
  conn.run("INSERT INTO service_meta(key, value) VALUES ('demo_seeded', ?)", std::to_string(now_ms));
  tx.commit();
}

}  // namespace orvane
