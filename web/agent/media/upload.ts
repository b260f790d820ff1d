// Uploads straight from the page to the object storage through presigned addresses,
// in one PUT or in parts. A multipart upload keeps its progress in session storage,
// so choosing the same file again in this window resumes after the last stored part.
import { api_send, type ApiResult } from "@/core/api";
import type { MediaAsset, MediaKind, UploadProgress, UploadScope } from "./types";
import { file_extension, upload_kind_of } from "./upload_kinds";

export const UPLOAD_FAILURE_CODE = 503;
export const MAX_ADDRESS_BATCH = 10;

export const UPLOAD_TEXTS = {
  url_missing: "上传地址缺失，请重试",
  multipart_params_missing: "分片上传参数缺失，请重试",
  part_url_missing: "分片上传地址缺失，请重试",
  etag_missing: "分片上传未返回 ETag，请确认对象存储已暴露 ETag 跨域头",
  network: "上传失败，请检查网络后重试",
  aborted: "上传已取消",
} as const;

export function unsupported_format_text(name: string): string {
  return `不支持的文件格式：${file_extension(name) ?? "未知"}`;
}

export function http_failure_text(status: number): string {
  return `上传失败（HTTP ${status}）`;
}

export type SavedUpload = {
  fingerprint: string;
  object_key: string;
  upload_token: string;
  upload_id: string;
  part_size: number;
  total_parts: number;
  completed: Record<string, string>;
};

export function upload_fingerprint(file: File, scope: UploadScope): string {
  return `${file.name}|${file.size}|${file.lastModified}|${scope}`;
}

const storage_key = (fingerprint: string) => `media-upload:${fingerprint}`;

/** The stored state, or null when absent, unreadable or not of the expected shape. */
export function read_saved_upload(fingerprint: string): SavedUpload | null {
  let text: string | null;
  try {
    text = sessionStorage.getItem(storage_key(fingerprint));
  } catch {
    return null;
  }
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  const strings = ["fingerprint", "object_key", "upload_token", "upload_id"] as const;
  if (strings.some((k) => typeof v[k] !== "string")) return null;
  if (typeof v.part_size !== "number" || typeof v.total_parts !== "number") return null;
  if (typeof v.completed !== "object" || v.completed === null || Array.isArray(v.completed)) return null;
  const completed: Record<string, string> = {};
  for (const [part, etag] of Object.entries(v.completed as Record<string, unknown>)) {
    if (typeof etag === "string") completed[part] = etag;
  }
  return {
    fingerprint: v.fingerprint as string,
    object_key: v.object_key as string,
    upload_token: v.upload_token as string,
    upload_id: v.upload_id as string,
    part_size: v.part_size,
    total_parts: v.total_parts,
    completed,
  };
}

function write_saved_upload(state: SavedUpload): void {
  try {
    sessionStorage.setItem(storage_key(state.fingerprint), JSON.stringify(state));
  } catch {
    // Resuming is a convenience: a full or blocked storage never fails the upload.
  }
}

function remove_saved_upload(fingerprint: string): void {
  try {
    sessionStorage.removeItem(storage_key(fingerprint));
  } catch {
    // As above.
  }
}

export function progress_of(uploaded: number, total: number): UploadProgress {
  const uploaded_bytes = Math.min(Math.max(uploaded, 0), total);
  return { uploaded_bytes, total_bytes: total, percent: total === 0 ? 0 : Math.round((uploaded_bytes / total) * 100) };
}

class PutError extends Error {}

/**
 * One bare PUT to an object-storage address; resolves with the response's ETag
 * (null when the browser cannot read it). Rejects with the user-facing text.
 */
export function put_object(
  url: string,
  body: Blob,
  headers: Record<string, string>,
  on_sent: (bytes: number) => void,
): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("PUT", url);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable) on_sent(event.loaded);
    };
    xhr.onload = () => {
      if (xhr.status >= 200 && xhr.status < 300) resolve(xhr.getResponseHeader("etag"));
      else reject(new PutError(http_failure_text(xhr.status)));
    };
    xhr.onerror = () => reject(new PutError(UPLOAD_TEXTS.network));
    xhr.onabort = () => reject(new PutError(UPLOAD_TEXTS.aborted));
    xhr.send(body);
  });
}

function failure(message: string): ApiResult<MediaAsset> {
  return { ok: false, code: UPLOAD_FAILURE_CODE, message };
}

// A refusal by the service goes back to the caller as it came.
function refusal(result: ApiResult<unknown>): ApiResult<MediaAsset> {
  const { data: _data, ...rest } = result;
  return rest;
}

function put_failure(error: unknown): ApiResult<MediaAsset> {
  return failure(error instanceof Error && error.message !== "" ? error.message : UPLOAD_TEXTS.network);
}

