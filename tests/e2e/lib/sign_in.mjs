// Signing in through the real shell's page, the way a user does.

export const SIDEBAR = 'aside[aria-label="侧栏"]';

export const dialogButton = (label) => `//*[@role="dialog"]//button[normalize-space(.)="${label}"]`;

export async function openSidebar(s) {
  if ((await s.findAll(`${SIDEBAR}[data-state="open"]`)).length) return;
  await s.click('button[aria-label="显示侧栏"]');
  await s.waitForElement(`${SIDEBAR}[data-state="open"]`);
  await new Promise((r) => setTimeout(r, 300)); // let the slide-in finish before clicking inside
}

// Sidebar, "登录", phone, code from `service`'s SMS log, agreement, submit.
export async function signIn(s, service, phone) {
  await openSidebar(s);
  await s.click('//aside[@aria-label="侧栏"]//button[normalize-space(.)="登录"]', { using: 'xpath' });
  await s.waitForText('注册 / 登录');
  await (await s.waitForElement('[role="dialog"] input[name="phone"]')).sendKeys(phone);
  const seen = service.smsCodes(phone).length;
  const request = await s.waitForElement(dialogButton('获取验证码'), { using: 'xpath' });
  await s.waitFor(() => request.enabled(), { what: 'the code button to be enabled' });
  await request.click();
  const code = await service.waitForSmsCode(phone, seen);
  await (await s.waitForElement('[role="dialog"] input[name="code"]')).sendKeys(code);
  await s.click('[role="dialog"] [role="checkbox"][aria-label="同意协议"]');
  await s.click(dialogButton('登录'), { using: 'xpath' });
  await s.waitFor(async () => (await s.findAll('[role="dialog"] input[name="phone"]')).length === 0, {
    what: 'the login dialog to close after signing in',
  });
  await s.waitForElement(`${SIDEBAR} button[aria-haspopup="menu"]`, { timeoutMs: 15_000 }).catch(async () => {
    await openSidebar(s);
    return s.waitForElement(`${SIDEBAR} button[aria-haspopup="menu"]`);
  });
}
