import { useMemo, type ComponentProps, type ReactNode } from "react";
import { cn } from "@/core/cn";
import { is_article_html } from "./article";
import { ArticlePreview } from "./article_preview";
import { parse_chart_directive } from "./chart_directive";
import { LazyChartBlock } from "./lazy_chart";

export function flatten_text(children: ReactNode): string {
  if (children === null || children === undefined || typeof children === "boolean") return "";
  if (typeof children === "string" || typeof children === "number") return String(children);
  if (Array.isArray(children)) return children.map(flatten_text).join("");
  return "";
}

function ChartDirectiveBlock({ text }: { text: string }) {
  // The same text parses to the same object, so the chart's rows are kept.
  const parsed = useMemo(() => parse_chart_directive(text), [text]);
  if (parsed.ok) return <LazyChartBlock chart={parsed.chart} />;
  return (
    <div data-slot="chart-error" className="my-2">
      <p className="text-sm text-danger">图表渲染失败：{parsed.reason}</p>
      <code className="mt-1 block overflow-x-auto rounded-sm bg-page p-3 font-mono text-xs leading-5 whitespace-pre">{text}</code>
    </div>
  );
}

/** Every `code` element, inline or fenced, goes through here: charts, articles, code. */
export function CodeElement({ className, children }: ComponentProps<"code">) {
  const text = flatten_text(children).replace(/\n$/, "");
  const classes = className ? className.split(/\s+/).filter(Boolean) : [];
  if (classes.includes("language-chart")) return <ChartDirectiveBlock text={text} />;
  if (is_article_html(text) && (classes.length === 0 || classes.includes("language-html"))) return <ArticlePreview html={text} />;
  if (className?.startsWith("language-")) {
    return (
      <code className={cn("my-2 block overflow-x-auto rounded-sm bg-page p-3 font-mono text-xs leading-5 whitespace-pre", className)}>
        {text}
      </code>
    );
  }
  return <code className="rounded bg-muted px-1 py-0.5 font-mono text-[0.85em]">{text}</code>;
}
