// The records of the attribution report, its drill-down and the identifiers.

export type ReportRange = "1d" | "7d" | "30d" | "90d";

export type ReportKpi = {
  impressions: number;
  clicks: number;
  leads: number;
  wechat_added: number;
  consultations: number;
  /** Actions that can be linked to content ÷ all actions; null without actions. */
  coverage: number | null;
};

export type ContentRow = {
  content_id: string;
  /** Empty when the content is not a stored item. */
  content_title: string;
  channel: string;
  impressions: number;
  clicks: number;
  leads: number;
  wechat_added: number;
  consultations: number;
  click_rate: number;
  lead_rate: number;
};

export type ChannelRow = { channel: string; impressions: number; clicks: number; leads: number; share: number };

export type TrendRow = { stat_date: string; impressions: number; clicks: number; leads: number };

export type AttributionReport = {
  range_days: number;
  kpi: Partial<ReportKpi>;
  anomalies: string[];
  contents: ContentRow[];
  channels: ChannelRow[];
  trend: TrendRow[];
};

export type TouchEvent = {
  event_id: string;
  event_type: string;
  code: string | null;
  source: string;
  occurred_at: string;
};

export type ContentPerformance = {
  kpi: Omit<ReportKpi, "coverage">;
  events: TouchEvent[];
};

export type CodeStatus = "pending" | "active" | "expired" | "archived";

export type AttributionCode = {
  code: string;
  content_id: string;
  content_title: string | null;
  platform: string;
  channel: string;
  status: CodeStatus;
  target_url: string;
  created_at: string;
};

export type NewCodeDraft = {
  content_id: string;
  content_title: string;
  platform: string;
  channel: string;
  target_url: string;
};
