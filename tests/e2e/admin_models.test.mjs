// A model's secret in the real shell: the administrator registers a model with an
// api_key on the models page, and the key never comes back to the page — not in the
// /models answers the page itself reads, not in a read made from the page with its
// own token, not in the edit dialog — while the page shows that a key is stored.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { appPerFile, dialogButton, signInThroughDialog, SIDEBAR } from './lib/app.mjs';

const ADMIN = '13800000001';
const SECRET = `sk-shell-${Date.now().toString(36)}-secret`;
const NAME = '壳内密钥模型';

const run = appPerFile();

async function api(token, method, path) {
  const res = await fetch(`${run.service.apiBase}${path}`, { method, headers: { authorization: `Bearer ${token}` } });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, envelope.message);
  return envelope.data;
}

// Every answer the page's own fetches get from /models, kept as text in the window.
const RECORD_MODEL_ANSWERS = `
  if (!window.__modelAnswers) {
    window.__modelAnswers = [];
    const original = window.fetch;
    window.fetch = async (...args) => {
      const response = await original(...args);
      const url = String(args[0] instanceof Request ? args[0].url : args[0]);
      if (url.includes('/models')) response.clone().text().then((t) => window.__modelAnswers.push(t));
      return response;
    };
  }
  return true;`;

async function typeInto(s, selector, text) {
  await s.waitFor(async () => {
    const field = await s.waitForElement(selector);
    await field.clear();
    await field.sendKeys(text);
    return (await field.property('value')) === text;
  }, { what: `${selector} to take the text` });
}

describe('models page in the shell', () => {
  test('a saved api_key never comes back to the page, which shows it as stored', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, ADMIN);
    const token = (await run.app.invoke('load_token')).value;
    let created = null;
    try {
      await s.execute(RECORD_MODEL_ANSWERS);
      await s.execute('location.hash = "#/admin/models"; return true;');
      await s.waitForElement('tr[data-model-id]', { timeoutMs: 20_000 });
      await s.click('(//*[@data-slot="kpi-card"])[1]', { using: 'xpath' });
      await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0,
        { what: 'the sidebar to close' });

      await s.click('//main//button[normalize-space(.)="登记模型"]', { using: 'xpath' });
      await s.waitForText('选择提供方并填写模型 ID 与角色');
      await typeInto(s, '[role="dialog"] input[placeholder="如：豆包 Pro 32K"]', NAME);
      await typeInto(s, '[role="dialog"] input[placeholder="如 deepseek-chat 或 ep-20261019-xxxx"]', 'deepseek-chat');
      const option = '//*[@role="option"][normalize-space(.)="主脑"]';
      await s.waitFor(async () => {
        if ((await s.findAll(option, 'xpath')).length > 0) return true;
        await s.click('[role="dialog"] button[role="combobox"][aria-labelledby="model-role-label"]');
        await new Promise((r) => setTimeout(r, 300));
        return (await s.findAll(option, 'xpath')).length > 0;
      }, { what: 'the role select to open' });
      await s.click(option, { using: 'xpath' });
      await s.click(dialogButton('添加字段'), { using: 'xpath' });
      await typeInto(s, '[role="dialog"] input[aria-label="字段名 1"]', 'api_key');
      await typeInto(s, '[role="dialog"] input[aria-label="字段值 1"]', SECRET);
      assert.equal(await s.execute('return document.querySelector(\'[aria-label="字段值 1"]\').type;'), 'password');
      await s.click(dialogButton('保存'), { using: 'xpath' });
      await s.waitForText('模型已登记');

      created = (await api(token, 'GET', '/models')).find((m) => m.name === NAME);
      assert.ok(created, 'the model was registered');
      const row = `tr[data-model-id="${created.id}"]`;
      await s.waitFor(async () => (await s.execute(`return document.querySelector('${row}')?.textContent ?? '';`)).includes('已配置'),
        { what: 'the row to show the key as stored' });

      // A read from the page itself, with the token the shell keeps for it.
      const pageRead = await s.executeAsync(
        `const done = arguments[arguments.length - 1];
         fetch(arguments[0] + '/models', { headers: { authorization: 'Bearer ' + arguments[1] } })
           .then((r) => r.text()).then(done, (e) => done('failed: ' + e));`,
        run.service.apiBase, token,
      );
      const answer = JSON.parse(pageRead);
      const field = answer.data.find((m) => m.id === created.id).extra_fields.find((f) => f.key === 'api_key');
      assert.deepEqual(field, { key: 'api_key', value: null, secret: true, has_value: true });
      assert.ok(!pageRead.includes(SECRET));

      // The edit dialog starts the secret empty, saying an empty value keeps it.
      await s.click(`${row} button`);
      await s.waitForText(`编辑「${NAME}」`);
      const shown = await s.execute(
        'const f = document.querySelector(\'[role="dialog"] [aria-label="字段值 1"]\'); return [f.value, f.placeholder];');
      assert.deepEqual(shown, ['', '留空保持原值']);
      const answers = await s.execute('return window.__modelAnswers;');
      assert.ok(answers.length >= 2, 'the page read the models before and after saving');
      for (const text of answers) assert.ok(!text.includes(SECRET), 'a /models answer the page got holds the secret');
      assert.ok(!(await s.execute('return document.documentElement.outerHTML;')).includes(SECRET));
    } finally {
      if (created) await api(token, 'DELETE', `/models/${created.id}`);
    }
  });
});
