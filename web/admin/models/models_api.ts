import { api_request, api_send, encode_path_segment } from "@/core/api";
import type { ModelConfig, ModelProvider, ModelRecord } from "./types";
import type { RegistrationBody } from "./model_rules";

function items_of<T>(data: unknown): T[] {
  if (Array.isArray(data)) return data as T[];
  const items = (data as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
}

/** Models and providers together; either failing fails both. */
export async function load_model_settings(): Promise<{ models: ModelRecord[]; providers: ModelProvider[] }> {
  const [models, providers] = await Promise.all([
    api_request("/models", { silent: true }),
    api_request("/models/providers", { silent: true }),
  ]);
  return { models: items_of<ModelRecord>(models), providers: items_of<ModelProvider>(providers) };
}

const model_path = (id: string) => `/models/${encode_path_segment(id)}`;

export const create_model = (body: RegistrationBody) => api_send<ModelRecord>("/models", { method: "POST", body });
export const update_model = (id: string, body: RegistrationBody) =>
  api_send<ModelRecord>(model_path(id), { method: "PATCH", body });
export const save_model_config = (id: string, config: ModelConfig) =>
  api_send<ModelRecord>(model_path(id), { method: "PATCH", body: { config } });
export const delete_model = (id: string) => api_send(model_path(id), { method: "DELETE" });
export const make_default_model = (id: string) => api_send<ModelRecord>(`${model_path(id)}/default`, { method: "POST" });
export const test_model = (id: string) =>
  api_send<{ latency_ms: number; reply_preview: string }>(`${model_path(id)}/test`, { method: "POST" });