type Presigned = {
  mode?: string;
  upload_url?: string | null;
  object_key: string;
  upload_token: string;
  upload_id?: string | null;
  part_size?: number | null;
  total_parts?: number | null;
};

type PartAddress = { part_number: number; upload_url: string };

export type ProgressHandler = (progress: UploadProgress) => void;

export async function upload_media_file(
  file: File,
  scope: UploadScope,
  on_progress: ProgressHandler = () => {},
): Promise<ApiResult<MediaAsset>> {
  const kind_entry = upload_kind_of(file.name);
  if (!kind_entry) return failure(unsupported_format_text(file.name));
  const kind: MediaKind = kind_entry.kind;
  const total = file.size;
  const report = (uploaded: number) => on_progress(progress_of(uploaded, total));
  const fingerprint = upload_fingerprint(file, scope);

  let state = read_saved_upload(fingerprint);
  if (!state || state.fingerprint !== fingerprint) {
    const presigned = await api_send<Presigned>("/media-assets/uploads/presign", {
      method: "POST",
      body: { kind, filename: file.name, size_bytes: file.size },
    });
    if (!presigned.ok || !presigned.data) return refusal(presigned);
    const p = presigned.data;
    if (p.mode === "single") {
      if (!p.upload_url) return failure(UPLOAD_TEXTS.url_missing);
      try {
        await put_object(p.upload_url, file, { "content-type": kind_entry.content_type }, report);
      } catch (error) {
        return put_failure(error);
      }
      report(total);
      return api_send<MediaAsset>("/media-assets/uploads/complete", {
        method: "POST",
        body: { object_key: p.object_key, upload_token: p.upload_token, kind, filename: file.name, scope },
      });
    }
    if (!p.upload_id || !p.part_size || !p.total_parts) return failure(UPLOAD_TEXTS.multipart_params_missing);
    state = {
      fingerprint,
      object_key: p.object_key,
      upload_token: p.upload_token,
      upload_id: p.upload_id,
      part_size: p.part_size,
      total_parts: p.total_parts,
      completed: {},
    };
    write_saved_upload(state);
  }

  const s = state;
  const part_range = (n: number): [number, number] => [(n - 1) * s.part_size, Math.min(n * s.part_size, total)];
  const part_length = (n: number) => {
    const [start, end] = part_range(n);
    return Math.max(end - start, 0);
  };
  const is_done = (n: number) => Object.hasOwn(s.completed, String(n));
  let uploaded = 0;
  for (const part of Object.keys(s.completed)) uploaded += part_length(Number(part));
  report(uploaded);

  let batch = new Map<number, string>();
  for (let n = 1; n <= s.total_parts; n++) {
    if (is_done(n)) continue;
    if (!batch.has(n)) {
      const wanted: number[] = [];
      for (let m = n; m <= s.total_parts && wanted.length < MAX_ADDRESS_BATCH; m++) {
        if (!is_done(m)) wanted.push(m);
      }
      const answer = await api_send<{ parts?: PartAddress[] }>("/media-assets/uploads/parts", {
        method: "POST",
        body: { object_key: s.object_key, upload_token: s.upload_token, upload_id: s.upload_id, part_numbers: wanted },
      });
      if (!answer.ok) return refusal(answer);
      batch = new Map();
      for (const entry of answer.data?.parts ?? []) {
        if (entry && typeof entry.upload_url === "string" && entry.upload_url !== "") batch.set(entry.part_number, entry.upload_url);
      }
    }
    const url = batch.get(n);
    if (!url) return failure(UPLOAD_TEXTS.part_url_missing);
    const [start, end] = part_range(n);
    let etag: string | null;
    try {
      // A slice is a view of the file: only this part is read while it is sent.
      etag = await put_object(url, file.slice(start, end), {}, (sent) => report(uploaded + sent));
    } catch (error) {
      return put_failure(error);
    }
    if (!etag) return failure(UPLOAD_TEXTS.etag_missing);
    s.completed[String(n)] = etag;
    uploaded += end - start;
    write_saved_upload(s);
    report(uploaded);
  }

  const parts = Object.entries(s.completed)
    .map(([part, etag]) => ({ part_number: Number(part), etag }))
    .sort((a, b) => a.part_number - b.part_number);
  const result = await api_send<MediaAsset>("/media-assets/uploads/complete", {
    method: "POST",
    body: {
      object_key: s.object_key,
      upload_token: s.upload_token,
      kind,
      filename: file.name,
      scope,
      upload_id: s.upload_id,
      parts,
    },
  });
  if (result.ok) {
    remove_saved_upload(fingerprint);
    report(total);
  } else if (result.code !== UPLOAD_FAILURE_CODE) {
    remove_saved_upload(fingerprint);
  }
  return result;
}
