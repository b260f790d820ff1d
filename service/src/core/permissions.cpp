/*
 * Defines the permission codes and the built-in roles in code, and sync_permission_catalog copies
 * both into the permissions, roles and role_permissions tables in one transaction. A permission's
 * position in the catalog becomes its sort_order. The grants of each built-in role are rewritten
 * from code on every sync, so rows added to those roles in the database do not outlast a sync.
 * Roles flagged for all permissions receive every row of the permissions table as it stands at
 * sync time.
 */
#include "core/permissions.h"

#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

const std::vector<PermissionDef>& permission_catalog() {
  // Fields are code, name, module and module_name, in the order the sync binds them. Several
  // modules, such as role, industry and platform, group more than one code prefix.
  static const std::vector<PermissionDef> defs = {
      {"dashboard:read", "查看数据看板", "dashboard", "数据"},
      {"content:read", "查看内容", "content", "内容"},
      {"account:write", "添加与解绑平台账号", "content", "内容"},
      {"catch:read", "查看获客", "catch", "获客"},
      {"attribution:read", "查看效果与标识", "attribution", "效果"},
      {"strategy:read", "查看策略", "strategy", "策略"},
      {"media:read", "查看素材", "media", "素材"},
      {"task:read", "查看任务", "task", "任务"},
      {"approval:read", "查看审批", "approval", "审批"},
      {"usage:read", "查看用量、充值与账单", "usage", "账户"},
      {"finance:read", "查看财务", "finance", "财务"},
      {"finance:approve", "审核退款与对账", "finance", "财务"},
      {"user:read", "查看用户", "user", "用户"},
      {"user:write", "管理用户", "user", "用户"},
      {"role:read", "查看角色", "role", "角色与权限"},
      {"role:write", "管理角色与权限", "role", "角色与权限"},
      {"permission:read", "查看权限", "role", "角色与权限"},
      {"skill:read", "查看技能与工具", "skill", "技能/工具"},
      {"skill:write", "管理技能与工具", "skill", "技能/工具"},
      {"prompt:read", "查看提示词", "prompt", "提示词"},
      {"prompt:write", "管理提示词", "prompt", "提示词"},
      {"subagent:read", "查看同事", "subagent", "同事"},
      {"subagent:write", "管理同事", "subagent", "同事"},
      {"model:read", "查看模型", "model", "模型"},
      {"model:write", "管理模型", "model", "模型"},
      {"billing:read", "查看计费定价", "billing", "计费定价"},
      {"billing:write", "管理价格与套餐", "billing", "计费定价"},
      {"industry:read", "查看行业包", "industry", "行业包与事件"},
      {"industry:write", "管理行业包", "industry", "行业包与事件"},
      {"event:read", "查看事件字典", "industry", "行业包与事件"},
      {"compliance:read", "查看合规", "compliance", "合规与发布策略"},
      {"compliance:write", "管理合规设置", "compliance", "合规与发布策略"},
      {"publish_policy:read", "查看发布策略", "compliance", "合规与发布策略"},
      {"publish_policy:write", "管理发布策略", "compliance", "合规与发布策略"},
      {"platform:read", "查看平台", "platform", "平台与凭证"},
      {"platform:write", "管理平台", "platform", "平台与凭证"},
      {"credential:read", "查看凭证", "platform", "平台与凭证"},
      {"credential:write", "管理凭证", "platform", "平台与凭证"},
      {"audit:read", "查看审计日志", "audit", "审计与协议"},
      {"legal:read", "查看协议", "audit", "审计与协议"},
      {"legal:write", "管理协议", "audit", "审计与协议"},
  };
  return defs;
}

const std::vector<BuiltinRoleDef>& builtin_roles() {
  // The fourth field marks roles that get every permission, which is why admin and owner have
  // empty lists.
  static const std::vector<BuiltinRoleDef> roles = {
      {"admin", "系统管理员", "拥有全部权限", true, {}},
      // The account that owns the workspace: every permission, and the users page
      // keeps it from being edited, disabled or deleted.
      {"owner", "所有者", "工作空间所有者，拥有全部权限", true, {}},
      {"operator",
       "运营",
       "内容、获客、策划与智能体工作",
       false,
       {"dashboard:read", "content:read", "account:write", "catch:read", "attribution:read",
        "strategy:read", "media:read", "task:read", "approval:read", "usage:read"}},
      // Refund applications reach finance as approval forms, decided through the approvals API.
      {"finance", "财务", "财务与计费", false,
       {"finance:read", "finance:approve", "usage:read", "billing:read", "approval:read"}},
      {"skill_reader", "技能只读", "仅可查看技能与工具", false, {"skill:read"}},
  };
  return roles;
}

void sync_permission_catalog(Connection& conn, std::int64_t now_ms) {
  Transaction tx(conn);
  int order = 0;
  // Permissions are upserted before roles so that the INSERT ... SELECT for the all-permission
  // roles sees codes that were just added.
  for (const auto& p : permission_catalog()) {
    // Upserting by code updates the existing rows; codes that have been removed from the catalog
    // are not deleted here.
    conn.run(
        "INSERT INTO permissions(code, name, module, module_name, sort_order) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(code) DO UPDATE SET name = excluded.name, module = excluded.module, "
        "module_name = excluded.module_name, sort_order = excluded.sort_order",
        p.code, p.name, p.module, p.module_name, order++);
  }
  for (const auto& r : builtin_roles()) {
    // On a conflict the new id and now_ms are discarded, so a role keeps its original id and
    // created_at across syncs.
    conn.run(
        "INSERT INTO roles(id, code, name, description, is_builtin, created_at) "
        "VALUES (?, ?, ?, ?, 1, ?) ON CONFLICT(code) DO UPDATE SET name = excluded.name, "
        "description = excluded.description, is_builtin = 1",
        new_id(), r.code, r.name, r.description, now_ms);
    // The id is read back because the one passed to the insert is not used when the role already
    // exists.
    auto st = conn.query("SELECT id FROM roles WHERE code = ?", r.code);
    st.step();
    std::string role_id = st.text(0);
    // Deleting and then reinserting makes the role's grants match the code exactly.
    conn.run("DELETE FROM role_permissions WHERE role_id = ?", role_id);
    if (r.all_permissions) {
      conn.run("INSERT INTO role_permissions(role_id, permission_code) SELECT ?, code FROM permissions",
               role_id);
    } else {
      for (const auto& code : r.permissions) {
        conn.run("INSERT INTO role_permissions(role_id, permission_code) VALUES (?, ?)", role_id,
                 code);
      }
    }
  }
  tx.commit();
}

}  // namespace orvane
