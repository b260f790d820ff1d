import { describe, expect, it } from "vitest";
import { EXTRA_NAV_ITEMS, NAV_GROUPS, find_current_nav_item, visible_nav_groups } from "./nav";

const every_code = new Set(
  [...NAV_GROUPS.flatMap((group) => group.items), ...EXTRA_NAV_ITEMS].flatMap((item) =>
    item.permission === undefined ? [] : typeof item.permission === "string" ? [item.permission] : [...item.permission],
  ),
);
const has_from = (codes: Iterable<string>) => {
  const set = new Set(codes);
  return (code: string) => set.has(code);
};
const shape = (groups: ReturnType<typeof visible_nav_groups>) =>
  groups.map((group) => [group.key, group.items.map((item) => item.key)]);

describe("visible_nav_groups", () => {
  it("gives an administrator every group in order, without the event dictionary", () => {
    const groups = visible_nav_groups(has_from(every_code));
    expect(groups.map((group) => group.key)).toEqual(["accounts", "tallow", "resources", "execute", "account", "admin", "finance"]);
    const admin = groups.find((group) => group.key === "admin")!;
    expect(admin.items.map((item) => item.key)).not.toContain("admin-event-dictionary");
    expect(admin.items).toHaveLength(13);
    expect(groups.find((group) => group.key === "tallow")!.items.map((item) => item.label)).toEqual(["数据", "内容", "获客", "效果", "策略"]);
  });

  it.each([
    ["only skill:read", ["skill:read"], [["accounts", []], ["admin", ["admin-generation"]]]],
    ["only prompt:read", ["prompt:read"], [["accounts", []], ["admin", ["admin-generation", "admin-colleagues"]]]],
    ["no permissions", [], [["accounts", []]]],
    ["event:read alone (item is staged for later)", ["event:read"], [["accounts", []]]],
    ["finance clerk", ["finance:read", "usage:read"], [["accounts", []], ["account", ["account-usage", "account-recharge", "account-bill"]], ["finance", ["finance-income", "finance-expense", "finance-refund"]]]],
  ])("for a user with %s", (_name, codes, expected) => {
    expect(shape(visible_nav_groups(has_from(codes)))).toEqual(expected);
  });

  it("orders groups and items by their order fields, not their position", () => {
    const groups = visible_nav_groups(() => true, [
      { key: "b", label: "B", order: 2, items: [{ key: "b2", href: "/b2", label: "", icon: NAV_GROUPS[1].items[0].icon, order: 2 }, { key: "b1", href: "/b1", label: "", icon: NAV_GROUPS[1].items[0].icon, order: 1 }] },
      { key: "a", label: "A", order: 1, kind: "accounts", items: [] },
    ]);
    expect(shape(groups)).toEqual([["a", []], ["b", ["b1", "b2"]]]);
  });
});

describe("find_current_nav_item", () => {
  it.each([
    ["/dashboard", "dashboard"],
    ["/attribution/codes", "attribution-codes"],
    ["/attribution", "attribution"],
    ["/attribution/other", "attribution"],
    ["/content/anything", "content"],
    ["/admin/roles/anything", "admin-roles"],
    ["/admin/event-dictionary", "admin-event-dictionary"],
    ["/accounts", "accounts"],
    ["/account/usage", "account-usage"],
    ["/contentx", null],
    ["/account", null],
    ["/chat/abc", null],
    ["/legal/privacy_policy", null],
    ["/", null],
  ])("%s -> %s", (path, key) => {
    expect(find_current_nav_item(path)?.key ?? null).toBe(key);
  });
});
