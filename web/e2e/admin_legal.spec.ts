// The agreements page as the administrator. The one save puts the original text back
// in a finally, so the public pages of later tests read the seeded agreement.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_legal(page: Page, token: string) {
  await open_app(page, "/admin/legal", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "协议配置" })).toBeVisible();
}

const title_box = (page: Page) => page.getByRole("textbox", { name: "标题" });
const body_box = (page: Page) => page.getByRole("textbox", { name: "正文（Markdown）" });
const save_button = (page: Page) => page.getByRole("button", { name: "保存" });
const doc_button = (page: Page, name: string) => page.getByRole("navigation", { name: "协议文档" }).getByRole("button", { name });

async function put_document(token: string, code: string, body: { title: string; content: string }) {
  const response = await fetch(`${API_BASE}/legal/documents/${code}`, {
    method: "PUT",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  expect(((await response.json()) as { code: number }).code).toBe(0);
}

test.describe("agreements page", () => {
  test("edits: restoring disables save, blank body refused, switching drops edits, a failed and a good save", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const [user, privacy] = await read_api(token, "/legal/documents");
    const puts = sent_bodies(page, "PUT", /\/legal\/documents\/user_agreement$/);
    try {
      await open_legal(page, token);
      await expect(doc_button(page, "用户协议")).toHaveAttribute("aria-current", "true");
      await expect(title_box(page)).toHaveValue(user.title);
      await expect(body_box(page)).toHaveValue(user.content);
      await expect(save_button(page)).toBeDisabled();
      await expect(page.getByText("（当前账号无修改权限）")).toHaveCount(0);
      await expect_no_serious_a11y_violations(page, "agreements page");

      await title_box(page).fill("用户服务协议");
      await expect(save_button(page)).toBeEnabled();
      await title_box(page).fill(user.title);
      await expect(save_button(page)).toBeDisabled();

      await body_box(page).fill("  \n\n   \n");
      await expect(save_button(page)).toBeDisabled();

      // Another document drops the edits without asking; coming back shows the stored text.
      await body_box(page).fill("# 未保存的修改");
      await expect(save_button(page)).toBeEnabled();
      await doc_button(page, "隐私政策").click();
      await expect(doc_button(page, "隐私政策")).toHaveAttribute("aria-current", "true");
      await expect(title_box(page)).toHaveValue(privacy.title);
      await expect(body_box(page)).toHaveValue(privacy.content);
      await doc_button(page, "用户协议").click();
      await expect(body_box(page)).toHaveValue(user.content);

      // A refused save keeps the edits and shows the service's message.
      const edited = "# 用户协议（2027 版）\n\n第一条 本协议自发布之日起生效。\n";
      await page.route("**/api/v1/legal/documents/user_agreement", (route) =>
        route.request().method() === "PUT"
          ? route.fulfill({ status: 400, json: { code: 400, message: "协议正文不能超过 100000 个字符", data: null } })
          : route.fallback(),
      );
      await title_box(page).fill("  用户协议（新版） ");
      await body_box(page).fill(edited);
      await save_button(page).click();
      await expect(notice(page, "协议正文不能超过 100000 个字符")).toBeVisible();
      await expect(body_box(page)).toHaveValue(edited);
      await page.unroute("**/api/v1/legal/documents/user_agreement");

      await save_button(page).click();
      await expect(notice(page, "协议已保存，公开页面即时生效")).toBeVisible();
      expect(puts.at(-1)).toEqual({ title: "用户协议（新版）", content: edited });
      await expect(title_box(page)).toHaveValue("用户协议（新版）");
      await expect(save_button(page)).toBeDisabled();
      const shown = await fetch(`${API_BASE}/legal/documents/user_agreement`).then((r) => r.json());
      expect(shown.data.content).toBe(edited);
      await expect_no_serious_a11y_violations(page, "agreements page, saved");
    } finally {
      await put_document(token, "user_agreement", { title: user.title, content: user.content });
    }
  });

  test("read-only without legal:write; a missing document; a failed load", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/api/v1/auth/profile", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.permissions = body.data.permissions.filter((code: string) => code !== "legal:write");
      await route.fulfill({ response, json: body });
    });
    let answer: "real" | "privacy_only" | "fail" = "real";
    await page.route("**/api/v1/legal/documents", async (route) => {
      if (answer === "fail") {
        return route.fulfill({ status: 500, json: { code: 500, message: "协议存储暂不可用", data: null } });
      }
      if (answer === "privacy_only") {
        const response = await route.fetch();
        const body = await response.json();
        body.data = body.data.filter((doc: { code: string }) => doc.code === "privacy_policy");
        return route.fulfill({ response, json: body });
      }
      return route.fallback();
    });
    await open_legal(page, token);
    await expect(title_box(page)).toBeDisabled();
    await expect(body_box(page)).toBeDisabled();
    await expect(save_button(page)).toBeDisabled();
    await expect(page.getByText(/最近更新：.*（当前账号无修改权限）/)).toBeVisible();
    await expect_no_serious_a11y_violations(page, "agreements page, read-only");

    answer = "privacy_only";
    await page.reload();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(page.getByText("协议不存在")).toBeVisible();
    await expect(page.getByText("请确认后端已初始化协议种子文档")).toBeVisible();
    await doc_button(page, "隐私政策").click();
    await expect(title_box(page)).toHaveValue("隐私政策");
    await expect_no_serious_a11y_violations(page, "agreements page, missing document");

    answer = "fail";
    await page.reload();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(page.getByText("协议加载失败")).toBeVisible();
    await expect(page.getByText("协议存储暂不可用")).toBeVisible();
    await expect(notice(page, "协议存储暂不可用")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "agreements page, load failed");
  });
});
