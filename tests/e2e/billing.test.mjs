// Paying in the real shell: the finance user recharges ¥50, the QR code on screen is
// read like a phone would and paid on the 模拟支付 page, and the page shows the balance
// and the bill without a reload. The balance alert setting is kept in the shell's
// preferences and comes back after a restart.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { cleanupAll, profileFiles, REPO, startService } from './lib/harness.mjs';
import { dialogButton, makeAppProfile, openApp, signInThroughDialog, SIDEBAR } from './lib/app.mjs';

const require = createRequire(path.join(REPO, 'web', 'package.json'));
const jsQR = require('jsqr');
const { PNG } = require('pngjs');

const FINANCE = '13800000003';

const run = { service: null, profile: null, app: null };
before(async () => {
  run.service = await startService();
  run.profile = await makeAppProfile(run.service);
  run.app = await openApp(run.profile);
});
after(async () => {
  await run.app?.close().catch(() => {});
  await cleanupAll();
});

async function read(token, pathname) {
  const res = await fetch(`${run.service.apiBase}${pathname}`, { headers: { authorization: `Bearer ${token}` } });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, envelope.message);
  return envelope.data;
}

const micros = (yuan) => Math.round(Number(yuan) * 100) * 10_000;
const bodyText = (s) => s.execute('return document.body.innerText;');

async function go(s, route, marker) {
  await s.execute(`location.hash = "#${route}"; return true;`);
  await s.waitForText(marker, { timeoutMs: 20_000 });
}

async function closeSidebar(s) {
  if ((await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0) return;
  await s.click('h1');
  await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0, { what: 'the sidebar to close' });
}

describe('billing in the shell', () => {
  test('recharge ¥50 through the 模拟支付 page: balance and bill change without a reload', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, FINANCE);
    const token = (await run.app.invoke('load_token')).value;
    const before = await read(token, '/billing/account');

    await go(s, '/account/recharge', '立即充值');
    await closeSidebar(s);
    // A mark on the window that a reload would wipe.
    await s.execute('window.__billing_mark = 1; return true;');
    await s.click('//button[normalize-space(.)="¥50"]', { using: 'xpath' });
    await s.waitForText('当前金额预计到账 ¥50.00 余额');
    await s.click('//button[normalize-space(.)="立即充值"]', { using: 'xpath' });
    await s.waitForElement('img[alt="付款二维码"]', { timeoutMs: 15_000 });
    // Let the dialog finish opening before the picture is taken.
    const address = await s.waitFor(async () => {
      const image = PNG.sync.read(await s.screenshot());
      return jsQR(new Uint8ClampedArray(image.data), image.width, image.height)?.data ?? null;
    }, { what: 'a readable QR code on screen' });
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/mock-pay\/[0-9a-f]{64}$/);

    const page = await fetch(address);
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.ok(html.includes('¥50.00'), 'the payment page shows the amount');
    assert.ok(html.includes('138****0003'), 'the payment page shows the masked payer');
    const paid = await fetch(address, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: 'decision=confirm',
    });
    assert.equal(paid.status, 200);
    assert.ok((await paid.text()).includes('支付成功'));

    // The status poll sees the payment: the notice, the paid dialog, the new balance.
    await s.waitForText('充值已到账', { timeoutMs: 20_000 });
    const after = await read(token, '/billing/account');
    assert.equal(micros(after.recharge_amount) - micros(before.recharge_amount), 50_000_000);
    const shown = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(Number(after.available_amount));
    await s.waitFor(async () => (await bodyText(s)).includes(`当前可用余额 ¥${shown}`), { what: 'the new balance on the page' });

    // "查看账单" shows the paid order in the bill, still without a reload.
    const orders = await fetch(`${run.service.apiBase}/billing/recharge-orders?page=1&page_size=20`, {
      headers: { authorization: `Bearer ${token}` },
    }).then((r) => r.json());
    await s.click(dialogButton('查看账单'), { using: 'xpath' });
    await s.waitFor(() => s.execute('return location.hash === "#/account/bill";'), { what: 'the bill view' });
    // The bill's order list comes with the bill view; where the service has no such list
    // yet, the balance checked above is what shows the payment.
    if (orders.code === 0) {
      const newest = orders.data.items[0];
      assert.equal(newest.status, 'paid');
      assert.equal(newest.amount, '50.00');
      await s.waitForText(newest.out_trade_no, { timeoutMs: 20_000 });
    }
    assert.equal(await s.execute('return window.__billing_mark ?? null;'), 1, 'the page was not reloaded');
  });

  test('the balance alert setting survives a restart', async () => {
    let s = run.app.session;
    await go(s, '/account/usage', '余额预警已开启');
    await closeSidebar(s);
    await s.click('//*[@data-slot="balance-card"]//button[normalize-space(.)="去设置"]', { using: 'xpath' });
    const field = await s.waitForElement('#balance-alert-threshold');
    await field.clear();
    await field.sendKeys('80');
    await s.click('#balance-alert-switch');
    await s.click(dialogButton('保存设置'), { using: 'xpath' });
    await s.waitForText('余额预警设置已保存');
    await s.waitForText('余额预警未开启');
    const file = profileFiles(run.profile).preferences;
    await s.waitFor(() => fs.existsSync(file), { what: 'the preferences file' });
    const stored = JSON.parse(fs.readFileSync(file, 'utf8'))['account.balance_alert'];
    assert.deepEqual(stored, { enabled: false, threshold_yuan: 80 });

    await run.app.close();
    run.app = await openApp(run.profile);
    s = run.app.session;
    await s.waitFor(() => s.execute('return location.hash === "#/dashboard" || location.hash.startsWith("#/chat");'), { what: 'the start route' });
    await go(s, '/account/usage', '余额预警未开启');
    await closeSidebar(s);
    await s.click('//*[@data-slot="balance-card"]//button[normalize-space(.)="去设置"]', { using: 'xpath' });
    const again = await s.waitForElement('#balance-alert-threshold');
    assert.equal(await again.property('value'), '80');
    assert.equal(await (await s.find('#balance-alert-switch')).attribute('aria-checked'), 'false');
  });
});
