// A long agent reply of the usual mix: headings, paragraphs, lists, tables, code
// and now and then a chart. Deterministic, so every run streams the same text.

const WORDS = ["内容", "运营", "阅读量", "用户", "转化", "选题", "排版", "公众号", "知乎", "数据", "增长", "复盘", "策略", "渠道", "素材", "发布", "互动", "留存", "the", "plan", "weekly", "report"];

function generator(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

export function long_reply(target_bytes: number): string {
  const random = generator(20261215);
  const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)]!;
  const sentence = () => {
    const words = Array.from({ length: 8 + Math.floor(random() * 14) }, () => pick(WORDS));
    return words.join(random() < 0.5 ? "" : " ") + pick(["。", "，并且", "；", "！"]);
  };
  const paragraph = () => Array.from({ length: 2 + Math.floor(random() * 4) }, sentence).join("") + (random() < 0.3 ? " 见 **重点** 与 `code` 和 [链接](https://example.com/a)。" : "");
  const blocks: string[] = [];
  let bytes = 0;
  const encoder = new TextEncoder();
  for (let section = 0; bytes < target_bytes; section++) {
    const parts = [`## 第 ${section + 1} 节 ${pick(WORDS)}${pick(WORDS)}`, paragraph(), paragraph()];
    const kind = section % 6;
    if (kind === 0) parts.push(Array.from({ length: 3 + Math.floor(random() * 4) }, (_, i) => `${i + 1}. ${sentence()}`).join("\n"));
    if (kind === 1) parts.push(Array.from({ length: 3 + Math.floor(random() * 4) }, () => `- ${sentence()}`).join("\n"));
    if (kind === 2) {
      const rows = Array.from({ length: 5 }, (_, i) => `| ${pick(WORDS)} | ${Math.floor(random() * 10000)} | ${(random() * 10).toFixed(1)}% |`);
      parts.push(["| 项目 | 数量 | 占比 |", "|---|---:|---:|", ...rows].join("\n"));
    }
    if (kind === 3) parts.push("```ts\n" + Array.from({ length: 8 }, (_, i) => `const value_${i} = compute(${i}, "${pick(WORDS)}");`).join("\n") + "\n```");
    if (kind === 4) parts.push(`> ${sentence()}${sentence()}`);
    if (section % 40 === 5) {
      const type = pick(["bar", "line", "area", "pie"] as const);
      const data = Array.from({ length: 6 }, (_, i) => ({ label: `${i + 1}月`, value: Math.floor(random() * 1000) + 1 }));
      parts.push("```chart\n" + JSON.stringify({ type, title: `图表 ${section}`, data }) + "\n```");
    }
    const text = parts.join("\n\n");
    blocks.push(text);
    bytes += encoder.encode(text).length + 2;
  }
  return blocks.join("\n\n");
}

/** The text cut into `count` pieces of about equal length. */
export function deltas_of(text: string, count: number): string[] {
  const cut = (i: number) => Math.round((i * text.length) / count);
  return Array.from({ length: count }, (_, i) => text.slice(cut(i), cut(i + 1)));
}
