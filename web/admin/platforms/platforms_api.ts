import { api_request, api_send, encode_path_segment } from "@/core/api";
import type { CredentialBody, PlatformBody } from "./platform_rules";
import type { CredentialRecord, PlatformRecord } from "./types";

function items_of<T>(data: unknown): T[] {
  if (Array.isArray(data)) return data as T[];
  const items = (data as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
}

export const load_platforms = async () => items_of<PlatformRecord>(await api_request("/platforms"));
export const load_credentials = async () => items_of<CredentialRecord>(await api_request("/credentials"));

const platform_path = (id: string) => `/platforms/${encode_path_segment(id)}`;
const credential_path = (id: string) => `/credentials/${encode_path_segment(id)}`;

export const create_platform = (body: PlatformBody) => api_send<PlatformRecord>("/platforms", { method: "POST", body });
export const update_platform = (id: string, body: PlatformBody) =>
  api_send<PlatformRecord>(platform_path(id), { method: "PATCH", body });
export const delete_platform = (id: string) => api_send(platform_path(id), { method: "DELETE" });

export const create_credential = (body: CredentialBody) =>
  api_send<CredentialRecord>("/credentials", { method: "POST", body });
export const update_credential = (id: string, body: CredentialBody) =>
  api_send<CredentialRecord>(credential_path(id), { method: "PATCH", body });
export const delete_credential = (id: string) => api_send(credential_path(id), { method: "DELETE" });
