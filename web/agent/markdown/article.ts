// An article body written by the agent, made fit for a sandboxed frame. The frame
// is the real barrier (no scripts, unique origin); stripping the obvious active
// parts keeps the preview close to what the publishing side would accept.

const SCRIPT_ELEMENT = /<script\b[^>]*>[\s\S]*?<\/script\s*>/gi;
const STYLE_ELEMENT = /<style\b[^>]*>[\s\S]*?<\/style\s*>/gi;
const EMBEDDING_TAG = /<(?:iframe|object|embed|link|meta)\b[^>]*>/gi;
const EVENT_ATTRIBUTE = /\s+on[a-z]+\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+)/gi;
const JAVASCRIPT_SCHEME = /javascript:/gi;

function strip_once(html: string): string {
  return html
    .replace(SCRIPT_ELEMENT, "")
    .replace(STYLE_ELEMENT, "")
    .replace(EMBEDDING_TAG, "")
    .replace(EVENT_ATTRIBUTE, "")
    .replace(JAVASCRIPT_SCHEME, "");
}

/**
 * Removes script and style elements, embedding tags, event attributes and
 * "javascript:" in that order, without regard to case. The rules run again until
 * nothing changes, so a removal cannot splice a new match out of its leftovers
 * ("<scr<script></script>ipt>").
 */
export function sanitize_article_html(html: string): string {
  let current = html;
  for (;;) {
    const next = strip_once(current);
    if (next === current) return current;
    current = next;
  }
}

const ASSET_REFERENCE = /asset:\/\/([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})/g;

/** The asset ids the article refers to, each once, in order of first appearance. */
export function article_asset_ids(html: string): string[] {
  return [...new Set(Array.from(html.matchAll(ASSET_REFERENCE), (match) => match[1]!))];
}

export const TRANSPARENT_PIXEL = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

/** Each loaded asset in place of its references; what failed becomes a transparent pixel. */
export function substitute_assets(html: string, loaded: ReadonlyMap<string, string>): string {
  let result = html;
  for (const [id, url] of loaded) result = result.split(`asset://${id}`).join(url);
  return result.replace(ASSET_REFERENCE, TRANSPARENT_PIXEL);
}

export const FRAME_STYLE = "html,body{margin:0;padding:0;background:#fff;}body{overflow-x:hidden;}";

export function article_frame_document(html: string): string {
  return (
    "<!DOCTYPE html>" +
    '<html lang="zh-CN"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    `<style>${FRAME_STYLE}</style></head><body>${html}</body></html>`
  );
}

/** Whether code text is an article body: an opening and a closing section tag. */
export function is_article_html(text: string): boolean {
  return /<section[\s>]/i.test(text) && /<\/section>/i.test(text);
}
