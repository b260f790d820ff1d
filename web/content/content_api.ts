// The content page's calls to the service. Reads raise (and show a notice unless
// silent); changes return the ApiResult so each caller decides what to show.
import { api_request, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { ContentCode, ContentItem, ContentOptions, ContentOverview, PublishRecord, Topic } from "./types";

const item_path = (id: string) => `/content/items/${encode_path_segment(id)}`;

export type ContentLists = {
  overview: ContentOverview;
  topics: Topic[];
  items: ContentItem[];
  records: PublishRecord[];
  options: ContentOptions;
};

/** The five lists of the page, asked for side by side. */
export async function fetch_content_lists(): Promise<ContentLists> {
  const [overview, topics, items, records, options] = await Promise.all([
    api_request<ContentOverview>("/content/overview"),
    api_request<Topic[]>("/content/topics"),
    api_request<ContentItem[]>("/content/items"),
    api_request<PublishRecord[]>("/content/publish-records"),
    api_request<ContentOptions>("/content/options"),
  ]);
  return { overview, topics, items, records, options };
}

export const create_topic = (title: string) => api_send("/content/topics", { method: "POST", body: { title } });

export const select_topic = (id: string) =>
  api_send(`/content/topics/${encode_path_segment(id)}/select`, { method: "POST" });

export type ReviewBody = { action: "approve"; manual_confirmed: boolean } | { action: "reject" };

export const review_item = (id: string, body: ReviewBody): Promise<ApiResult> =>
  api_send(`${item_path(id)}/review`, { method: "POST", body });

export const set_factual_review = (id: string, factual_review_enabled: boolean) =>
  api_send(`${item_path(id)}/factual-review`, { method: "PATCH", body: { factual_review_enabled } });

export const set_cover = (id: string, asset_id: string | null) =>
  api_send(`${item_path(id)}/cover`, { method: "PATCH", body: { asset_id } });

/** The item's content code, or null when it has none or the read fails. */
export async function read_content_code(id: string): Promise<ContentCode | null> {
  try {
    return await api_request<ContentCode>(`${item_path(id)}/code`, { silent: true });
  } catch {
    return null;
  }
}

export const save_code_target = (id: string, target_url: string) =>
  api_send<ContentCode>(`${item_path(id)}/code`, { method: "PATCH", body: { target_url } });
