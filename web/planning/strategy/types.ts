export type RangeDays = 7 | 30 | 90;

export type Metric = "click_rate" | "lead_rate" | "consultation_rate";

export type TopicWeight = {
  id: string;
  topic_id: string;
  topic_title: string;
  weight: number;
  version: number;
  reason: string | null;
};

export type WeightVersion = {
  id: string;
  version: number;
  weight: number;
  dimension: string;
  reason: string | null;
  created_at: string;
};

export type AbTest = {
  id: string;
  name: string;
  metric: Metric | string;
  sample_a: number;
  sample_b: number;
  rate_a: number;
  rate_b: number;
  p_value: number | null;
  winner: "a" | "b" | null;
  status: "running" | "completed" | string;
  ended_at: string | null;
};

export type SuggestionType = "feedback" | "ab" | "rhythm" | "pdca";
export type SuggestionStatus = "pending" | "adopted" | "rolled_back" | "dismissed";

export type FeedbackWeight = {
  topic_id: string;
  topic_title: string;
  weight: number;
  previous_weight: number | null;
  click_rate: number;
  lead_rate: number;
  consultation_rate: number;
  reason: string;
};

export type FeedbackDetail = { range_days: number; topic_count: number; weights: FeedbackWeight[] };

export type RhythmWeekday = {
  weekday: number;
  label: string;
  publish_count: number;
  clicks: number;
  leads: number;
  leads_per_publish: number;
  clicks_per_publish: number;
};

export type RhythmRecord = { weekday: string | number; publish_time: string; clicks: number; leads: number };

export type RhythmDetail = {
  range_days: number;
  note: string;
  weekdays: RhythmWeekday[];
  basis: { records: RhythmRecord[] };
};

export type PdcaItem = { stage: string; title: string; detail: string; basis: string[] };
export type PdcaDetail = { range_days: number; items: PdcaItem[] };

export type Suggestion = {
  id: string;
  type: SuggestionType | string;
  title: string;
  status: SuggestionStatus | string;
  created_at: string;
  adopted_at: string | null;
  rolled_back_at: string | null;
  detail: unknown;
};

export type ContentOption = {
  content_id: string;
  title: string;
  topic_id: string | null;
  topic_title: string | null;
};

export type StrategyLists = {
  weights: TopicWeight[];
  ab_tests: AbTest[];
  suggestions: Suggestion[];
  content_options: ContentOption[];
};

export type SuggestionAction = "adopt" | "dismiss" | "rollback";

export type NewAbTest = {
  name: string;
  variant_a_content_id: string;
  variant_b_content_id: string;
  metric: Metric;
  range_days: RangeDays;
  min_sample: number;
};
