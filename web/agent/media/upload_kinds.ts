import type { MediaKind } from "./types";

export type UploadKind = { kind: MediaKind; content_type: string };

/** What may be uploaded, by the file name's extension in lower case. */
export const upload_kinds: Readonly<Record<string, UploadKind>> = {
  jpg: { kind: "image", content_type: "image/jpeg" },
  jpeg: { kind: "image", content_type: "image/jpeg" },
  png: { kind: "image", content_type: "image/png" },
  webp: { kind: "image", content_type: "image/webp" },
  avif: { kind: "image", content_type: "image/avif" },
  heic: { kind: "image", content_type: "image/heic" },
  mp4: { kind: "video", content_type: "video/mp4" },
  mov: { kind: "video", content_type: "video/quicktime" },
};

/** The part after the last ".", in lower case; null when the name has no ".". */
export function file_extension(name: string): string | null {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
}

export function upload_kind_of(name: string): UploadKind | null {
  const ext = file_extension(name);
  return ext !== null && Object.hasOwn(upload_kinds, ext) ? upload_kinds[ext] : null;
}

/** The chooser's accept list: every content type of the table once. */
export const UPLOAD_ACCEPT = [...new Set(Object.values(upload_kinds).map((k) => k.content_type))].join(",");
export const IMAGE_UPLOAD_ACCEPT = [
  ...new Set(Object.values(upload_kinds).filter((k) => k.kind === "image").map((k) => k.content_type)),
].join(",");
