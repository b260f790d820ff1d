// MarkdownContent on its own, for the browser tests: a long sample reply (charts of
// every kind, an article whose images come from the real service) and a hook the
// tests drive, window.__markdown, to render any text streamed or whole.
// Opened as the gallery with "#markdown?assets=id,id&missing=id".
import { memo, useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { MarkdownContent } from "@/agent/markdown_content";
import { load_profile, session_store } from "@/session/session_store";

type Shown = { key: number; content: string; is_streaming: boolean };

declare global {
  interface Window {
    __markdown?: {
      /** Renders `texts` side by side, each streamed in its deltas and then shown whole. */
      stream(items: { deltas: string[] }[]): void;
    };
  }
}

function ids_of(name: string): string[] {
  const query = new URLSearchParams(location.hash.split("?")[1] ?? "");
  return (query.get(name) ?? "").split(",").filter((id) => id !== "");
}

const chart = (value: unknown) => "```chart\n" + JSON.stringify(value) + "\n```";
const MONTHS = ["1月", "2月", "3月", "4月", "5月", "6月"];
const points = (values: number[]) => values.map((value, i) => ({ label: MONTHS[i]!, value }));

export function sample_reply(assets: string[], missing: string[]): string {
  const images = [...assets, ...missing].map((id) => `<p style="margin:12px 0"><img src="asset://${id}" style="width:100%;display:block;border-radius:6px" alt=""></p>`);
  return [
    "# 六月内容运营复盘",
    "以下是本月**公众号**与*知乎*两个平台的表现汇总，数据截至 6 月 30 日。\n单篇阅读量最高的是《夏季新品上市》。",
    "## 关键指标",
    "| 平台 | 发布篇数 | 总阅读 | 平均阅读 | 转化率 |\n|---|---:|---:|---:|---:|\n| 公众号 | 18 | 126,400 | 7,022 | 3.2% |\n| 知乎 | 9 | 48,900 | 5,433 | 1.8% |\n| 合计 | 27 | 175,300 | 6,493 | 2.7% |",
    "### 阅读量趋势",
    chart({ type: "area", title: "公众号月度阅读量", data: points([82000, 91000, 87000, 104000, 118000, 126400]) }),
    chart({ type: "area", title: "两平台阅读量对比", data: points([82000, 91000, 87000, 104000, 118000, 126400]), series: [{ name: "知乎", values: [31000, 35000, 39000, 41000, 45000, 48900] }] }),
    chart({ type: "line", title: "平均阅读时长（秒）", data: points([96, 101, 99, 112, 118, 121]), series: [{ name: "去年同期", values: [88, 90, 93, 95, 97, 99] }] }),
    chart({ type: "bar", title: "各栏目发布篇数", data: points([4, 6, 5, 7, 6, 8]), series: [{ name: "知乎", values: [2, 3, 2, 4, 3, 4] }, { name: "视频号", values: [1, 1, 2, 2, 3, 3] }] }),
    chart({ type: "pie", title: "流量来源占比", data: [{ label: "公众号消息", value: 46 }, { label: "朋友圈", value: 28 }, { label: "搜一搜", value: 14 }, { label: "看一看", value: 8 }, { label: "其他", value: 4 }] }),
    "#### 下月计划",
    "1. 保持每周 **4 篇**的更新节奏\n2. 新开「用户故事」栏目\n   - 每月 2 篇\n   - 以访谈形式\n3. 试投放 ~~朋友圈广告~~ 搜一搜品牌专区",
    "> 注意：6 月 18 日前后的流量高峰来自促销活动，不宜作为常态基线。",
    "- [x] 整理素材库\n- [ ] 约访三位用户",
    "下面的指令格式有误，会原样显示：",
    '```chart\n{"type":"radar","title":"雷达图"}\n```',
    "导出数据的脚本：",
    "```python\nimport csv\nwith open(\"june.csv\") as f:\n    rows = list(csv.DictReader(f))\nprint(len(rows))\n```",
    "---",
    "下一期推文的排版如下，图片取自素材库：",
    "```html\n" +
      `<section style="padding:20px 16px;font-size:16px;line-height:1.75;color:#333">\n<h2 style="font-size:20px;text-align:center;color:#07c160">夏季新品上市</h2>\n<p>炎炎夏日，我们为你准备了三款清爽新品。</p>\n${images.join("\n")}\n<p style="color:#888;font-size:13px;text-align:center">— 点击阅读原文了解更多 —</p>\n</section>` +
      "\n```",
    "原始 HTML 会原样显示：<b>不加粗</b> <img src=x>。详见 [运营手册](https://example.com/handbook) 或 https://example.com/faq 。",
  ].join("\n\n");
}

// Items not being streamed keep their props, so they are skipped on each delta.
const StreamedItem = memo(function StreamedItem({ index, content, is_streaming }: { index: number; content: string; is_streaming: boolean }) {
  return (
    <article aria-label={`回复 ${index + 1}`} className="rounded-md bg-panel p-4">
      <MarkdownContent content={content} is_streaming={is_streaming} />
    </article>
  );
});

export function MarkdownGallery() {
  const session = session_store.useStore();
  const assets = ids_of("assets");
  const missing = ids_of("missing");
  const [items, set_items] = useState<Shown[] | null>(null);
  useEffect(() => {
    if (assets.length > 0 || missing.length > 0) void load_profile().catch(() => {});
    window.__markdown = {
      stream(list) {
        const start = Date.now();
        list.forEach((item, index) => {
          let text = "";
          for (const delta of item.deltas) {
            text += delta;
            const content = text;
            flushSync(() =>
              set_items((current) => {
                const next = [...(current ?? [])];
                next[index] = { key: start + index, content, is_streaming: true };
                return next;
              }),
            );
          }
          flushSync(() =>
            set_items((current) => {
              const next = [...(current ?? [])];
              next[index] = { key: start + index, content: text, is_streaming: false };
              return next;
            }),
          );
        });
      },
    };
    return () => {
      delete window.__markdown;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if ((assets.length > 0 || missing.length > 0) && session.status !== "authenticated") return <p>登录中…</p>;
  return (
    <main className="h-full overflow-y-auto p-5">
      <h1 className="sr-only">消息渲染</h1>
      {items === null ? (
        <article aria-label="示例回复" className="mx-auto max-w-3xl rounded-md bg-panel p-5">
          <MarkdownContent content={sample_reply(assets, missing)} />
        </article>
      ) : (
        <div className="mx-auto flex max-w-3xl flex-col gap-3">
          {items.map((item, index) => (
            <StreamedItem key={item.key} index={index} content={item.content} is_streaming={item.is_streaming} />
          ))}
        </div>
      )}
    </main>
  );
}
