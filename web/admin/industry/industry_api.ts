import { api_send, encode_path_segment } from "@/core/api";
import type { AdapterCategory, IndustryPack } from "./types";

export const PACKS_PATH = "/industry/packs";
export const DICTIONARY_PATH = "/events/dictionary";

export type PresetBody = {
  name: string;
  description: string;
  content_forms: string[];
  catch_channels: string[];
  attribution_focus: string;
  compliance_focus: string[];
  core_metrics: string[];
  attribution_window_days: number;
  required_adapters: { category: AdapterCategory; key: string }[];
};

const pack_path = (code: string) => `${PACKS_PATH}/${encode_path_segment(code)}`;

export const switch_pack = (code: string, enabled: boolean) =>
  api_send<IndustryPack>(pack_path(code), { method: "PATCH", body: { enabled } });
export const save_preset = (code: string, body: PresetBody) =>
  api_send<IndustryPack>(`${pack_path(code)}/preset`, { method: "PUT", body });
export const save_rollout = (code: string, percent: number) =>
  api_send<IndustryPack>(`${pack_path(code)}/rollout`, { method: "PUT", body: { percent } });
export const roll_back = (code: string) => api_send<IndustryPack>(`${pack_path(code)}/rollback`, { method: "POST" });
