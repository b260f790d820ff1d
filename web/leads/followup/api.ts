import { api_request, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { DmMessage, DmPeer, Enrollment, SequenceDsl, SequenceStatus } from "./types";

const channel_path = (binding_id: string) => `/catch/channels/${encode_path_segment(binding_id)}`;

export const CHANNELS_PATH = "/catch/channels";
export const SEQUENCES_PATH = "/catch/sequences";

export function bind_account(channel_code: string, account_id: string): Promise<ApiResult> {
  return api_send(CHANNELS_PATH, { method: "POST", body: { channel_code, account_id } });
}

export function set_binding_status(binding_id: string, status: "active" | "disabled"): Promise<ApiResult> {
  return api_send(channel_path(binding_id), { method: "PATCH", body: { status } });
}

export function unbind(binding_id: string): Promise<ApiResult> {
  return api_send(channel_path(binding_id), { method: "DELETE" });
}

export function load_peers(binding_id: string): Promise<DmPeer[]> {
  return api_request<DmPeer[]>(`${channel_path(binding_id)}/dm/peers`, { query: { limit: 30 } });
}

export function load_messages(binding_id: string, user_id: string): Promise<DmMessage[]> {
  return api_request<DmMessage[]>(`${channel_path(binding_id)}/dm/peers/${encode_path_segment(user_id)}/messages`, {
    query: { limit: 50 },
  });
}

export function send_message(binding_id: string, recipient_id: string, text: string): Promise<ApiResult<{ recipient_id: string }>> {
  return api_send<{ recipient_id: string }>(`${channel_path(binding_id)}/dm/messages`, {
    method: "POST",
    body: { recipient_id, text },
  });
}

export function save_sequence(
  id: string | null,
  body: { name: string; dsl: SequenceDsl; status: SequenceStatus },
): Promise<ApiResult> {
  return id === null
    ? api_send(SEQUENCES_PATH, { method: "POST", body })
    : api_send(`${SEQUENCES_PATH}/${encode_path_segment(id)}`, { method: "PATCH", body });
}

export function set_sequence_status(id: string, status: "active" | "paused"): Promise<ApiResult> {
  return api_send(`${SEQUENCES_PATH}/${encode_path_segment(id)}`, { method: "PATCH", body: { status } });
}

export function enroll(sequence_id: string, lead_id: string): Promise<ApiResult> {
  return api_send(`${SEQUENCES_PATH}/${encode_path_segment(sequence_id)}/enrollments`, {
    method: "POST",
    body: { lead_id },
  });
}

export const enrollments_path = (lead_id: string) => `/catch/leads/${encode_path_segment(lead_id)}/enrollments`;

export type { Enrollment };
