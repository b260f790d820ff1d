import { describe, expect, it } from "vitest";
import {
  can_submit_role,
  can_submit_user,
  draft_of_user,
  holds_everything,
  module_fully_selected,
  phone_input,
  role_code_input,
  role_create_body,
  same_codes,
  toggle_code,
  toggle_module,
  user_row_actions,
} from "./rules";
import type { AdminUser, PermissionModule, Role } from "./types";

const user = (patch: Partial<AdminUser>): AdminUser => ({
  id: "u1",
  phone: "13600000001",
  nickname: "陈静",
  roles: [],
  status: "active",
  is_protected: false,
  created_at: "2026-12-01T00:00:00.000Z",
  ...patch,
});

const role = (id: string, code: string, permissions: string[] = []): Role => ({
  id,
  code,
  name: code,
  description: null,
  is_builtin: false,
  permissions,
  created_at: "2026-12-01T00:00:00.000Z",
});

const CONTENT: PermissionModule = {
  module: "content",
  module_name: "内容",
  permissions: [
    { code: "content:read", name: "查看内容" },
    { code: "account:write", name: "添加与解绑平台账号" },
  ],
};
const USER: PermissionModule = {
  module: "user",
  module_name: "用户",
  permissions: [
    { code: "user:read", name: "查看用户" },
    { code: "user:write", name: "管理用户" },
  ],
};

describe("the permission working set", () => {
  it.each([
    [[], [], true],
    [["a", "b"], ["b", "a"], true],
    [["a"], ["a", "b"], false],
    [["a", "b"], ["a", "c"], false],
    [["a", "a"], ["a"], true],
  ])("same_codes(%j, %j) is %s", (a, b, expected) => {
    expect(same_codes(a, b)).toBe(expected);
    expect(same_codes(b, a)).toBe(expected);
  });

  it("ticking and unticking the same code leaves the set equal to the stored one", () => {
    const stored = ["content:read", "user:read"];
    const ticked = toggle_code(stored, "user:write", true);
    expect(same_codes(ticked, stored)).toBe(false);
    expect(same_codes(toggle_code(ticked, "user:write", false), stored)).toBe(true);
    // Unticking and ticking back again is no change either, though the order moved.
    const moved = toggle_code(toggle_code(stored, "content:read", false), "content:read", true);
    expect(moved).toEqual(["user:read", "content:read"]);
    expect(same_codes(moved, stored)).toBe(true);
  });

  it("ticking a held code twice does not duplicate it", () => {
    expect(toggle_code(["content:read"], "content:read", true)).toEqual(["content:read"]);
  });

  it("全选 adds the module's missing codes once and off removes only that module", () => {
    const start = ["content:read", "user:read"];
    const on = toggle_module(start, CONTENT, true);
    expect(on).toEqual(["content:read", "user:read", "account:write"]);
    expect(module_fully_selected(on, CONTENT)).toBe(true);
    expect(module_fully_selected(on, USER)).toBe(false);
    const off = toggle_module(on, CONTENT, false);
    expect(off).toEqual(["user:read"]);
    expect(module_fully_selected(off, CONTENT)).toBe(false);
  });

  it("a role is marked 全部 only when it holds every catalogue code", () => {
    const every = ["content:read", "account:write", "user:read", "user:write"];
    expect(holds_everything(role("r", "r", every), [CONTENT, USER])).toBe(true);
    expect(holds_everything(role("r", "r", every.slice(1)), [CONTENT, USER])).toBe(false);
    expect(holds_everything(role("r", "r", []), [])).toBe(false);
  });
});

