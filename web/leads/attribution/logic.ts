// Words, labels and small rules of the attribution pages, kept apart from the views.
import type { BadgeVariant } from "@/core/ui/badge";
import type { CodeStatus, ContentRow, NewCodeDraft, ReportRange } from "./types";

export const RANGE_OPTIONS: ReadonlyArray<{ value: Exclude<ReportRange, "1d">; label: string }> = [
  { value: "7d", label: "近 7 天" },
  { value: "30d", label: "近 30 天" },
  { value: "90d", label: "近 90 天" },
];
export const DEFAULT_RANGE = "30d" as const;

export function range_label(range: ReportRange): string {
  return RANGE_OPTIONS.find((o) => o.value === range)?.label ?? (range === "1d" ? "近 1 天" : range);
}

/** The digits of a range: what the export call sends as `range_days`. */
export function range_days(range: ReportRange): number {
  return Number.parseInt(range, 10);
}

/** Today's date in UTC as yyyy-MM-dd: the service cuts its days at UTC midnight too. */
export function utc_date(now: Date): string {
  return now.toISOString().slice(0, 10);
}

export function export_file_name(dataset: string, now: Date): string {
  return `attribution-${dataset}-${utc_date(now)}.csv`;
}

export function codes_file_name(now: Date): string {
  return `unique-codes-${utc_date(now)}.csv`;
}

export const EVENT_TYPE_LABELS: Readonly<Record<string, string>> = {
  content_impression: "曝光",
  link_click: "点击",
  lead_submitted: "留资",
  wechat_added: "加微",
  consultation_started: "咨询",
  email_event: "邮件触达",
};

export function event_type_label(type: string): string {
  return Object.hasOwn(EVENT_TYPE_LABELS, type) ? EVENT_TYPE_LABELS[type] : type;
}

/** A row's name: its title, else its id. */
export function content_label(row: Pick<ContentRow, "content_id" | "content_title">): string {
  return row.content_title !== "" ? row.content_title : row.content_id;
}

export const CODE_STATUS: Readonly<Record<CodeStatus, { label: string; badge: BadgeVariant; change: string }>> = {
  pending: { label: "待发布", badge: "info", change: "置为待发布" },
  active: { label: "生效中", badge: "success", change: "恢复" },
  expired: { label: "已失效", badge: "warning", change: "失效" },
  archived: { label: "已归档", badge: "secondary", change: "归档" },
};

export function code_status_view(status: string): { label: string; badge: BadgeVariant } {
  return Object.hasOwn(CODE_STATUS, status) ? CODE_STATUS[status as CodeStatus] : { label: status, badge: "secondary" };
}

/** The buttons after "复制", by status: the label on the button and the status it sends. */
export function code_actions(status: string): Array<{ label: string; to: CodeStatus }> {
  const actions: Array<{ label: string; to: CodeStatus }> = [];
  if (status === "active") actions.push({ label: "失效", to: "expired" });
  if (status === "pending") actions.push({ label: "启用", to: "active" });
  if (status === "expired") actions.push({ label: "恢复", to: "active" });
  if (status !== "archived") actions.push({ label: "归档", to: "archived" });
  return actions;
}

/** The notice after a change: named by the status reached, so enabling says "恢复" too. */
export function change_notice(to: CodeStatus): string {
  return `标识已${CODE_STATUS[to].change}`;
}

export const PLATFORM_OPTIONS: ReadonlyArray<{ value: string; label: string }> = [
  { value: "xiaohongshu", label: "小红书" },
  { value: "douyin", label: "抖音" },
  { value: "wechat_channels", label: "视频号" },
  { value: "wechat_mp", label: "公众号" },
  { value: "tiktok", label: "TikTok" },
  { value: "amazon", label: "Amazon" },
];

export const CODE_CHANNEL_OPTIONS: ReadonlyArray<{ value: string; label: string }> = [
  { value: "organic", label: "自然流量" },
  { value: "paid", label: "付费流量" },
  { value: "private", label: "私域" },
  { value: "offline", label: "线下" },
];

export const EMPTY_CODE_DRAFT: NewCodeDraft = {
  content_id: "",
  content_title: "",
  platform: "xiaohongshu",
  channel: "organic",
  target_url: "",
};

/** What the create call sends, or null while a required field is blank. */
export function new_code_body(draft: NewCodeDraft): Record<string, string> | null {
  const content_id = draft.content_id.trim();
  const target_url = draft.target_url.trim();
  if (content_id === "" || target_url === "") return null;
  const title = draft.content_title.trim();
  return {
    content_id,
    ...(title !== "" ? { content_title: title } : {}),
    platform: draft.platform,
    channel: draft.channel,
    target_url,
  };
}
