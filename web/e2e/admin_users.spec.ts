// The users, roles and permissions pages against the real service. Every user and
// role changed here is made here and removed in a finally; the demo users and roles
// that the other browser test files read are only looked at.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function call(token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${API_BASE}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "content-type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as { code: number; message: string; data: any };
}

// A phone no demo user has; random, so a retried test never meets its own leftovers.
const fresh_phone = () => `139${String(Math.floor(Math.random() * 1e8)).padStart(8, "0")}`;
const fresh_code = (prefix: string) => `${prefix}_${Math.random().toString(36).slice(2, 8)}`;

async function role_id(token: string, code: string): Promise<string> {
  const roles = await read_api(token, "/roles?page=1&page_size=100");
  return roles.items.find((r: { code: string }) => r.code === code).id;
}

async function user_id(token: string, phone: string): Promise<string | null> {
  const found = await read_api(token, `/users?page=1&page_size=20&keyword=${phone}`);
  return found.items[0]?.id ?? null;
}

async function remove_user(token: string, phone: string) {
  const id = await user_id(token, phone);
  if (id) await call(token, "DELETE", `/users/${id}`);
}

async function remove_role(token: string, code: string) {
  const roles = await read_api(token, "/roles?page=1&page_size=100");
  const found = roles.items.find((r: { code: string }) => r.code === code);
  if (found) await call(token, "DELETE", `/roles/${found.id}`);
}

async function open_admin(page: Page, route: string, token: string, title: string) {
  await open_app(page, route, { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton-list]")).toHaveCount(0);
}

const user_row = (page: Page, phone: string) => page.locator("tr[data-user-id]").filter({ hasText: phone });
const role_row = (page: Page, code: string) => page.locator(`tr[data-role-code="${code}"]`);

async function choose(page: Page, trigger: string, option: RegExp | string) {
  await page.getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option }).click();
}

async function expect_tip(page: Page, row: ReturnType<typeof user_row>, button: string, tip: string) {
  const btn = row.getByRole("button", { name: button, exact: true });
  await expect(btn).toBeDisabled();
  await btn.locator("xpath=..").hover();
  await expect(page.getByRole("tooltip").filter({ hasText: tip })).toBeVisible();
  await page.mouse.move(0, 0);
}

