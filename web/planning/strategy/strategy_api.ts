import { api_request, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { AbTest, NewAbTest, StrategyLists, Suggestion, SuggestionAction, WeightVersion } from "./types";

/** The four lists of the page, fetched together: one failure fails them all. */
export async function fetch_strategy_lists(): Promise<StrategyLists> {
  const silent = { silent: true };
  const [weights, ab_tests, suggestions, content_options] = await Promise.all([
    api_request<StrategyLists["weights"]>("/strategy/weights", silent),
    api_request<StrategyLists["ab_tests"]>("/strategy/ab-tests", silent),
    api_request<StrategyLists["suggestions"]>("/strategy/suggestions", silent),
    api_request<StrategyLists["content_options"]>("/strategy/content-options", silent),
  ]);
  return { weights, ab_tests, suggestions, content_options };
}

export function fetch_weight_history(topic_id: string): Promise<WeightVersion[]> {
  return api_request<WeightVersion[]>(`/strategy/weights/${encode_path_segment(topic_id)}/history`, { silent: true });
}

export type GenerationType = "feedback" | "rhythm" | "pdca";

export function generate_suggestion(type: GenerationType, range_days: number): Promise<ApiResult<Suggestion>> {
  return api_send<Suggestion>(`/strategy/${type}`, { method: "POST", body: { range_days } });
}

export function create_ab_test(body: NewAbTest): Promise<ApiResult<AbTest>> {
  return api_send<AbTest>("/strategy/ab-tests", { method: "POST", body });
}

export function evaluate_ab_test(id: string): Promise<ApiResult<AbTest>> {
  return api_send<AbTest>(`/strategy/ab-tests/${encode_path_segment(id)}/evaluate`, { method: "POST" });
}

export function change_suggestion(id: string, action: SuggestionAction): Promise<ApiResult<Suggestion>> {
  return api_send<Suggestion>(`/strategy/suggestions/${encode_path_segment(id)}/${action}`, { method: "POST" });
}
