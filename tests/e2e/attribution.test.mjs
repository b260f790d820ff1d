// The attribution report in the real shell: the administrator exports the content rows
// of the last 7 days, the export task succeeds on the service's clock, and "下载 CSV"
// leaves the file in the Downloads folder under its dated name, holding the same rows
// the service reports, readable by spreadsheet programs (UTF-8 with a byte-order mark).

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { cleanupAll, startService } from './lib/harness.mjs';
import { dialogButton, makeAppProfile, openApp, signInThroughDialog } from './lib/app.mjs';

const ADMIN = '13800000001';
const EXPORT_DIALOG = '//*[@role="dialog"][.//*[normalize-space(.)="导出内容效果"]]';

// Its own service and app, keeping the profile for its Downloads folder.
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

describe('attribution export in the shell', () => {
  test('the exported CSV of the report lands in the Downloads folder', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, ADMIN);
    const token = (await run.app.invoke('load_token')).value;

    await s.execute('location.hash = "#/attribution"; return true;');
    // Signing in left the sidebar open over the page; a press outside closes it.
    await s.click('[data-slot="attribution-kpis"]', { timeoutMs: 20_000 });
    await s.waitFor(async () => (await s.findAll('aside[aria-label="侧栏"][data-state="open"]')).length === 0,
      { what: 'the sidebar to close' });

    await s.click('button[aria-label="时间范围"]');
    await s.click('//*[@role="option"][normalize-space(.)="近 7 天"]', { using: 'xpath' });
    const report = await read(token, '/attribution/report?range=7d');
    await s.waitFor(async () => (await s.findAll('[data-slot="contents-table"] tbody tr')).length === report.contents.length,
      { what: 'the 7-day content rows' });

    await s.click('//button[normalize-space(.)="导出"]', { using: 'xpath' });
    await s.click(dialogButton('提交导出'), { using: 'xpath' });
    await s.waitForText('任务状态：succeeded · 进度 100%', { timeoutMs: 30_000 });
    await s.click(`${EXPORT_DIALOG}//button[normalize-space(.)="下载 CSV"]`, { using: 'xpath' });

    const name = `attribution-contents-${new Date().toISOString().slice(0, 10)}.csv`;
    const file = path.join(run.profile.dirs.downloads, name);
    await s.waitFor(() => fs.existsSync(file) && fs.statSync(file).size > 0, { what: `${name} in the Downloads folder` });
    const text = await s.waitFor(() => {
      const t = fs.readFileSync(file, 'utf8');
      return t.endsWith('\r\n') ? t : null;
    }, { what: 'the whole file written' });

    assert.equal(text.charCodeAt(0), 0xfeff, 'starts with the byte-order mark');
    const lines = text.slice(1).split('\r\n').filter(Boolean);
    assert.equal(lines[0], '内容ID,内容标题,渠道,曝光,点击,留资,加微,咨询,点击率,留资率');
    assert.equal(lines.length, report.contents.length + 1, 'one line per content row');
    const top = report.contents[0];
    assert.ok(lines[1].startsWith(`${top.content_id},`), lines[1]);
    assert.ok(lines[1].includes(`,${top.impressions},${top.clicks},${top.leads},`), lines[1]);
  });
});
