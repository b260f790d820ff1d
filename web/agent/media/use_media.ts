import { useEffect, useState } from "react";
import { use_paged_list, use_signed_in, type PagedList } from "@/core/use_resource";
import { fetch_asset_content, fetch_asset_thumbnail, list_media_assets } from "./media_api";
import type { MediaAsset, MediaKind, MediaKindFilter } from "./types";

/** The library's assets of one kind filter, a page at a time. */
export function use_media_assets(kind: MediaKindFilter, page_size = 20): PagedList<MediaAsset> {
  return use_paged_list<MediaAsset>((page, size) => list_media_assets(page, size, kind), { filter_key: kind, page_size });
}

type ThumbSource = { id: string; kind: MediaKind };

/**
 * Object URLs of the image assets' thumbnails, fetched in parallel; ids whose fetch
 * failed are left out. URLs are released when the set of ids changes or the view
 * goes away, and answers that arrive after that are released at once.
 */
export function use_thumbnail_urls(assets: readonly ThumbSource[]): Record<string, string> {
  const signed_in = use_signed_in();
  const ids = [...new Set(assets.filter((a) => a.kind === "image").map((a) => a.id))];
  const key = ids.join("\n");
  const [urls, set_urls] = useState<{ key: string; map: Record<string, string> }>({ key: "", map: {} });

  useEffect(() => {
    if (!signed_in || key === "") return;
    let live = true;
    const made: string[] = [];
    const controller = new AbortController();
    for (const id of key.split("\n")) {
      fetch_asset_thumbnail(id, controller.signal).then(
        (blob) => {
          const url = URL.createObjectURL(blob);
          if (!live) {
            URL.revokeObjectURL(url);
            return;
          }
          made.push(url);
          set_urls((current) => ({ key, map: { ...(current.key === key ? current.map : {}), [id]: url } }));
        },
        () => {},
      );
    }
    return () => {
      live = false;
      controller.abort();
      for (const url of made) URL.revokeObjectURL(url);
    };
  }, [signed_in, key]);

  return urls.key === key && signed_in ? urls.map : {};
}

export type ContentState = { status: "idle" | "loading" | "ready" | "error"; url: string | null; blob: Blob | null };

/** The asset's file as an object URL while `id` is given; released on change and unmount. */
export function use_asset_content(id: string | null): ContentState {
  const [state, set_state] = useState<{ id: string | null } & ContentState>({ id: null, status: "idle", url: null, blob: null });

  useEffect(() => {
    if (id === null) return;
    let live = true;
    let made: string | null = null;
    const controller = new AbortController();
    fetch_asset_content(id, controller.signal).then(
      (blob) => {
        const url = URL.createObjectURL(blob);
        if (!live) {
          URL.revokeObjectURL(url);
          return;
        }
        made = url;
        set_state({ id, status: "ready", url, blob });
      },
      () => {
        if (live) set_state({ id, status: "error", url: null, blob: null });
      },
    );
    return () => {
      live = false;
      controller.abort();
      if (made) URL.revokeObjectURL(made);
    };
  }, [id]);

  if (id === null) return { status: "idle", url: null, blob: null };
  if (state.id !== id) return { status: "loading", url: null, blob: null };
  return { status: state.status, url: state.url, blob: state.blob };
}
