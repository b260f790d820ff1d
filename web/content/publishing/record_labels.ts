// How a publish record reads in the records table.
import type { BadgeVariant } from "@/core/ui/badge";
import { format_datetime, format_number, MISSING } from "@/core/format";
import type { PublishMetrics, PublishRecord } from "../types";

type Label = { label: string; badge: BadgeVariant };

const MODES: Record<string, Label> = {
  platform: { label: "平台回执", badge: "secondary" },
  local_executor: { label: "本机执行器", badge: "outline" },
  manual: { label: "人工登记", badge: "outline" },
};

const STATUSES: Record<string, Label> = {
  queued: { label: "排队中", badge: "secondary" },
  running: { label: "发布中", badge: "warning" },
  published: { label: "已发布", badge: "success" },
  failed: { label: "失败", badge: "danger" },
  revoked: { label: "已撤回", badge: "outline" },
  canceled: { label: "已取消", badge: "outline" },
};

// A value the page does not know yet is shown raw rather than hidden.
export function mode_label(mode: string): Label {
  return MODES[mode] ?? { label: mode, badge: "outline" };
}

export function record_status_label(status: string): Label {
  return STATUSES[status] ?? { label: status, badge: "outline" };
}

/** Read-back and revocation need a published post the platform can be asked about. */
export function can_act_on(record: Pick<PublishRecord, "status" | "platform_post_id">): boolean {
  return record.status === "published" && !!record.platform_post_id;
}

/** The three lines of the platform data cell, or null before the first read-back. */
export function metrics_lines(metrics: PublishMetrics | null | undefined): [string, string, string] | null {
  if (!metrics?.fetched_at) return null;
  return [
    `曝光 ${format_number(metrics.impressions)} · 点赞 ${format_number(metrics.likes)}`,
    `回复 ${format_number(metrics.replies)} · 转推 ${format_number(metrics.reposts)}`,
    format_datetime(metrics.fetched_at),
  ];
}

export function post_id_description(record: Pick<PublishRecord, "platform" | "unique_code">): string {
  const code = record.unique_code ? `标识 ${record.unique_code}。` : "未生成标识。";
  return `${record.platform} · ${code}`;
}

export function short_content_id(content_id: string): string {
  return content_id.slice(0, 12) || MISSING;
}
