import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send, set_session_gate } from "@/core/api";
import { session_store } from "@/session/session_store";
import PermissionsPage from "./permissions_page";
import type { AdminUser, PermissionModule, Role } from "./types";
import UsersPage from "./users_page";

vi.setConfig({ testTimeout: 30_000 });

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

const role = (id: string, code: string, permissions: string[], is_builtin = false): Role => ({
  id,
  code,
  name: `${code} 角色`,
  description: null,
  is_builtin,
  permissions,
  created_at: "2026-12-01T00:00:00.000Z",
});
const ROLES = [role("r1", "admin", ["user:read", "user:write"], true), role("r2", "custom_a", ["user:read"]), role("r3", "custom_b", [])];
const CATALOGUE: PermissionModule[] = [
  {
    module: "user",
    module_name: "用户",
    permissions: [
      { code: "user:read", name: "查看用户" },
      { code: "user:write", name: "管理用户" },
    ],
  },
];
const USERS: AdminUser[] = Array.from({ length: 20 }, (_, i) => ({
  id: `u${i}`,
  phone: `139000000${String(i).padStart(2, "0")}`,
  nickname: `用户${i}`,
  roles: ["custom_a"],
  status: "active",
  is_protected: false,
  created_at: "2026-12-01T00:00:00.000Z",
}));

type Query = Record<string, unknown>;

function answer() {
  request.mockImplementation((path: string) => {
    if (path === "/roles") return Promise.resolve({ items: ROLES, total: ROLES.length });
    if (path === "/permissions") return Promise.resolve(CATALOGUE);
    if (path === "/users") return Promise.resolve({ items: USERS, total: 45 });
    return Promise.reject(new Error(`unexpected read ${path}`));
  });
}

const user_queries = () =>
  request.mock.calls.filter(([path]) => path === "/users").map(([, options]) => (options as { query: Query }).query);

function sign_in(permissions: string[]) {
  session_store.set_state({ status: "authenticated", profile: { phone: "13800000001", nickname: null, avatar_url: null, roles: [], permissions } });
  set_session_gate({ get: () => "user:1", subscribe: () => () => {} });
}

const show = (page: React.ReactElement) => render(<MemoryRouter>{page}</MemoryRouter>);

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  answer();
  sign_in(["user:read", "user:write", "role:read", "role:write", "permission:read"]);
});
afterEach(() => {
  vi.useRealTimers();
  set_session_gate(null);
  session_store.set_state({ status: "idle", profile: null });
});

describe("users page search", () => {
  it("sends one request for the trimmed keyword 300 ms after the last keystroke, on page 1", async () => {
    vi.useFakeTimers();
    show(<UsersPage />);
    await act(async () => {
      await vi.runOnlyPendingTimersAsync();
    });
    fireEvent.click(screen.getByRole("button", { name: "第 2 页" }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(user_queries().at(-1)).toMatchObject({ page: 2 });
    const before = user_queries().length;

    const box = screen.getByRole("textbox", { name: "按昵称或手机号检索" });
    for (const typed of ["运", "运营", " 运营 "]) {
      fireEvent.change(box, { target: { value: typed } });
      expect(box).toHaveProperty("value", typed);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(299);
      });
    }
    expect(user_queries()).toHaveLength(before);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(user_queries().slice(before)).toEqual([{ page: 1, page_size: 20, keyword: "运营", status: undefined }]);
  });

  it("a pending keyword is dropped when the page closes", async () => {
    vi.useFakeTimers();
    const view = show(<UsersPage />);
    await act(async () => {
      await vi.runOnlyPendingTimersAsync();
    });
    const before = user_queries().length;
    fireEvent.change(screen.getByRole("textbox", { name: "按昵称或手机号检索" }), { target: { value: "王" } });
    view.unmount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(user_queries()).toHaveLength(before);
  });
});

describe("permissions page", () => {
  it("switching roles drops unsaved ticks, and saving sends the working set", async () => {
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: null });
    show(<PermissionsPage />);
    // The first role is built in: shown, not changeable.
    expect(await screen.findByText("当前角色的权限不可调整，完整清单如下")).toBeTruthy();
    expect(screen.getByRole("checkbox", { name: /查看用户/ })).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("button", { name: /custom_a 角色/ }));
    const save = screen.getByRole("button", { name: "保存权限" });
    const write = screen.getByRole("checkbox", { name: /管理用户/ });
    fireEvent.click(write);
    expect(save).toHaveProperty("disabled", false);

    fireEvent.click(screen.getByRole("button", { name: /custom_b 角色/ }));
    fireEvent.click(screen.getByRole("button", { name: /custom_a 角色/ }));
    expect(screen.getByRole("checkbox", { name: /管理用户/ }).getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("button", { name: "保存权限" })).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("checkbox", { name: "全选" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "保存权限" }));
    });
    expect(send).toHaveBeenCalledWith("/roles/r2/permissions", {
      method: "PUT",
      body: { permission_codes: ["user:read", "user:write"] },
    });
    // The saved set is now the stored one: nothing left to save.
    expect(screen.getByRole("button", { name: "保存权限" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("checkbox", { name: /管理用户/ }).getAttribute("aria-checked")).toBe("true");
  });

  it("a failed catalogue read shows the failure in the permission card", async () => {
    request.mockImplementation((path: string) =>
      path === "/permissions" ? Promise.reject(new Error("服务异常，请稍后重试")) : Promise.resolve({ items: ROLES, total: 3 }),
    );
    show(<PermissionsPage />);
    expect(await screen.findByText("权限加载失败")).toBeTruthy();
    expect(screen.getByText("服务异常，请稍后重试")).toBeTruthy();
  });
});