test.describe("users page", () => {
  test("list, owner and protected rows, debounced search, status filter", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    await open_admin(page, "/admin/users", admin, "用户");
    const total = (await read_api(admin, "/users?page=1&page_size=20")).total;
    await expect(page.locator("tr[data-user-id]")).toHaveCount(20);
    await expect(page.getByText(`共 ${total} 条`)).toBeVisible();
    await expect_no_serious_a11y_violations(page, "users list");

    // The owner cannot be touched; the protected administrator only not deleted.
    await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill(PHONES.admin);
    const owner = user_row(page, PHONES.admin);
    await expect(owner).toContainText("所有者");
    await expect(page.locator("tr[data-user-id]")).toHaveCount(1);
    await expect_tip(page, owner, "编辑", "所有者账号不可修改角色");
    await expect_tip(page, owner, "停用", "所有者账号不可停用");
    await expect_tip(page, owner, "删除", "所有者账号不可删除");

    await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill("13600000001");
    const protected_row = user_row(page, "13600000001");
    await expect(protected_row).toContainText("系统管理员");
    await expect(protected_row.getByRole("button", { name: "编辑" })).toBeEnabled();
    await expect(protected_row.getByRole("button", { name: "停用" })).toBeEnabled();
    await expect_tip(page, protected_row, "删除", "系统管理员不可删除");

    // Quick typing sends one request, for the whole keyword and page 1.
    await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill("");
    await expect(page.locator("tr[data-user-id]")).toHaveCount(20);
    await page.getByRole("button", { name: "第 2 页", exact: true }).click();
    const keywords: Array<[string | null, string | null]> = [];
    page.on("request", (r) => {
      const url = new URL(r.url());
      if (url.pathname.endsWith("/users") && r.method() === "GET") {
        keywords.push([url.searchParams.get("keyword"), url.searchParams.get("page")]);
      }
    });
    await page.getByRole("textbox", { name: "按昵称或手机号检索" }).pressSequentially("运营专员", { delay: 20 });
    await expect(page.locator("tr[data-user-id]").first()).toContainText("运营专员");
    await expect(page.getByRole("textbox", { name: "按昵称或手机号检索" })).toHaveValue("运营专员");
    expect(keywords).toEqual([["运营专员", "1"]]);

    // A status filter shows only that status; no match shows the empty state.
    await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill("");
    await choose(page, "状态筛选", "停用");
    const disabled = await read_api(admin, "/users?page=1&page_size=20&status=disabled");
    await expect(page.locator("tr[data-user-id]")).toHaveCount(disabled.items.length);
    for (const badge of await page.locator("tr[data-user-id] td:nth-child(4)").allTextContents()) expect(badge).toBe("停用");
    await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill("没有这个人%");
    await expect(page.getByText("没有匹配的用户")).toBeVisible();
    await expect(page.getByText("换个关键词或调整状态筛选试试")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "users, nothing matches");
  });

  test("create, refuse a taken phone, edit, disable, enable and delete a user", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const phone = fresh_phone();
    try {
      await open_admin(page, "/admin/users", admin, "用户");
      await page.getByRole("button", { name: "新建用户" }).click();
      const form = page.locator("[data-slot=user-form]");
      const submit = form.getByRole("button", { name: "创建用户" });
      await expect(form.getByText("手机号即登录账号：用户以「手机号 + 验证码」登录，无需密码")).toBeVisible();
      await expect(submit).toBeDisabled();
      await form.getByRole("textbox", { name: "显示名" }).fill("  测试员甲 ");
      await form.getByRole("textbox", { name: "手机号" }).fill(`${phone.slice(0, 3)}-${phone.slice(3)}9`);
      await expect(form.getByRole("textbox", { name: "手机号" })).toHaveValue(phone);
      await expect(submit).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "new user form");
      await choose(page, "选择角色", /^数据只读/);
      await expect(submit).toBeEnabled();

      // A number already registered: the service refuses and the form keeps what was typed.
      await form.getByRole("textbox", { name: "手机号" }).fill(PHONES.finance);
      await submit.click();
      await expect(notice(page, "该手机号已注册")).toBeVisible();
      await expect(form.getByRole("textbox", { name: "显示名" })).toHaveValue("  测试员甲 ");

      await form.getByRole("textbox", { name: "手机号" }).fill(phone);
      await submit.click();
      await expect(notice(page, "用户已添加")).toBeVisible();
      await expect(form).toHaveCount(0);
      const made = (await read_api(admin, `/users?page=1&page_size=20&keyword=${phone}`)).items[0];
      expect(made.nickname).toBe("测试员甲");
      expect(made.roles).toEqual(["data_viewer"]);

      await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill(phone);
      const row = user_row(page, phone);
      await expect(row).toContainText("数据只读");
      await row.getByRole("button", { name: "编辑" }).click();
      await expect(form.getByRole("textbox", { name: "手机号" })).toHaveAttribute("readonly", "");
      await expect(form.getByText("手机号即登录账号，创建后不可修改")).toBeVisible();
      await expect(form.getByRole("combobox", { name: "选择角色" })).toContainText("数据只读");
      await form.getByRole("textbox", { name: "显示名" }).fill("测试员乙");
      await choose(page, "选择角色", /^客户成功/);
      await form.getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "用户已更新")).toBeVisible();
      await expect(row).toContainText("测试员乙");
      await expect(row).toContainText("客户成功");

      await row.getByRole("button", { name: "停用" }).click();
      await expect(notice(page, "已停用该用户")).toBeVisible();
      await expect(row.locator("td").nth(3)).toHaveText("停用");
      await row.getByRole("button", { name: "启用" }).click();
      await expect(notice(page, "已启用该用户")).toBeVisible();
      await expect(row.locator("td").nth(3)).toHaveText("启用");

      await row.getByRole("button", { name: "删除" }).click();
      const dialog = page.getByRole("dialog", { name: "删除用户" });
      await expect(dialog).toContainText("确认删除用户「测试员乙」？其验证码记录与角色绑定将一并清理，该操作不可撤销。");
      await expect_no_serious_a11y_violations(page, "delete user dialog");
      await dialog.getByRole("button", { name: "确认删除" }).click();
      await expect(notice(page, "用户已删除")).toBeVisible();
      await expect(dialog).toHaveCount(0);
      await expect(page.getByText("没有匹配的用户")).toBeVisible();
      expect(await user_id(admin, phone)).toBeNull();
    } finally {
      await remove_user(admin, phone);
    }
  });

  test("editing a user with two roles warns and keeps the chosen one only", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const phone = fresh_phone();
    const made = await call(admin, "POST", "/users", {
      phone,
      nickname: "双角色测试",
      role_ids: [await role_id(admin, "data_viewer")],
    });
    expect(made.code).toBe(0);
    try {
      // A second role only the seed or the service can give.
      await open_admin(page, "/admin/users", admin, "用户");
      await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill("13600000002");
      const two = user_row(page, "13600000002");
      await expect(two.locator("td").nth(2).locator("[data-slot=badge]")).toHaveCount(2);
      await two.getByRole("button", { name: "编辑" }).click();
      const form = page.locator("[data-slot=user-form]");
      await expect(form.getByText("该用户当前持有多个角色，保存后将只保留所选角色")).toBeVisible();
      await expect_no_serious_a11y_violations(page, "edit form with two roles");
      await form.getByRole("button", { name: "取消" }).click();
      await expect(form).toHaveCount(0);

      // Saving one role on the made user leaves exactly that one.
      await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill(phone);
      await user_row(page, phone).getByRole("button", { name: "编辑" }).click();
      await expect(form.getByText("该用户当前持有多个角色，保存后将只保留所选角色")).toHaveCount(0);
      const bodies: unknown[] = [];
      page.on("request", (r) => {
        if (r.method() === "PATCH") bodies.push(r.postDataJSON());
      });
      await choose(page, "选择角色", /^活动策划/);
      await form.getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "用户已更新")).toBeVisible();
      expect(bodies).toEqual([{ nickname: "双角色测试", role_ids: [await role_id(admin, "campaign_planner")] }]);
    } finally {
      await remove_user(admin, phone);
    }
  });
});

