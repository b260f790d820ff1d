import type { LucideIcon } from "lucide-react";
import {
  ArrowUpRight, Banknote, BookOpen, Bot, Boxes, ClipboardCheck, Cpu, CreditCard, FileClock, FileText,
  GitBranch, Globe, Image, Inbox, KeyRound, Landmark, LayoutDashboard, ListChecks, Receipt, Scale, Send,
  ShieldCheck, SlidersHorizontal, SquarePen, TrendingDown, TrendingUp, Undo2, Users, Wallet,
} from "lucide-react";

export type NavItem = {
  key: string;
  href: string;
  label: string;
  icon: LucideIcon;
  order: number;
  /** One code, or a list of which any one suffices. */
  permission?: string | readonly string[];
  /** `later` keeps the item out of the sidebar while its route still works. */
  stage?: "later";
};

export type NavGroup = {
  key: string;
  label: string;
  order: number;
  kind?: "accounts";
  items: NavItem[];
};

export const NAV_GROUPS: readonly NavGroup[] = [
  { key: "accounts", label: "账号", order: 1, kind: "accounts", items: [] },
  {
    key: "tallow", label: "内容运营", order: 2, items: [
      { key: "dashboard", href: "/dashboard", label: "数据", icon: LayoutDashboard, order: 1, permission: "dashboard:read" },
      { key: "content", href: "/content", label: "内容", icon: SquarePen, order: 2, permission: "content:read" },
      { key: "catch", href: "/catch", label: "获客", icon: Inbox, order: 3, permission: "catch:read" },
      { key: "attribution", href: "/attribution", label: "效果", icon: GitBranch, order: 4, permission: "attribution:read" },
      { key: "strategy", href: "/strategy", label: "策略", icon: TrendingUp, order: 5, permission: "strategy:read" },
    ],
  },
  {
    key: "resources", label: "资源", order: 3, items: [
      { key: "media", href: "/media", label: "素材", icon: Image, order: 1, permission: "media:read" },
    ],
  },
  {
    key: "execute", label: "执行", order: 4, items: [
      { key: "tasks", href: "/tasks", label: "任务", icon: ListChecks, order: 1, permission: "task:read" },
      { key: "approvals", href: "/approvals", label: "审批", icon: ClipboardCheck, order: 2, permission: "approval:read" },
    ],
  },
  {
    key: "account", label: "账户", order: 5, items: [
      { key: "account-usage", href: "/account/usage", label: "用量", icon: Wallet, order: 1, permission: "usage:read" },
      { key: "account-recharge", href: "/account/recharge", label: "充值/订阅", icon: CreditCard, order: 2, permission: "usage:read" },
      { key: "account-bill", href: "/account/bill", label: "账单", icon: Receipt, order: 3, permission: "usage:read" },
    ],
  },
  {
    key: "admin", label: "配置", order: 6, items: [
      { key: "admin-users", href: "/admin/users", label: "用户", icon: Users, order: 1, permission: "user:read" },
      { key: "admin-roles", href: "/admin/roles", label: "角色", icon: ShieldCheck, order: 2, permission: "role:read" },
      { key: "admin-permissions", href: "/admin/permissions", label: "权限", icon: KeyRound, order: 3, permission: "permission:read" },
      { key: "admin-generation", href: "/admin/generation", label: "技能/工具", icon: SlidersHorizontal, order: 4, permission: ["skill:read", "prompt:read"] },
      { key: "admin-colleagues", href: "/admin/colleagues", label: "同事", icon: Bot, order: 5, permission: ["subagent:read", "prompt:read"] },
      { key: "admin-models", href: "/admin/models", label: "模型", icon: Cpu, order: 6, permission: "model:read" },
      { key: "admin-pricing", href: "/admin/pricing", label: "计费定价", icon: CreditCard, order: 7, permission: "billing:read" },
      { key: "admin-industry-packs", href: "/admin/industry-packs", label: "行业包", icon: Boxes, order: 8, permission: "industry:read" },
      { key: "admin-event-dictionary", href: "/admin/event-dictionary", label: "事件字典", icon: BookOpen, order: 9, permission: "event:read", stage: "later" },
      { key: "admin-compliance", href: "/admin/compliance", label: "合规", icon: Scale, order: 10, permission: "compliance:read" },
      { key: "admin-publish-policies", href: "/admin/publish-policies", label: "发布策略", icon: Send, order: 11, permission: "publish_policy:read" },
      { key: "admin-platforms", href: "/admin/platforms", label: "平台", icon: Globe, order: 12, permission: "platform:read" },
      { key: "admin-audit-logs", href: "/admin/audit-logs", label: "审计日志", icon: FileClock, order: 13, permission: "audit:read" },
      { key: "admin-legal", href: "/admin/legal", label: "协议", icon: FileText, order: 14, permission: "legal:read" },
    ],
  },
  {
    key: "finance", label: "财务", order: 7, items: [
      { key: "finance-income", href: "/finance/income", label: "收入", icon: Landmark, order: 1, permission: "finance:read" },
      { key: "finance-expense", href: "/finance/expense", label: "支出", icon: TrendingDown, order: 2, permission: "finance:read" },
      { key: "finance-refund", href: "/finance/refund", label: "退款", icon: Undo2, order: 3, permission: "finance:read" },
    ],
  },
];

/** Never in the sidebar, but they decide the current item (and so the guard) for their paths. */
export const EXTRA_NAV_ITEMS: readonly NavItem[] = [
  { key: "accounts", href: "/accounts", label: "账号", icon: ArrowUpRight, order: 1 },
  { key: "attribution-codes", href: "/attribution/codes", label: "标识管理", icon: Banknote, order: 2, permission: "attribution:read" },
];

export function is_item_allowed(item: NavItem, has: (code: string) => boolean): boolean {
  if (item.permission === undefined) return true;
  if (typeof item.permission === "string") return has(item.permission);
  return item.permission.some(has);
}

export function visible_nav_groups(has: (code: string) => boolean, groups: readonly NavGroup[] = NAV_GROUPS): NavGroup[] {
  return groups
    .map((group) => ({
      ...group,
      items: group.items
        .filter((item) => item.stage !== "later" && is_item_allowed(item, has))
        .sort((a, b) => a.order - b.order),
    }))
    .filter((group) => group.kind === "accounts" || group.items.length > 0)
    .sort((a, b) => a.order - b.order);
}

// Longest href first so /attribution/codes wins over /attribution; the sort is
// stable, so equal lengths keep table order.
const ITEMS_BY_SPECIFICITY: readonly NavItem[] = [...NAV_GROUPS.flatMap((group) => group.items), ...EXTRA_NAV_ITEMS].sort(
  (a, b) => b.href.length - a.href.length,
);

export function find_current_nav_item(path: string): NavItem | null {
  return ITEMS_BY_SPECIFICITY.find((item) => path === item.href || path.startsWith(item.href + "/")) ?? null;
}
