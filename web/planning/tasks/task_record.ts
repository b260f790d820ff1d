// The task record the service keeps for every long job, and the words and
// badges the page shows for its type and status.
import type { BadgeVariant } from "@/core/ui/badge";

export type Task = {
  id: string;
  task_type: string;
  business_key: string;
  /** Free text; empty when there is none. */
  stage: string;
  /** Percent done; may stray outside 0–100, so bars clamp it. */
  progress: number;
  status: string;
  payload: Record<string, unknown>;
  result: Record<string, unknown> | null;
  error_message: string | null;
  created_at: string;
  updated_at: string;
  finished_at: string | null;
  scheduled_at: string | null;
};

/** What the chat stream's `task` events carry. */
export type TaskReference = { task_id: string };

export type TaskStatus =
  | "queued"
  | "dispatched"
  | "running"
  | "waiting_human"
  | "succeeded"
  | "failed"
  | "canceled"
  | "expired";

type Offer = "cancel" | "retry" | null;

export const TASK_TYPES: ReadonlyArray<{ value: string; label: string }> = [
  { value: "generate", label: "内容生成" },
  { value: "content", label: "内容任务" },
  { value: "catch", label: "承接动作" },
  { value: "export", label: "数据导出" },
  { value: "publish", label: "平台直发" },
  { value: "metrics", label: "平台数据回读" },
  { value: "skill_script", label: "技能脚本" },
  { value: "media", label: "媒体生成" },
  { value: "material", label: "素材采集" },
  { value: "billing", label: "计费对账" },
];

export const TASK_STATUSES: ReadonlyArray<{
  value: TaskStatus;
  label: string;
  badge: BadgeVariant;
  /** The watcher stops reading. */
  final_for_watch: boolean;
  /** `wait_for_task` returns. */
  final_for_wait: boolean;
  card_offers: Offer;
  centre_offers: Offer;
}> = [
  { value: "queued", label: "排队中", badge: "secondary", final_for_watch: false, final_for_wait: false, card_offers: "cancel", centre_offers: "cancel" },
  { value: "dispatched", label: "已下发", badge: "warning", final_for_watch: false, final_for_wait: false, card_offers: "cancel", centre_offers: null },
  { value: "running", label: "执行中", badge: "warning", final_for_watch: false, final_for_wait: false, card_offers: "cancel", centre_offers: "cancel" },
  { value: "waiting_human", label: "等待人工", badge: "danger", final_for_watch: false, final_for_wait: true, card_offers: "cancel", centre_offers: "cancel" },
  { value: "succeeded", label: "已成功", badge: "success", final_for_watch: true, final_for_wait: true, card_offers: null, centre_offers: null },
  { value: "failed", label: "已失败", badge: "danger", final_for_watch: true, final_for_wait: true, card_offers: "retry", centre_offers: "retry" },
  { value: "canceled", label: "已取消", badge: "secondary", final_for_watch: true, final_for_wait: true, card_offers: "retry", centre_offers: "retry" },
  { value: "expired", label: "已过期", badge: "secondary", final_for_watch: true, final_for_wait: true, card_offers: "retry", centre_offers: "retry" },
];

const STATUS_BY_VALUE = new Map(TASK_STATUSES.map((s) => [s.value as string, s]));
const TYPE_LABELS = new Map(TASK_TYPES.map((t) => [t.value, t.label]));

/** The label of a type; a type this page does not know shows as it is. */
export function task_type_label(task_type: string): string {
  return TYPE_LABELS.get(task_type) ?? task_type;
}

export function task_status_label(status: string): string {
  return STATUS_BY_VALUE.get(status)?.label ?? status;
}

export function task_status_badge(status: string): BadgeVariant {
  return STATUS_BY_VALUE.get(status)?.badge ?? "secondary";
}

/** Final for the watcher: succeeded, failed, canceled, expired. An unknown status keeps it reading. */
export function is_final_for_watch(status: string): boolean {
  return STATUS_BY_VALUE.get(status)?.final_for_watch ?? false;
}

/** The blocking wait goes on only while the task is queued, dispatched or running. */
export function is_final_for_wait(status: string): boolean {
  return STATUS_BY_VALUE.get(status)?.final_for_wait ?? true;
}

export function card_offer(status: string): Offer {
  return STATUS_BY_VALUE.get(status)?.card_offers ?? null;
}

export function centre_offer(status: string): Offer {
  return STATUS_BY_VALUE.get(status)?.centre_offers ?? null;
}

/** The percentage a bar draws: 0–100, anything unreadable as 0. */
export function clamp_progress(progress: unknown): number {
  const n = typeof progress === "number" ? progress : Number(progress);
  if (!Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, n));
}

/** Whole seconds from creation to the end, or to `now_ms` while unfinished; never below 0. */
export function task_elapsed_seconds(task: Pick<Task, "created_at" | "finished_at">, now_ms: number): number {
  const start = Date.parse(task.created_at);
  const end = task.finished_at ? Date.parse(task.finished_at) : now_ms;
  if (!Number.isFinite(start) || !Number.isFinite(end)) return 0;
  return Math.max(0, Math.floor((end - start) / 1000));
}

/** "{s}s" under a minute, else "{m}m {s}s". */
export function format_elapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return `${whole}s`;
  return `${Math.floor(whole / 60)}m ${whole % 60}s`;
}
