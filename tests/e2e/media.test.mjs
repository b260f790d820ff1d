// Uploading a picture to the media library in the real shell: the page, served
// from the shell's own scheme, PUTs straight to the service's object store (another
// origin) and reads the ETag through CORS before the library shows the new asset.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir } from './lib/harness.mjs';
import { SIDEBAR, appPerFile, openSidebar, signInThroughDialog } from './lib/app.mjs';

const ADMIN = '13800000001';

const run = appPerFile();

// A real picture from the demo library, written where the file chooser can take it.
async function demoPicture(token) {
  const headers = { authorization: `Bearer ${token}` };
  const list = await (await fetch(`${run.service.apiBase}/media-assets?kind=image&page_size=100`, { headers })).json();
  const png = list.data.items.find((a) => a.mime_type === 'image/png');
  const bytes = Buffer.from(await (await fetch(`${run.service.apiBase}/media-assets/${png.id}/content`, { headers })).arrayBuffer());
  const file = path.join(await makeTempDir('media'), '全栈上传.png');
  fs.writeFileSync(file, bytes);
  return file;
}

describe('media library in the shell', () => {
  test('the administrator uploads a picture through the file input and sees it in the grid', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, ADMIN);
    await openSidebar(s);
    await s.click(`${SIDEBAR} a[href="#/media"]`);
    await s.waitForElement('[data-page="media"] [data-slot="asset-card"]', { timeoutMs: 15_000 });

    const token = (await run.app.invoke('load_token')).value;
    const file = await demoPicture(token);
    const input = await s.find('[data-page="media"] input[type="file"]');
    await input.sendKeys(file);

    await s.waitForText('素材已上传，可在生图时作为参考图', { timeoutMs: 20_000 });
    const card = await s.waitFor(async () => {
      const first = await s.execute(`
        const card = document.querySelector('[data-page="media"] [data-slot="asset-card"]');
        const img = card && card.querySelector('img');
        return card ? { text: card.textContent, src: img ? img.getAttribute('src') : null } : null;`);
      return first && first.text.includes('上传：全栈上传.png') && first.src ? first : null;
    }, { what: 'the uploaded picture first in the grid with its thumbnail' });
    assert.match(card.src, /^blob:orvane:\/\/app\//, 'the thumbnail is an object URL made by the page');

    const list = await (await fetch(`${run.service.apiBase}/media-assets?page_size=1`, { headers: { authorization: `Bearer ${token}` } })).json();
    assert.equal(list.data.items[0].params.filename, '全栈上传.png');
    assert.equal(list.data.items[0].size_bytes, fs.statSync(file).size);
  });
});