test.describe("roles page", () => {
  test("create with code rules, edit, refuse deleting a held role, delete", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const code = fresh_code("e2e");
    try {
      await open_admin(page, "/admin/roles", admin, "角色");
      await expect(role_row(page, "admin")).toBeVisible();
      await expect_no_serious_a11y_violations(page, "roles list");
      const builtin = role_row(page, "finance");
      await expect_tip(page, builtin, "编辑", "内置角色由代码定义，不可修改");
      await expect_tip(page, builtin, "删除", "内置角色由代码定义，不可删除");
      await expect(role_row(page, "campaign_planner").locator("td").nth(2)).toHaveText("—");

      await page.getByRole("button", { name: "新建角色" }).click();
      const form = page.locator("[data-slot=role-form]");
      const submit = form.getByRole("button", { name: "创建角色" });
      await form.getByRole("textbox", { name: "角色名" }).fill("测试角色");
      for (const bad of ["Custom", "2custom"]) {
        await form.getByRole("textbox", { name: "角色代码" }).fill(bad);
        await expect(submit).toBeDisabled();
      }
      await form.getByRole("textbox", { name: "角色代码" }).fill(`  ${code} `);
      await expect(form.getByRole("textbox", { name: "角色代码" })).toHaveValue(code);
      await expect(submit).toBeEnabled();
      await expect_no_serious_a11y_violations(page, "new role form");

      // A code already taken is refused by the service, with the form left as typed.
      await form.getByRole("textbox", { name: "角色代码" }).fill("content_operator");
      await submit.click();
      await expect(notice(page, "角色代码「content_operator」已存在")).toBeVisible();
      await form.getByRole("textbox", { name: "角色代码" }).fill(code);
      await submit.click();
      await expect(notice(page, "角色已创建")).toBeVisible();
      const row = role_row(page, code);
      await expect(row).toContainText("测试角色");

      await row.getByRole("button", { name: "编辑" }).click();
      await expect(form.getByRole("textbox", { name: "角色代码" })).toHaveAttribute("readonly", "");
      await expect(form.getByText("角色代码创建后不可变更")).toBeVisible();
      await form.getByRole("textbox", { name: "描述" }).fill("  负责测试 ");
      await form.getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "角色已更新")).toBeVisible();
      await expect(row.locator("td").nth(2)).toHaveText("负责测试");

      // The demo operator's role is held: the service refuses and the dialog stays.
      await role_row(page, "content_operator").getByRole("button", { name: "删除" }).click();
      const dialog = page.getByRole("dialog", { name: "删除角色" });
      await expect(dialog).toContainText("确认删除角色「内容运营」？该操作不可撤销；仍被用户引用的角色需先解绑用户。");
      await expect_no_serious_a11y_violations(page, "delete role dialog");
      await dialog.getByRole("button", { name: "确认删除" }).click();
      await expect(notice(page, "请先为这些用户更换角色后再删除")).toBeVisible();
      await expect(dialog).toBeVisible();
      await dialog.getByRole("button", { name: "取消" }).click();
      await expect(role_row(page, "content_operator")).toBeVisible();

      await row.getByRole("button", { name: "删除" }).click();
      await dialog.getByRole("button", { name: "确认删除" }).click();
      await expect(notice(page, "角色已删除")).toBeVisible();
      await expect(row).toHaveCount(0);
    } finally {
      await remove_role(admin, code);
    }
  });
});

