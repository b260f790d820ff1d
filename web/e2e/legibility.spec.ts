// Where things land on screen: dialogs on whole pixels (else their text is
// drawn blurred), tooltips inside the window, and the user button's spoken
// name holding what it shows.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { GALLERY_PREFIX } from "./global_setup";
import { PAGE_ORIGIN, PHONES, open_app, open_sidebar, sidebar_of, token_for } from "./helpers";

// Odd and even widths and heights, the shell's default and minimum sizes among them.
const VIEWPORTS = [
  { width: 1280, height: 820 },
  { width: 1281, height: 821 },
  { width: 1024, height: 680 },
  { width: 1025, height: 683 },
  { width: 1367, height: 768 },
];

async function expect_on_whole_pixels(page: Page, dialog: Locator, label: string) {
  for (const viewport of VIEWPORTS) {
    await page.setViewportSize(viewport);
    // The panel is re-placed as the window changes; wait for it to settle at the new size.
    await expect
      .poll(async () => {
        const box = await dialog.boundingBox();
        if (!box) return null;
        return {
          x_whole: Number.isInteger(box.x),
          y_whole: Number.isInteger(box.y),
          centred: Math.abs(box.x + box.width / 2 - viewport.width / 2) <= 1 && Math.abs(box.y + box.height / 2 - viewport.height / 2) <= 1,
        };
      }, { message: `${label} at ${viewport.width}×${viewport.height}` })
      .toEqual({ x_whole: true, y_whole: true, centred: true });
  }
}

test.describe("legibility", () => {
  test("dialogs land on whole pixels at odd and even window sizes", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await open_sidebar(page);
    await page.getByRole("button", { name: "用户菜单" }).click();
    await page.getByRole("menuitem", { name: "账号与数据" }).click();
    const account = page.getByRole("dialog", { name: "账号与数据" });
    await expect(account.getByText("导出我的数据")).toBeVisible();
    await expect_on_whole_pixels(page, account, "account-and-data dialog");
    await page.keyboard.press("Escape");

    await page.setViewportSize(VIEWPORTS[0]);
    await page.getByRole("button", { name: "用户菜单" }).click();
    await page.getByRole("menuitem", { name: /^通知/ }).click();
    const notifications = page.getByRole("dialog", { name: "通知" });
    await expect(notifications.locator("li").first()).toBeVisible();
    await expect_on_whole_pixels(page, notifications, "notifications dialog");

    const gallery = await page.context().newPage();
    await gallery.goto(`${PAGE_ORIGIN}${GALLERY_PREFIX}`);
    await gallery.getByRole("button", { name: "删除示例" }).click();
    await expect_on_whole_pixels(gallery, gallery.getByRole("dialog", { name: "删除会话" }), "confirm dialog");
  });

  test("tooltips of controls at the window's edge stay inside it", async ({ page }) => {
    const MARGIN = 4;
    const cases: Array<{ label: string; open: (page: Page) => Promise<Locator> }> = [
      {
        label: "new conversation, top right of the frame",
        open: async (page) => {
          await open_app(page, "/dashboard");
          await page.getByRole("button", { name: "关闭新建会话" }).click();
          return page.getByRole("button", { name: "新建会话" });
        },
      },
      {
        label: "a long tip on a control in the top right corner",
        open: async (page) => {
          await page.goto(`${PAGE_ORIGIN}${GALLERY_PREFIX}`);
          return page.getByRole("button", { name: "贴边按钮" });
        },
      },
    ];
    for (const { label, open } of cases) {
      const trigger = await open(page);
      await trigger.hover();
      const tip = page.locator("[data-slot=tooltip-content]");
      await expect(tip, label).toBeVisible();
      const box = (await tip.boundingBox())!;
      const viewport = page.viewportSize()!;
      expect(
        {
          left: box.x >= MARGIN,
          top: box.y >= MARGIN,
          right: box.x + box.width <= viewport.width - MARGIN,
          bottom: box.y + box.height <= viewport.height - MARGIN,
        },
        `${label}: ${JSON.stringify(box)}`,
      ).toEqual({ left: true, top: true, right: true, bottom: true });
    }
  });

  test("the user button's accessible name holds its visible text", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await open_sidebar(page);
    const button = sidebar_of(page).locator("button[aria-haspopup=menu]");
    await expect(button).toHaveCount(1);
    const lines = (await button.innerText()).split("\n").map((line) => line.trim()).filter(Boolean);
    expect(lines.length).toBeGreaterThan(0);
    const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    for (const line of lines) await expect(button, `accessible name holds "${line}"`).toHaveAccessibleName(new RegExp(escape(line)));
    await expect(button).toHaveAccessibleName(/用户菜单/);
  });
});
