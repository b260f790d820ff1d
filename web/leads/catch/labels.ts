import type { BadgeVariant } from "@/core/ui/badge";
import type { AssetStatus, AssetType, LeadStatus, ScoreGrade } from "./types";

type Labelled = { label: string; badge: BadgeVariant };

export const LEAD_STATUSES: Readonly<Record<LeadStatus, Labelled>> = {
  new: { label: "新线索", badge: "warning" },
  following: { label: "跟进中", badge: "info" },
  converted: { label: "已转化", badge: "success" },
  lost: { label: "已流失", badge: "secondary" },
};
export const LEAD_STATUS_ORDER: readonly LeadStatus[] = ["new", "following", "converted", "lost"];

export const SCORE_GRADES: Readonly<Record<ScoreGrade, Labelled>> = {
  high: { label: "高意向", badge: "success" },
  medium: { label: "中意向", badge: "info" },
  low: { label: "低意向", badge: "secondary" },
};

export const ASSET_TYPES: Readonly<Record<AssetType, string>> = {
  wecom: "企微",
  landing_page: "落地页",
  mini_program: "小程序",
  phone: "电话",
  qr_code: "活码",
};

export const ASSET_STATUSES: Readonly<Record<AssetStatus, Labelled>> = {
  active: { label: "运行中", badge: "success" },
  draft: { label: "草稿", badge: "secondary" },
  paused: { label: "已暂停", badge: "warning" },
};
export const ASSET_STATUS_ORDER: readonly AssetStatus[] = ["active", "draft", "paused"];

const EVENT_LABELS: Readonly<Record<string, string>> = {
  lead_submitted: "潜在客户",
  wechat_added: "加微",
  consultation_started: "咨询",
  link_click: "短链点击",
  content_impression: "曝光",
};

/** A label from one of the tables above, or the raw code when the service sent a new one. */
export function label_of<T>(table: Readonly<Record<string, T>>, code: string): T | undefined {
  return Object.hasOwn(table, code) ? table[code] : undefined;
}

export function event_label(type: string): string {
  return label_of(EVENT_LABELS, type) ?? type;
}
