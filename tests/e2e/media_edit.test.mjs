// Generating and editing a picture in the real shell: the media page submits a
// generation, follows its task and saves the result; the editor draws it on a 2D
// canvas in WebKit, exports a PNG and uploads it as a new asset beside the original.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SIDEBAR, appPerFile, dialogButton, openSidebar, signInThroughDialog } from './lib/app.mjs';
import { read_png } from '../../web/e2e/fixtures/png_files.mjs';

const OPERATOR = '13800000002';
const PROMPT = '全栈生成：雪夜里的热柠檬茶';
const ARROW_RIGHT = '\uE014';

const run = appPerFile();

const cardsWithPrompt = (s) =>
  s.execute(`
    return [...document.querySelectorAll('[data-page="media"] [data-slot="asset-card"]')]
      .filter((card) => card.textContent.includes(${JSON.stringify(PROMPT)}))
      .map((card) => card.textContent);`);

describe('media generation and editing in the shell', () => {
  test('the operator generates a picture, edits it, and finds both in the library', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, OPERATOR);
    await openSidebar(s);
    await s.click(`${SIDEBAR} a[href="#/media"]`);
    await s.waitForElement('[data-page="media"] [data-slot="asset-card"]', { timeoutMs: 15_000 });

    await s.click('//*[@data-page="media"]//button[normalize-space(.)="生成"]', { using: 'xpath' });
    await s.waitForText('生成素材');
    await (await s.waitForElement('[role="dialog"] textarea')).sendKeys(PROMPT);
    await s.click(dialogButton('开始生成'), { using: 'xpath' });
    await s.waitForText('图片已生成并保存', { timeoutMs: 30_000 });
    await s.waitFor(async () => (await cardsWithPrompt(s)).length === 1, { what: 'the generated picture in the grid' });

    await s.click(
      `//*[@data-slot="asset-card"][.//p[contains(., "${PROMPT}")]]//button[normalize-space(.)="编辑"]`,
      { using: 'xpath' },
    );
    await s.waitForText('编辑图片');
    await s.waitForElement('[role="dialog"] canvas[data-slot="image-editor-canvas"]', { timeoutMs: 20_000 });
    const brightness = await s.find('[role="dialog"] input[type="range"][aria-label="亮度"]');
    await brightness.sendKeys(ARROW_RIGHT + ARROW_RIGHT);
    await s.waitForText('亮度 1.10');
    await (await s.find('[role="dialog"] input[placeholder="可选，叠加在图片上的文字"]')).sendKeys('冬夜暖饮🍋');
    await s.click(dialogButton('保存为新素材'), { using: 'xpath' });
    await s.waitForText('已保存为新素材', { timeoutMs: 30_000 });

    // The page: the original (from the model) and the edit (badged) side by side.
    const cards = await s.waitFor(async () => {
      const texts = await cardsWithPrompt(s);
      return texts.length === 2 ? texts : null;
    }, { what: 'the original and the edit in the grid' });
    assert.ok(cards.some((t) => t.includes('seedream-4.0')), 'the generated original is listed');
    assert.ok(cards.some((t) => t.includes('编辑') && !t.includes('seedream-4.0')), 'the edit is listed with its badge');

    // The service: both in the library, the edit pointing at its original, a real PNG of the same size.
    const token = (await run.app.invoke('load_token')).value;
    const headers = { authorization: `Bearer ${token}` };
    const list = await (await fetch(`${run.service.apiBase}/media-assets?kind=image&page_size=100`, { headers })).json();
    const mine = list.data.items.filter((a) => a.prompt === PROMPT);
    const original = mine.find((a) => a.provider === 'seedream');
    const edit = mine.find((a) => a.provider === 'image_edit');
    assert.ok(original && edit, `both assets listed: ${JSON.stringify(mine.map((a) => a.provider))}`);
    assert.equal(edit.params.edited_from, original.id);
    assert.equal(edit.mime_type, 'image/png');
    const png = read_png(Buffer.from(await (await fetch(`${run.service.apiBase}/media-assets/${edit.id}/content`, { headers })).arrayBuffer()));
    assert.deepEqual([png.width, png.height], [original.params.width, original.params.height]);
  });
});