test.describe("permissions page", () => {
  test("working set: tick, untick, 全选, switching discards, save", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const code = fresh_code("perm");
    const made = await call(admin, "POST", "/roles", { code, name: "权限测试角色" });
    expect(made.code).toBe(0);
    try {
      await open_admin(page, "/admin/permissions", admin, "权限");
      const grid = page.locator("[data-slot=permission-grid]");
      const save = grid.getByRole("button", { name: "保存权限" });
      await expect(page.locator("[data-role-code=admin]")).toContainText("全部");

      // The first role is selected: a built-in one, shown read-only.
      await expect(grid).toContainText("内置角色「系统管理员」：权限由后端代码定义并在启动时同步，此处展示完整清单供查阅，不可勾选调整。");
      await expect(grid.getByText("当前角色的权限不可调整，完整清单如下")).toBeVisible();
      await expect(grid.getByRole("checkbox", { name: /查看用户/ })).toBeDisabled();
      await expect(grid.getByRole("checkbox", { name: "全选" })).toHaveCount(0);
      await save.locator("xpath=..").hover();
      await expect(page.getByRole("tooltip").filter({ hasText: "当前角色的权限不可调整" })).toBeVisible();
      await page.mouse.move(0, 0);
      await expect_no_serious_a11y_violations(page, "permissions, built-in role");

      await page.locator(`[data-role-code=${code}]`).click();
      await expect(grid.getByText("为「权限测试角色」勾选可操作的功能与动作，保存后立即生效")).toBeVisible();
      await expect(save).toBeDisabled();
      const strategy = grid.getByRole("checkbox", { name: /查看策略/ });
      await strategy.click();
      await expect(save).toBeEnabled();
      await strategy.click();
      await expect(save).toBeDisabled();

      // 全选 of one module, then switching away and back forgets it.
      const user_module = grid.locator("[data-module=user]");
      await user_module.getByRole("checkbox", { name: "全选" }).click();
      await expect(user_module.getByRole("checkbox", { name: /查看用户/ })).toBeChecked();
      await expect(user_module.getByRole("checkbox", { name: /管理用户/ })).toBeChecked();
      await expect_no_serious_a11y_violations(page, "permissions, editable with ticks");
      await page.locator("[data-role-code=finance]").click();
      await page.locator(`[data-role-code=${code}]`).click();
      await expect(user_module.getByRole("checkbox", { name: /查看用户/ })).not.toBeChecked();
      await expect(save).toBeDisabled();

      await strategy.click();
      await user_module.getByRole("checkbox", { name: "全选" }).click();
      await user_module.getByRole("checkbox", { name: /管理用户/ }).click();
      await expect(user_module.getByRole("checkbox", { name: "全选" })).not.toBeChecked();
      await save.click();
      await expect(notice(page, "权限已保存")).toBeVisible();
      await expect(save).toBeDisabled();
      const role = (await read_api(admin, "/roles?page=1&page_size=100")).items.find((r: { code: string }) => r.code === code);
      expect(new Set(role.permissions)).toEqual(new Set(["strategy:read", "user:read"]));
      await expect(strategy).toBeChecked();
    } finally {
      await remove_role(admin, code);
    }
  });
});

test("read-only administrator: every change is shown but disabled", async ({ page }) => {
  const admin = await token_for(PHONES.admin);
  const code = fresh_code("viewer");
  const phone = fresh_phone();
  const role = await call(admin, "POST", "/roles", { code, name: "只读管理员" });
  expect(role.code).toBe(0);
  try {
    const put = await call(admin, "PUT", `/roles/${role.data.id}/permissions`, {
      permission_codes: ["user:read", "role:read", "permission:read"],
    });
    expect(put.code).toBe(0);
    expect((await call(admin, "POST", "/users", { phone, nickname: "只读员", role_ids: [role.data.id] })).code).toBe(0);
    const reader = await token_for(phone);

    await open_admin(page, "/admin/users", reader, "用户");
    await expect(page.getByRole("button", { name: "新建用户" })).toBeDisabled();
    const first = page.locator("tr[data-user-id]").first();
    for (const name of ["编辑", "删除"]) await expect(first.getByRole("button", { name })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "users, read-only");

    await page.goto(page.url().replace(/#.*$/, "#/admin/roles"));
    await expect(page.getByRole("heading", { level: 1, name: "角色" })).toBeVisible();
    await expect(page.getByRole("button", { name: "新建角色" })).toBeDisabled();
    await expect(role_row(page, code).getByRole("button", { name: "编辑" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "roles, read-only");

    await page.goto(page.url().replace(/#.*$/, "#/admin/permissions"));
    const grid = page.locator("[data-slot=permission-grid]");
    await page.locator(`[data-role-code=${code}]`).click();
    await expect(grid).toContainText("当前账号没有「角色」写入权限，仅可查看权限清单。");
    await expect(grid.getByRole("checkbox", { name: /查看用户/ })).toBeChecked();
    await expect(grid.getByRole("checkbox", { name: /查看用户/ })).toBeDisabled();
    await expect(grid.getByRole("button", { name: "保存权限" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "permissions, read-only");

    // The service refuses what the page disables.
    const refused = await call(reader, "DELETE", `/roles/${role.data.id}`);
    expect(refused.code).toBe(403);
  } finally {
    await remove_user(admin, phone);
    await remove_role(admin, code);
  }
});