describe("the role form", () => {
  const draft = (code: string, name = "产品运营", description = "") => ({ code, name, description });
  it.each([
    ["custom_2", true],
    ["Custom", false],
    ["2custom", false],
    ["_custom", false],
    ["custom-role", false],
    ["", false],
    ["a".repeat(64), true],
    ["a".repeat(65), false],
  ])("code %j when creating: %s", (code, expected) => {
    expect(can_submit_role(draft(code), false, true, false)).toBe(expected);
  });

  it.each([
    ["blank name", draft("custom", "   "), false, true, false, false],
    ["long name", draft("custom", "名".repeat(65)), false, true, false, false],
    ["64 characters of Chinese", draft("custom", "名".repeat(64)), false, true, false, true],
    ["long description", draft("custom", "甲", "d".repeat(256)), false, true, false, false],
    ["no role:write", draft("custom"), false, false, false, false],
    ["submitting", draft("custom"), false, true, true, false],
    ["editing ignores the code", draft("Legacy-Code"), true, true, false, true],
  ])("%s", (_label, d, editing, can_write, submitting, expected) => {
    expect(can_submit_role(d, editing, can_write, submitting)).toBe(expected);
  });

  it("keeps the code free of outer spaces and sends a description only when there is one", () => {
    expect(role_code_input("  custom_role ")).toBe("custom_role");
    expect(role_create_body(draft("custom", " 产品运营 ", "   "))).toEqual({ code: "custom", name: "产品运营" });
    expect(role_create_body(draft("custom", "产品", " 负责产品 "))).toEqual({
      code: "custom",
      name: "产品",
      description: "负责产品",
    });
  });
});

describe("the user form", () => {
  const roles = [role("r-admin", "admin"), role("r-fin", "finance"), role("r-ops", "content_operator")];

  it("keeps digits only and cuts the phone at 11", () => {
    expect(phone_input("138-0000 0001")).toBe("13800000001");
    expect(phone_input("138000000012")).toBe("13800000001");
  });

  it.each([
    ["valid", { phone: "13912340001", nickname: "王小明", role_id: "r" }, false, true],
    ["phone starting 12", { phone: "12912340001", nickname: "王小明", role_id: "r" }, false, false],
    ["short phone", { phone: "1391234000", nickname: "王小明", role_id: "r" }, false, false],
    ["blank name", { phone: "13912340001", nickname: "  ", role_id: "r" }, false, false],
    ["no role", { phone: "13912340001", nickname: "王小明", role_id: "" }, false, false],
    ["editing skips the phone", { phone: "", nickname: "王小明", role_id: "r" }, true, true],
  ])("%s", (_label, d, editing, expected) => {
    expect(can_submit_user(d, editing, true, false)).toBe(expected);
    expect(can_submit_user(d, editing, false, false)).toBe(false);
    expect(can_submit_user(d, editing, true, true)).toBe(false);
  });

  it("prefills the first listed role the user holds, or none", () => {
    expect(draft_of_user(user({ roles: ["finance", "content_operator"] }), roles).role_id).toBe("r-fin");
    expect(draft_of_user(user({ roles: ["content_operator", "admin"] }), roles).role_id).toBe("r-admin");
    expect(draft_of_user(user({ roles: ["gone"], nickname: null }), roles)).toEqual({
      phone: "13600000001",
      nickname: "",
      role_id: "",
    });
  });
});

describe("row actions", () => {
  it.each([
    ["owner", user({ roles: ["admin", "owner"], is_protected: true }), true, [true, true, true], ["所有者账号不可修改角色", "所有者账号不可停用", "所有者账号不可删除"]],
    ["protected", user({ roles: ["admin"], is_protected: true }), true, [false, false, true], [null, null, "系统管理员不可删除"]],
    ["plain", user({ roles: ["finance"] }), true, [false, false, false], [null, null, null]],
    ["no user:write", user({ roles: ["finance"] }), false, [true, true, true], [null, null, null]],
  ])("%s", (_label, u, can_write, disabled, tips) => {
    const a = user_row_actions(u, can_write, false);
    expect([a.edit.disabled, a.status.disabled, a.remove.disabled]).toEqual(disabled);
    expect([a.edit.tip, a.status.tip, a.remove.tip]).toEqual(tips);
  });

  it("a running status change disables only the status button", () => {
    const a = user_row_actions(user({}), true, true);
    expect([a.edit.disabled, a.status.disabled, a.remove.disabled]).toEqual([false, true, false]);
  });
});
