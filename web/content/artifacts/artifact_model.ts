// What the artifact dialog derives from a content item: its snapshots, its media
// and the list of asset ids it sends back. Kept free of React so the rules can be
// checked on their own.
import type { ContentItem, MediaRef, MediaRefEntry, SnapshotRef } from "../types";

export function is_snapshot_ref(entry: MediaRefEntry): entry is SnapshotRef {
  return Object.hasOwn(entry, "artifact_id");
}

export const snapshot_refs = (item: Pick<ContentItem, "media_refs">): SnapshotRef[] => item.media_refs.filter(is_snapshot_ref);

export const media_refs_of = (item: Pick<ContentItem, "media_refs">): MediaRef[] =>
  item.media_refs.filter((entry): entry is MediaRef => !is_snapshot_ref(entry));

/** A snapshot without a recorded version is the first one. */
export const snapshot_version = (ref: SnapshotRef): number => ref.version ?? 1;

const has_asset = (ref: MediaRef): ref is MediaRef & { asset_id: string } =>
  typeof ref.asset_id === "string" && ref.asset_id !== "";

/**
 * The ids the item's media stand for, in display order. References without an
 * asset (external pictures, old records) cannot be sent back and drop out here.
 */
export const current_media_ids = (item: Pick<ContentItem, "media_refs">): string[] =>
  media_refs_of(item).filter(has_asset).map((ref) => ref.asset_id);

/** The list after the media reference at `ref_index` (of the media references) became `new_id`. */
export function replace_media_id(item: Pick<ContentItem, "media_refs">, ref_index: number, new_id: string): string[] {
  return media_refs_of(item).flatMap((ref, index) => {
    if (index === ref_index) return [new_id];
    return has_asset(ref) ? [ref.asset_id] : [];
  });
}

export const append_media_ids = (item: Pick<ContentItem, "media_refs">, ids: readonly string[]): string[] => [
  ...current_media_ids(item),
  ...ids,
];

/** Bytes below one kibibyte as they are, else kibibytes with one decimal. */
export function format_snapshot_size(bytes: number): string {
  return bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`;
}

/** The first image's prompt is the best start for a new picture; the title stands in without one. */
export function default_regenerate_prompt(item: Pick<ContentItem, "media_refs" | "title">): string {
  const prompted = media_refs_of(item).find((ref) => ref.type === "image" && typeof ref.prompt === "string" && ref.prompt.trim() !== "");
  return prompted?.prompt ?? item.title;
}

export const is_editable = (item: Pick<ContentItem, "status">): boolean => item.status !== "published";

export const rollback_description = (snapshot: SnapshotRef, current_version: number): string =>
  `将以 v${snapshot_version(snapshot)} 的标题、正文与素材重建为新版本（当前 v${current_version}），历史快照保留；保存后回到草稿，需重新门禁与审核。`;
