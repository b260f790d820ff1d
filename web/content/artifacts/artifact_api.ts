// The calls on one content item's versions: edit one field, replay and roll back a snapshot.
import { api_request, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { ContentItem, MediaRefEntry } from "../types";

const item_path = (id: string) => `/content/items/${encode_path_segment(id)}`;
const snapshot_path = (id: string, artifact_id: string) => `${item_path(id)}/snapshots/${encode_path_segment(artifact_id)}`;

/** The service takes exactly one field per save. */
export type ItemEdit = { title: string } | { body: string } | { asset_ids: string[] };

export interface SnapshotReplay {
  snapshot: {
    title: string;
    skill: string;
    platform_code: string;
    content_type: string;
    model: string;
    media_refs: MediaRefEntry[];
    body: string;
  };
  artifact_path: string;
  hash_matched: boolean;
}

export const edit_item = (id: string, edit: ItemEdit): Promise<ApiResult<ContentItem>> =>
  api_send<ContentItem>(item_path(id), { method: "PATCH", body: edit });

/** Silent: a failed replay is shown inside the snapshot section, not as a notice. */
export const replay_snapshot = (id: string, artifact_id: string): Promise<SnapshotReplay> =>
  api_request<SnapshotReplay>(snapshot_path(id, artifact_id), { silent: true });

export const rollback_snapshot = (id: string, artifact_id: string): Promise<ApiResult<ContentItem>> =>
  api_send<ContentItem>(`${snapshot_path(id, artifact_id)}/rollback`, { method: "POST" });
