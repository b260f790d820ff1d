import type { BadgeVariant } from "@/core/ui/badge";
import { MISSING, format_ratio_percent } from "@/core/format";
import type { AbTest, ContentOption, Metric, RangeDays, RhythmRecord, Suggestion } from "./types";

export const RANGE_OPTIONS: ReadonlyArray<{ value: RangeDays; label: string }> = [
  { value: 7, label: "近 7 天" },
  { value: 30, label: "近 30 天" },
  { value: 90, label: "近 90 天" },
];
export const DEFAULT_RANGE: RangeDays = 30;

export const METRIC_OPTIONS: ReadonlyArray<{ value: Metric; label: string }> = [
  { value: "click_rate", label: "点击率" },
  { value: "lead_rate", label: "留资率" },
  { value: "consultation_rate", label: "咨询率" },
];

/** The minimum sample every new A/B test asks for. */
export const MIN_SAMPLE = 100;

export const SUGGESTION_TYPE_LABELS: Readonly<Record<string, string>> = {
  feedback: "反哺",
  ab: "A/B",
  rhythm: "节奏",
  pdca: "PDCA",
};

const SUGGESTION_STATUS: Readonly<Record<string, { label: string; variant: BadgeVariant }>> = {
  pending: { label: "待采纳", variant: "secondary" },
  adopted: { label: "已采纳", variant: "success" },
  rolled_back: { label: "已回退", variant: "warning" },
  dismissed: { label: "已忽略", variant: "outline" },
};

const PDCA_STAGES: Readonly<Record<string, string>> = { plan: "计划", do: "执行", check: "检查", act: "处理" };

/** A code's label, or the code itself when it is not one this page knows. */
function label_or_raw(labels: Readonly<Record<string, string>>, code: string): string {
  return Object.hasOwn(labels, code) ? labels[code] : code;
}

export function metric_label(metric: string): string {
  return METRIC_OPTIONS.find((m) => m.value === metric)?.label ?? metric;
}

export function suggestion_type_label(type: string): string {
  return label_or_raw(SUGGESTION_TYPE_LABELS, type);
}

export function suggestion_status_view(status: string): { label: string; variant: BadgeVariant } {
  return Object.hasOwn(SUGGESTION_STATUS, status) ? SUGGESTION_STATUS[status] : { label: status, variant: "outline" };
}

export function pdca_stage_label(stage: string): string {
  return label_or_raw(PDCA_STAGES, stage);
}

/** Which controls a suggestion offers: adopt and dismiss while pending, rollback once adopted. */
export function suggestion_controls(status: string): ReadonlyArray<"adopt" | "dismiss" | "rollback"> {
  if (status === "pending") return ["adopt", "dismiss"];
  if (status === "adopted") return ["rollback"];
  return [];
}

/** The first suggestion of a type in the service's order. */
export function latest_of_type(suggestions: readonly Suggestion[], type: string): Suggestion | null {
  return suggestions.find((s) => s.type === type) ?? null;
}

export function ab_conclusion(test: Pick<AbTest, "winner" | "status">): string {
  if (test.winner) return `版本 ${test.winner.toUpperCase()} 胜出`;
  return test.status === "completed" ? "无显著差异" : "观察中";
}

export function ab_status_view(status: string): { label: string; variant: BadgeVariant } {
  return status === "completed" ? { label: "已结束", variant: "success" } : { label: "运行中", variant: "secondary" };
}

/** A ratio as a percentage with two decimals; anything that is not a finite number shows "—". */
export function percent(ratio: unknown): string {
  return typeof ratio === "number" && Number.isFinite(ratio) ? format_ratio_percent(ratio, 2) : MISSING;
}

export function p_value_text(p: unknown): string {
  if (typeof p !== "number" || !Number.isFinite(p)) return MISSING;
  return p < 0.0001 ? "< 0.0001" : p.toFixed(4);
}

export function content_option_label(option: ContentOption): string {
  return option.topic_title ? `${option.title}（${option.topic_title}）` : option.title;
}

/** What B may be: any other content, and only of A's topic when A has one. */
export function b_options(options: readonly ContentOption[], a_id: string): ContentOption[] {
  const a = options.find((o) => o.content_id === a_id);
  return options.filter(
    (o) => o.content_id !== a_id && (a === undefined || a.topic_id === null || o.topic_id === a.topic_id),
  );
}

export function basis_records_text(records: readonly RhythmRecord[] | undefined): string {
  if (!records || records.length === 0) return MISSING;
  return records.map((r) => `${r.weekday} ${r.publish_time}（点击 ${r.clicks} / 留资 ${r.leads}）`).join("；");
}

export function basis_text(basis: readonly string[] | undefined): string {
  return basis && basis.length > 0 ? basis.join(" / ") : MISSING;
}
