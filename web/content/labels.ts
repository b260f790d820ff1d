// How the content page names and colours what the service sends. Values the page
// does not know are shown as they came, so a new state on the service never
// disappears from view.
import type { BadgeVariant } from "@/core/ui/badge";
import type { ContentLanguage, ContentOptions, GateReport } from "./types";

export type BadgeView = { label: string; variant: BadgeVariant };

export const TOPIC_SOURCE_LABELS: Readonly<Record<string, string>> = {
  manual: "人工录入",
  decision: "决策推荐",
  external: "外部素材",
  discovery: "发现候选",
};

export const TOPIC_STATUS_VIEWS: Readonly<Record<string, BadgeView>> = {
  idea: { label: "待选", variant: "secondary" },
  selected: { label: "已选", variant: "warning" },
  generated: { label: "已生成", variant: "warning" },
  published: { label: "已发布", variant: "success" },
};

export const CONTENT_TYPE_LABELS: Readonly<Record<string, string>> = {
  copy: "文案",
  image_text: "图文",
  video: "视频",
};

export const CONTENT_STATUS_VIEWS: Readonly<Record<string, BadgeView>> = {
  draft: { label: "草稿", variant: "secondary" },
  pending_review: { label: "待审核", variant: "warning" },
  approved: { label: "已通过", variant: "success" },
  rejected: { label: "已驳回", variant: "danger" },
  published: { label: "已发布", variant: "success" },
};

export const SEVERITY_VIEWS: Readonly<Record<string, BadgeView>> = {
  blocking: { label: "阻断", variant: "danger" },
  warning: { label: "警告", variant: "warning" },
};

export const CODE_STATUS_VIEWS: Readonly<Record<string, BadgeView>> = {
  pending: { label: "待发布", variant: "info" },
  active: { label: "已生效", variant: "success" },
  expired: { label: "已失效", variant: "warning" },
  archived: { label: "已归档", variant: "warning" },
};

/** An unknown key is shown raw; `fallback` picks the colour for it. */
export function view_of(table: Readonly<Record<string, BadgeView>>, value: string, fallback: BadgeVariant = "outline"): BadgeView {
  return Object.hasOwn(table, value) ? table[value]! : { label: value, variant: fallback };
}

export function label_of(table: Readonly<Record<string, string>>, value: string): string {
  return Object.hasOwn(table, value) ? table[value]! : value;
}

export const topic_status_view = (status: string) => view_of(TOPIC_STATUS_VIEWS, status);
export const content_status_view = (status: string) => view_of(CONTENT_STATUS_VIEWS, status);
export const code_status_view = (status: string) => view_of(CODE_STATUS_VIEWS, status);
/** A severity the page does not know still reads as a warning. */
export const severity_view = (severity: string) => view_of(SEVERITY_VIEWS, severity, "warning");

/** The gate's one-badge summary; the first matching row wins. */
export function gate_summary(report: GateReport | null | undefined): BadgeView {
  if (!report) return { label: "未执行", variant: "outline" };
  if (report.passed) return { label: "通过", variant: "success" };
  if (report.manual_required) return { label: "待人工确认", variant: "warning" };
  return { label: "未通过", variant: "danger" };
}

export const DEFAULT_LANGUAGE: ContentLanguage = { code: "zh-CN", label: "简体中文", market: "中国大陆" };

/** The languages to offer: the service's list, or the one default when it sends none. */
export function content_languages(options: ContentOptions | null): ContentLanguage[] {
  const languages = options?.languages;
  return languages && languages.length > 0 ? languages : [DEFAULT_LANGUAGE];
}

function name_in(list: readonly { code: string; name: string }[] | undefined, code: string): string {
  return list?.find((entry) => entry.code === code)?.name ?? code;
}

export const platform_name = (options: ContentOptions | null, code: string) => name_in(options?.platforms, code);
export const industry_pack_name = (options: ContentOptions | null, code: string) => name_in(options?.industry_packs, code);
export const language_label = (options: ContentOptions | null, code: string) =>
  content_languages(options).find((language) => language.code === code)?.label ?? code;

/** The UTM parameters as the short link carries them: key=value joined by "&". */
export function utm_text(params: Record<string, string> | null | undefined): string {
  return Object.entries(params ?? {})
    .map(([key, value]) => `${key}=${value}`)
    .join("&");
}
