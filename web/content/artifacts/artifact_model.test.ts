import { describe, expect, it } from "vitest";
import type { MediaRefEntry, SnapshotRef } from "../types";
import {
  append_media_ids,
  current_media_ids,
  default_regenerate_prompt,
  format_snapshot_size,
  replace_media_id,
  rollback_description,
  snapshot_refs,
} from "./artifact_model";

const snapshot = (version?: number): SnapshotRef => ({
  artifact_id: `snap_v${version ?? 1}`,
  ...(version === undefined ? {} : { version }),
  skill: "content_writer",
  path: `content/ct_1/v${version ?? 1}.json`,
  sha256: "ab".repeat(32),
  created_at: "2026-12-01T02:00:00Z",
  size_bytes: 812,
  mime: "application/json",
});

// Two snapshots mixed in with media: one without an asset, one with an empty id,
// a video with a prompt and two images of which only the second has a prompt.
const refs: MediaRefEntry[] = [
  snapshot(3),
  { type: "image", source: "library", asset_id: "as_a" },
  { type: "image", source: "external" },
  snapshot(),
  { type: "video", source: "generated", prompt: "门店口播", asset_id: "as_v" },
  { type: "image", source: "library", prompt: "  ", asset_id: "" },
  { type: "image", source: "generated", prompt: "热柠檬茶特写，暖色光", asset_id: "as_b" },
];
const item = { title: "热柠檬茶冬季上新", media_refs: refs };

describe("the item's lists", () => {
  it("keeps snapshots in array order and sends back only media with an asset id", () => {
    expect(snapshot_refs(item).map((ref) => ref.artifact_id)).toEqual(["snap_v3", "snap_v1"]);
    expect(current_media_ids(item)).toEqual(["as_a", "as_v", "as_b"]);
  });

  it.each([
    ["the first reference", 0, ["as_new", "as_v", "as_b"]],
    ["the last reference", 4, ["as_a", "as_v", "as_new"]],
    // The row of an external picture has no edit button, but a replaced row is kept in place.
    ["a reference without an asset", 1, ["as_a", "as_new", "as_v", "as_b"]],
  ])("replacing %s puts the new id in its place", (_, index, expected) => {
    expect(replace_media_id(item, index, "as_new")).toEqual(expected);
  });

  it("appends generated ids after the current list", () => {
    expect(append_media_ids(item, ["as_g1", "as_g2"])).toEqual(["as_a", "as_v", "as_b", "as_g1", "as_g2"]);
    expect(append_media_ids({ media_refs: [snapshot(2)] }, ["as_g1"])).toEqual(["as_g1"]);
  });
});

describe("format_snapshot_size", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [5 * 1024 * 1024, "5120.0 KB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(format_snapshot_size(bytes)).toBe(text);
  });
});

describe("default_regenerate_prompt", () => {
  it.each([
    ["the first image with a prompt, skipping videos and blank prompts", item, "热柠檬茶特写，暖色光"],
    ["the title when no image has a prompt", { title: "标题", media_refs: refs.slice(0, 6) }, "标题"],
    ["the title without media", { title: "只有标题", media_refs: [] }, "只有标题"],
  ])("is %s", (_, source, expected) => {
    expect(default_regenerate_prompt(source)).toBe(expected);
  });
});

it("names the snapshot's version (1 when unrecorded) and the current one in the rollback text", () => {
  expect(rollback_description(snapshot(), 3)).toBe(
    "将以 v1 的标题、正文与素材重建为新版本（当前 v3），历史快照保留；保存后回到草稿，需重新门禁与审核。",
  );
  expect(rollback_description(snapshot(3), 4)).toContain("将以 v3 的");
});
