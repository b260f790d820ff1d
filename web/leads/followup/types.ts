import type { BadgeVariant } from "@/core/ui/badge";
import { LEAD_STATUSES, LEAD_STATUS_ORDER } from "../catch/labels";
import type { LeadStatus } from "../catch/types";

export type DmChannel = {
  channel_code: string;
  display_name: string;
  capabilities: string[];
  requires_approval: boolean;
};

export type DmBinding = {
  id: string;
  channel_code: string;
  channel_name: string;
  account_id: string;
  account_name: string;
  status: "active" | "disabled" | string;
};

export type ChannelOverview = { channels: DmChannel[]; bindings: DmBinding[] };

export type DmPeer = {
  user_id: string;
  username: string;
  display_name: string;
  avatar_url: string | null;
  last_text: string;
  last_at?: string;
  last_direction: string;
};

export type DmMessage = { event_id: string; direction: string; text: string; created_at: string };

export type { LeadStatus };

export type DmMessageSpec = { binding_id: string; text: string; recipient_id?: string };

export type SequenceStep = {
  wait_hours: number;
  when?: { lead_status?: LeadStatus; lead_score_gte?: number };
  send: DmMessageSpec;
  else?: DmMessageSpec;
};

export type TriggerType = "manual" | "lead_created" | "lead_status_changed";

export type SequenceDsl = { trigger: { type: TriggerType; status?: LeadStatus }; steps: SequenceStep[] };

export type SequenceStatus = "draft" | "active" | "paused";

export type Sequence = { id: string; name: string; status: SequenceStatus | string; dsl: SequenceDsl };

export type Enrollment = {
  id: string;
  sequence_name: string;
  status: string;
  current_step: number;
  next_run_at: string | null;
  exit_reason: string | null;
};

export const CAPABILITY_LABELS: Record<string, string> = {
  send_text: "私信文本",
  send_media: "发送媒体",
  receive: "接收回调",
  tag: "打标签",
  receipt: "回执",
  resolve_recipient: "解析 @用户名",
  dm_inbox: "私信会话",
};

/** The capabilities as the tile lists them; unknown ones stay raw. */
export function capability_text(capabilities: readonly string[]): string {
  if (capabilities.length === 0) return "—";
  return capabilities.map((c) => CAPABILITY_LABELS[c] ?? c).join("、");
}

/** The lead pool's own status names, as conditions and triggers show them. */
export const lead_status_label = (status: string): string => LEAD_STATUSES[status as LeadStatus]?.label ?? status;
export { LEAD_STATUS_ORDER };

export const TRIGGER_LABELS: Record<TriggerType, string> = {
  manual: "手动入组",
  lead_created: "线索创建时",
  lead_status_changed: "线索状态变更时",
};

export const SEQUENCE_STATUS: Record<SequenceStatus, { label: string; badge: BadgeVariant }> = {
  draft: { label: "草稿", badge: "secondary" },
  active: { label: "已启用", badge: "success" },
  paused: { label: "已暂停", badge: "warning" },
};

export const ENROLLMENT_STATUS: Record<string, { label: string; badge: BadgeVariant }> = {
  running: { label: "进行中", badge: "info" },
  completed: { label: "已完成", badge: "success" },
  exited: { label: "已退出", badge: "secondary" },
  failed: { label: "已失败", badge: "danger" },
};

/** "线索状态变更时（跟进中）"; the trigger's own label when it names no status. */
export function trigger_text(trigger: SequenceDsl["trigger"] | undefined): string {
  if (!trigger) return "—";
  const label = TRIGGER_LABELS[trigger.type] ?? trigger.type;
  if (!trigger.status) return label;
  return `${label}（${lead_status_label(trigger.status)}）`;
}
