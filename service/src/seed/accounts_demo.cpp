/*
 * Seeds demo platform data: the platform options catalogue, and for three demo users found by
 * phone, their platform accounts, an authoriser record for each account that has a provider, and a
 * list of WeChat-side authorisations. seed_accounts_demo inserts the options with INSERT OR
 * IGNORE, then calls seed_user once per user. seed_user returns quietly when no user has that
 * phone. Every timestamp is an offset from the now_ms passed in.
 */
#include "seed/accounts_demo.h"

#include <optional>
#include <span>
#include <string>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

namespace {

// Each entry becomes a platform_options row, and its index in kOptions becomes sort_order.
struct OptionDef {
  const char* code;
  const char* name;
  const char* category;
};

// In the order the add dialog offers them. wx_miniprogram is listed but never offered.
const OptionDef kOptions[] = {
    {"gzh", "微信公众号", "content_platform"},
    {"wx_miniprogram", "微信小程序", "content_platform"},
    {"zhihu", "知乎", "content_platform"},
    {"x_twitter", "X", "content_platform"},
    {"wechat_company", "企业微信", "content_platform"},
    {"xiaohongshu", "小红书", "content_platform"},
    {"douyin", "抖音", "content_platform"},
    {"wechat_channels", "微信视频号", "content_platform"},
    {"feishu_bot", "飞书机器人", "third_party"},
};

// One demo account. provider set: it was authorised (an authoriser record backs it).
struct AccountDef {
  const char* platform_code;
  const char* name;
  const char* provider;  // "wechat", "x", or nullptr for an account added without authorisation
  const char* health;
  const char* reason;
  bool checked;  // has a last check time
  // next_health and next_reason are written to check_health and check_reason, next to the current
  // health and reason.
  const char* next_health;
  const char* next_reason;
};

const AccountDef kAdminAccounts[] = {
    {"gzh", "橙帆科技服务号", "wechat", "healthy", nullptr, true, "healthy", nullptr},
    {"gzh", "橙帆增长笔记", "wechat", "warning", "授权将于 3 天后过期", true, "warning",
     "授权将于 3 天后过期"},
    {"wx_miniprogram", "橙帆会员小程序", "wechat", "healthy", nullptr, true, "healthy", nullptr},
    {"x_twitter", "orvane_global", "x", "error", "访问令牌已失效，请重新授权", true, "error",
     "访问令牌已失效，请重新授权"},
    {"xiaohongshu", "橙帆生活研究所", nullptr, "unknown", nullptr, false, "unknown", nullptr},
};

const AccountDef kOperatorAccounts[] = {
    {"gzh", "林间运营手记", "wechat", "unknown", nullptr, false, "healthy", nullptr},
    {"zhihu", "知乎·小林说运营", "zhihu", "warning", "授权将于 3 天后过期", true, "warning",
     "授权将于 3 天后过期"},
    {"wx_miniprogram", "林间会员卡", "wechat", "healthy", nullptr, true, "error", "授权已被小程序管理员取消"},
    {"douyin", "小林的运营日常", nullptr, "unknown", nullptr, false, "unknown", nullptr},
};

const AccountDef kFinanceAccounts[] = {
    {"gzh", "橙帆财务公告", "wechat", "healthy", nullptr, true, "healthy", nullptr},
};

// key becomes remote_key. An account is linked to a remote entry when nick_name equals the
// account's name exactly.
struct RemoteDef {
  const char* key;
  const char* platform_code;
  const char* nick_name;
};

// Three WeChat-side authorisations for the administrator: the first mirrors an account
// already listed (a sync refreshes it), the other two are new (a sync creates them).
const RemoteDef kAdminRemote[] = {
    {"wx-remote-service", "gzh", "橙帆科技服务号"},
    {"wx-remote-events", "gzh", "橙帆活动订阅号"},
    {"wx-remote-shop", "wx_miniprogram", "橙帆商城小程序"},
};

const RemoteDef kOperatorRemote[] = {
    {"wx-remote-lin", "gzh", "林间运营手记"},
};

// Returns nullopt when no user has this phone, which makes seed_user skip that user.
std::optional<std::string> user_id_of(Connection& conn, const char* phone) {
  auto st = conn.query("SELECT id FROM users WHERE phone = ?", std::string(phone));
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void seed_user(Connection& conn, std::int64_t now_ms, const char* phone,
               std::span<const AccountDef> accounts, std::span<const RemoteDef> remote) {
  auto user = user_id_of(conn, phone);
  if (!user) return;
  // The base time is 20 days ago. Account i, counted from 1, is created i hours after it, so the
  // third account is created at now − 20 days + 3 h.
  std::int64_t at = now_ms - 20 * kDayMs;
  int i = 0;
  for (const auto& a : accounts) {
    ++i;
    std::optional<std::string> external_id;
    // The authoriser's id is also stored as the account's external_id, which links the two rows.
    // Accounts without a provider get NULL.
    if (a.provider) {
      external_id = new_id();
      // A WeChat account mirrors a WeChat-side authorisation of the same name, if one exists.
      std::optional<std::string> remote_key;
      // The loop does not stop at a match, so if two remote entries shared a name the last one
      // would win.
      for (const auto& r : remote) {
        if (std::string(r.nick_name) == a.name) remote_key = r.key;
      }
      conn.run("INSERT INTO platform_authorizers(id, user_id, provider, platform_code, display_name, "
               "status, authorized_at, remote_key, created_at) VALUES (?, ?, ?, ?, ?, 'active', ?, ?, ?)",
               *external_id, *user, std::string(a.provider), std::string(a.platform_code),
               std::string(a.name), at + i * kHourMs, remote_key, at + i * kHourMs);
    }
    std::optional<std::int64_t> checked;
    // Example: the second account was last checked at now − 2 h − 2 min. Unchecked accounts get
    // NULL.
    if (a.checked) checked = now_ms - 2 * kHourMs - i * kMinuteMs;
    conn.run("INSERT INTO platform_accounts(id, user_id, platform_code, account_name, account_type, "
             "status, health, health_reason, last_checked_at, check_health, check_reason, avatar_url, "
             "external_id, created_at) VALUES (?, ?, ?, ?, 'content', 'active', ?, ?, ?, ?, ?, NULL, ?, ?)",
             new_id(), *user, std::string(a.platform_code), std::string(a.name), std::string(a.health),
             a.reason ? std::optional<std::string>(a.reason) : std::nullopt, checked,
             std::string(a.next_health),
             a.next_reason ? std::optional<std::string>(a.next_reason) : std::nullopt, external_id,
             at + i * kHourMs);
  }
  int order = 0;
  // Remote entry k is authorised at now − 5 days + k hours and gets sort_order k.
  for (const auto& r : remote) {
    conn.run("INSERT INTO wechat_remote_authorizations(remote_key, user_id, platform_code, nick_name, "
             "authorized_at, sort_order) VALUES (?, ?, ?, ?, ?, ?)",
             std::string(r.key), *user, std::string(r.platform_code), std::string(r.nick_name),
             now_ms - 5 * kDayMs + order * kHourMs, order);
    ++order;
  }
}

}  // namespace

void seed_accounts_demo(Connection& conn, std::int64_t now_ms) {
  int order = 0;
  // order is incremented after each bind, so sort_order runs from 0 to 8 in array order.
  for (const auto& o : kOptions) {
    conn.run("INSERT OR IGNORE INTO platform_options(code, name, category, sort_order) VALUES (?, ?, ?, ?)",
             std::string(o.code), std::string(o.name), std::string(o.category), order++);
  }
  seed_user(conn, now_ms, "13800000001", kAdminAccounts, kAdminRemote);
  seed_user(conn, now_ms, "13800000002", kOperatorAccounts, kOperatorRemote);
  // An empty span gives this user no remote authorisations.
  seed_user(conn, now_ms, "13800000003", kFinanceAccounts, {});
}

}  // namespace orvane
