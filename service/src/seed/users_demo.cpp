/*
 * Adds custom roles and extra users, once, to a database that already has the demo accounts.
 * seed_users_demo returns early on the 'users_seeded' marker or when 'demo_seeded' is absent. In
 * one transaction it inserts the missing roles with their permissions and grants the demo
 * administrator the owner role. It moves the demo operator onto content_operator, then inserts
 * each listed user whose phone is absent, with its roles. Binding looks roles up by code at that
 * moment, so roles created first are the ones later users can receive.
 */
#include "seed/users_demo.h"

#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/permissions.h"

namespace orvane {

namespace {

struct DemoRole {
  const char* code;
  const char* name;
  const char* description;  // nullptr: none
  std::vector<std::string> permissions;
  // Creation time is this many days before the seed's now.
  int days_ago;
};

struct DemoUser {
  const char* phone;
  const char* nickname;
  std::vector<const char*> roles;
  bool disabled;
  bool is_protected;
  // Users are dated days_ago days plus 9 hours back, e.g. 29 gives 29 days 9 hours before now.
  int days_ago;
};

// Copies the built-in operator role's permissions so content_operator starts equal to it; with no
// such role the list is empty.
std::vector<std::string> builtin_operator_permissions() {
  for (const auto& r : builtin_roles()) {
    if (r.code == "operator") return r.permissions;
  }
  return {};
}

std::vector<DemoRole> demo_roles() {
  return {
      {"content_operator", "内容运营", "负责选题、创作与多平台发布，跟进获客线索", builtin_operator_permissions(), 28},
      {"customer_success", "客户成功", "跟进线索与转化效果，查看数据看板",
       {"dashboard:read", "catch:read", "attribution:read", "task:read"}, 21},
      {"data_viewer", "数据只读", "仅查看数据看板、效果与策略，不参与执行",
       {"dashboard:read", "attribution:read", "strategy:read"}, 14},
      {"campaign_planner", "活动策划", nullptr, {"dashboard:read", "content:read", "strategy:read", "media:read"}, 6},
  };
}

// Created after the five demo accounts (30 days ago), so "the longest-standing
// administrator" and the first finance holder stay the demo ones.
const std::vector<DemoUser>& demo_users() {
  // Built once per process. The roles named here must already exist when bound, or bind skips
  // them.
  static const std::vector<DemoUser> users = {
      {"13600000001", "平台管理员陈静", {"admin"}, false, true, 29},
      {"13600000002", "内容主编周雨", {"content_operator", "finance"}, false, false, 27},
      {"13600000003", "前运营赵磊", {"content_operator"}, true, false, 26},
      {"13600000004", "实习生孙悦", {"customer_success"}, true, false, 25},
      {"13600000005", "新同事吴昊", {}, false, false, 2},
      {"13600000006", "客户成功郑可", {"customer_success"}, false, false, 24},
      {"13600000007", "运营专员王芳", {"content_operator"}, false, false, 23},
      {"13600000008", "运营专员李强", {"content_operator"}, false, false, 22},
      {"13600000009", "财务助理刘洋", {"finance"}, false, false, 21},
      {"13600000010", "品牌经理黄晓梅", {"operator"}, false, false, 20},
      {"13600000011", "设计师林一凡", {"content_operator"}, false, false, 19},
      {"13600000012", "技能评审何静", {"skill_reader"}, false, false, 18},
      {"13600000013", "客户成功高远", {"customer_success"}, false, false, 17},
      {"13600000014", "短视频编导马超", {"content_operator"}, false, false, 16},
      {"13600000015", "社群运营罗佳", {"content_operator"}, false, false, 15},
      {"13600000016", "市场专员梁晨", {"operator"}, false, false, 13},
      {"13600000017", "数据分析宋婷", {"customer_success"}, false, false, 12},
      {"13600000018", "知乎运营谢安", {"content_operator"}, false, false, 11},
      {"13600000019", "公众号编辑韩雪", {"content_operator"}, true, false, 9},
      {"13600000020", "销售顾问唐亮", {"customer_success"}, false, false, 8},
      {"13600000021", "海外运营冯蕾", {"content_operator"}, false, false, 5},
      {"13600000022", "财务专员曹敏", {"finance"}, false, false, 3},
  };
  return users;
}

// Id of the role with that code, or nullopt when none exists.
std::optional<std::string> role_id(Connection& conn, const std::string& code) {
  auto st = conn.query("SELECT id FROM roles WHERE code = ?", code);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace

void seed_users_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'users_seeded'") > 0) return;
  // Only on top of the demo accounts: a database whose users were removed stays as it is.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);

  for (const auto& r : demo_roles()) {
    // An existing role with that code keeps its name, description and permissions untouched.
    if (role_id(*conn, r.code)) continue;
    std::string id = new_id();
    conn->run("INSERT INTO roles(id, code, name, description, is_builtin, created_at) VALUES (?, ?, ?, ?, 0, ?)",
              id, std::string(r.code), std::string(r.name),
              r.description ? std::optional<std::string>(r.description) : std::nullopt,
              now - r.days_ago * kDayMs);
    for (const auto& code : r.permissions) {
      // OR IGNORE drops a permission already linked to the role instead of failing the
      // transaction.
      conn->run("INSERT OR IGNORE INTO role_permissions(role_id, permission_code) VALUES (?, ?)", id, code);
    }
  }

  // Binding to an unknown role code does nothing, and a binding that already exists is ignored.
  auto bind = [&](const std::string& user_id, const std::string& code) {
    if (auto rid = role_id(*conn, code)) {
      conn->run("INSERT OR IGNORE INTO user_roles(user_id, role_id) VALUES (?, ?)", user_id, *rid);
    }
  };
  auto user_of = [&](const char* phone) -> std::optional<std::string> {
    auto st = conn->query("SELECT id FROM users WHERE phone = ?", std::string(phone));
    if (!st.step()) return std::nullopt;
    return st.text(0);
  };

  // The demo administrator owns the workspace.
  if (auto admin = user_of("13800000001")) bind(*admin, "owner");
  // The demo operator works under the editable copy of the built-in operator role.
  if (auto op = user_of("13800000002")) {
    // The built-in operator binding is removed before the custom role is bound, so the operator's
    // permissions come from content_operator rather than the built-in role.
    conn->run("DELETE FROM user_roles WHERE user_id = ? AND role_id IN (SELECT id FROM roles WHERE code = 'operator')",
              *op);
    bind(*op, "content_operator");
  }

  for (const auto& u : demo_users()) {
    // A phone that already has a user is skipped entirely, its roles included.
    if (user_of(u.phone)) continue;
    std::string id = new_id();
    // disabled maps to status 'disabled', otherwise 'active'.
    conn->run("INSERT INTO users(id, phone, nickname, status, is_protected, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              id, std::string(u.phone), std::string(u.nickname), std::string(u.disabled ? "disabled" : "active"),
              u.is_protected, now - u.days_ago * kDayMs - 9 * kHourMs);
    for (const char* code : u.roles) bind(id, code);
  }

  conn->run("INSERT INTO service_meta(key, value) VALUES ('users_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
