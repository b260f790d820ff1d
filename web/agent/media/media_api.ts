import { api_request, api_request_raw, api_send, encode_path_segment, type ApiResult, type Paged } from "@/core/api";
import type { MediaAsset, MediaKindFilter } from "./types";

export const DEFAULT_THUMBNAIL_WIDTH = 480;

export function list_media_assets(page: number, page_size: number, kind: MediaKindFilter): Promise<Paged<MediaAsset>> {
  return api_request<Paged<MediaAsset>>("/media-assets", {
    query: { page, page_size, kind: kind === "all" ? null : kind },
  });
}

/** The asset's file, as a blob. */
export async function fetch_asset_content(id: string, signal?: AbortSignal): Promise<Blob> {
  const response = await api_request_raw(`/media-assets/${encode_path_segment(id)}/content`, { signal });
  return response.blob();
}

export async function fetch_asset_thumbnail(id: string, signal?: AbortSignal, width = DEFAULT_THUMBNAIL_WIDTH): Promise<Blob> {
  const response = await api_request_raw(`/media-assets/${encode_path_segment(id)}/thumbnail`, {
    query: { width },
    signal,
  });
  return response.blob();
}

export function save_media_asset(id: string): Promise<ApiResult<MediaAsset>> {
  return api_send<MediaAsset>(`/media-assets/${encode_path_segment(id)}/save`, { method: "POST" });
}

export function delete_media_asset(id: string): Promise<ApiResult<unknown>> {
  return api_send(`/media-assets/${encode_path_segment(id)}`, { method: "DELETE" });
}

/** Uploads an edited picture (a whole PNG data URL) as a new asset; the original stays. */
export function post_image_edit(id: string, png_data_url: string): Promise<ApiResult<MediaAsset>> {
  return api_send<MediaAsset>(`/media-assets/${encode_path_segment(id)}/edits`, {
    method: "POST",
    body: { image_base64: png_data_url, mime_type: "image/png" },
  });
}
