import type { MediaAsset, MediaKind } from "./types";

export const KIND_LABELS: Record<MediaKind, string> = { image: "图片", video: "视频" };
export const NO_PROMPT = "（无提示词）";

/** The prompt; else "上传：{filename}"; else "（无提示词）". */
export function asset_title(asset: Pick<MediaAsset, "prompt" | "params">): string {
  if (typeof asset.prompt === "string" && asset.prompt !== "") return asset.prompt;
  const filename = asset.params?.filename;
  if (typeof filename === "string" && filename !== "") return `上传：${filename}`;
  return NO_PROMPT;
}

/** size, resolution, ratio, "{n}s", "{n} 张" (above 1), joined by " · ". */
export function param_summary(params: MediaAsset["params"] | null | undefined): string {
  if (!params) return "";
  const parts: string[] = [];
  for (const key of ["size", "resolution", "ratio"] as const) {
    const value = params[key];
    if (typeof value === "string" && value !== "") parts.push(value);
  }
  if (typeof params.duration === "number" && Number.isFinite(params.duration)) parts.push(`${params.duration}s`);
  if (typeof params.count === "number" && params.count > 1) parts.push(`${params.count} 张`);
  return parts.join(" · ");
}

export function format_asset_size(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const DOWNLOAD_EXTENSIONS: Record<string, string> = {
  "image/png": ".png",
  "image/jpeg": ".jpg",
  "image/webp": ".webp",
  "image/gif": ".gif",
  "video/mp4": ".mp4",
  "video/quicktime": ".mov",
};

/** "{kind}-{first 8 characters of id}{extension}". */
export function download_name(asset: Pick<MediaAsset, "kind" | "id" | "mime_type">): string {
  return `${asset.kind}-${asset.id.slice(0, 8)}${DOWNLOAD_EXTENSIONS[asset.mime_type] ?? ""}`;
}

/** Saves a blob under a name through a temporary link. */
export function save_blob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
