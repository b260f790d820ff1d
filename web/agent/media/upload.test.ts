import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_send: vi.fn() };
});

import { api_send, type ApiResult } from "@/core/api";
import { read_saved_upload, upload_fingerprint, upload_media_file, UPLOAD_TEXTS } from "./upload";
import type { UploadProgress } from "./types";

const send = vi.mocked(api_send);

// What the fake object storage answers to one PUT.
type PutAnswer = { status: number; etag?: string | null } | "network" | "abort";
type PutSeen = { url: string; size: number; text: Promise<string>; headers: Record<string, string> };

let put_answer: (url: string, index: number) => PutAnswer;
let puts: PutSeen[];

class FakeXhr {
  upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number }) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  status = 0;
  private url = "";
  private headers: Record<string, string> = {};
  private etag: string | null = null;
  open(_method: string, url: string) {
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  getResponseHeader(name: string) {
    return name.toLowerCase() === "etag" ? this.etag : null;
  }
  send(body: Blob) {
    const index = puts.length;
    puts.push({ url: this.url, size: body.size, text: body.text(), headers: this.headers });
    const answer = put_answer(this.url, index);
    queueMicrotask(() => {
      if (answer === "network") return this.onerror?.();
      if (answer === "abort") return this.onabort?.();
      this.upload.onprogress?.({ lengthComputable: true, loaded: body.size });
      this.status = answer.status;
      this.etag = answer.etag === undefined ? `"etag-${index}"` : answer.etag;
      this.onload?.();
    });
  }
}

type Presign = Record<string, unknown>;
let presign_answer: ApiResult;
let complete_answer: ApiResult;
let part_batches: number[][];

function multipart(part_size: number, total_parts: number): Presign {
  return { mode: "multipart", upload_url: null, object_key: "k.png", upload_token: "t", upload_id: "u", part_size, total_parts };
}

beforeEach(() => {
  sessionStorage.clear();
  puts = [];
  part_batches = [];
  put_answer = () => ({ status: 200 });
  complete_answer = { ok: true, code: 0, message: "", data: { id: "new" } };
  vi.stubGlobal("XMLHttpRequest", FakeXhr);
  send.mockImplementation(async (path: string, options) => {
    const body = options.body as Record<string, unknown>;
    if (path.endsWith("/presign")) return presign_answer;
    if (path.endsWith("/parts")) {
      const numbers = body.part_numbers as number[];
      part_batches.push(numbers);
      return { ok: true, code: 0, message: "", data: { parts: numbers.map((n) => ({ part_number: n, upload_url: `http://store/p${n}` })) } };
    }
    return complete_answer;
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  send.mockReset();
});

const file_of = (name: string, size: number) => new File([new Uint8Array(size).map((_, i) => i % 251)], name, { lastModified: 1700000000000 });

function complete_call() {
  return send.mock.calls.find(([path]) => path.endsWith("/complete"));
}

describe("upload_media_file", () => {
  it.each([
    ["no extension", "说明书", "不支持的文件格式：未知"],
    ["unknown extension", "a.PDF", "不支持的文件格式：pdf"],
  ])("refuses %s before asking the service", async (_case, name, message) => {
    const result = await upload_media_file(file_of(name, 3), "library");
    expect(result).toEqual({ ok: false, code: 503, message });
    expect(send).not.toHaveBeenCalled();
  });

  it("sends a single file with its content type, reports 100 % and completes with the scope", async () => {
    presign_answer = { ok: true, code: 0, message: "", data: { mode: "single", upload_url: "http://store/one", object_key: "k.mov", upload_token: "t" } };
    const seen: UploadProgress[] = [];
    const result = await upload_media_file(file_of("片段.MOV", 10), "conversation", (p) => seen.push(p));
    expect(result.ok).toBe(true);
    expect(send.mock.calls[0][1].body).toEqual({ kind: "video", filename: "片段.MOV", size_bytes: 10 });
    expect(puts.map((p) => [p.url, p.headers])).toEqual([["http://store/one", { "content-type": "video/quicktime" }]]);
    expect(seen.at(-1)).toEqual({ uploaded_bytes: 10, total_bytes: 10, percent: 100 });
    expect(complete_call()![1].body).toEqual({ object_key: "k.mov", upload_token: "t", kind: "video", filename: "片段.MOV", scope: "conversation" });
  });

  it.each([
    ["single without address", { mode: "single", upload_url: null, object_key: "k", upload_token: "t" }, UPLOAD_TEXTS.url_missing],
    ["multipart without part size", { ...multipart(4, 2), part_size: null }, UPLOAD_TEXTS.multipart_params_missing],
  ])("fails on a presign answer %s", async (_case, data, message) => {
    presign_answer = { ok: true, code: 0, message: "", data };
    const result = await upload_media_file(file_of("a.png", 8), "library");
    expect(result).toEqual({ ok: false, code: 503, message });
  });

  it("passes a refused presign on as it came", async () => {
    presign_answer = { ok: false, code: 413, message: "文件过大" };
    expect(await upload_media_file(file_of("a.png", 8), "library")).toEqual({ ok: false, code: 413, message: "文件过大" });
  });

  it("asks for part addresses lazily, ten at a time: 25 parts take 1–10, 11–20, 21–25", async () => {
    presign_answer = { ok: true, code: 0, message: "", data: multipart(2, 25) };
    const result = await upload_media_file(file_of("a.png", 50), "library");
    expect(result.ok).toBe(true);
    expect(part_batches).toEqual([
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
      [11, 12, 13, 14, 15, 16, 17, 18, 19, 20],
      [21, 22, 23, 24, 25],
    ]);
    expect(puts.map((p) => p.url)).toEqual(Array.from({ length: 25 }, (_, i) => `http://store/p${i + 1}`));
    const parts = (complete_call()![1].body as { parts: unknown[] }).parts;
    expect(parts[0]).toEqual({ part_number: 1, etag: '"etag-0"' });
    expect(parts).toHaveLength(25);
    expect(read_saved_upload(upload_fingerprint(file_of("a.png", 50), "library"))).toBeNull();
  });

  it.each([
    ["a short last part", 10, 4, [4, 4, 2]],
    ["an exact multiple", 12, 4, [4, 4, 4]],
  ])("sends %s with its real length", async (_case, size, part_size, lengths) => {
    presign_answer = { ok: true, code: 0, message: "", data: multipart(part_size, lengths.length) };
    const file = file_of("a.png", size);
    await upload_media_file(file, "library");
    expect(puts.map((p) => p.size)).toEqual(lengths);
    const bodies = await Promise.all(puts.map((p) => p.text));
    expect(bodies.join("")).toBe(await file.text());
  });

  it("resumes after parts 1 to 4 of 9: reports them at once and sends parts 5 to 9 only", async () => {
    const file = file_of("a.png", 34);
    const fingerprint = upload_fingerprint(file, "library");
    sessionStorage.setItem(
      `media-upload:${fingerprint}`,
      JSON.stringify({ ...multipart(4, 9), fingerprint, completed: { 1: '"a"', 2: '"b"', 3: '"c"', 4: '"d"', 5: 7 } }),
    );
    const seen: number[] = [];
    await upload_media_file(file, "library", (p) => seen.push(p.uploaded_bytes));
    expect(send.mock.calls.some(([path]) => path.endsWith("/presign"))).toBe(false);
    expect(seen[0]).toBe(16);
    expect(part_batches).toEqual([[5, 6, 7, 8, 9]]);
    expect(puts.map((p) => p.url)).toEqual([5, 6, 7, 8, 9].map((n) => `http://store/p${n}`));
    expect(puts.at(-1)!.size).toBe(2);
    const parts = (complete_call()![1].body as { parts: Array<{ part_number: number; etag: string }> }).parts;
    expect(parts.map((p) => p.part_number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(parts[0].etag).toBe('"a"');
  });

  it.each([
    ["not JSON", "{oops"],
    ["a missing field", JSON.stringify({ fingerprint: "x", object_key: "k", upload_token: "t", part_size: 4, total_parts: 2, completed: {} })],
    ["a number where text belongs", JSON.stringify({ fingerprint: "x", object_key: "k", upload_token: "t", upload_id: 5, part_size: 4, total_parts: 2, completed: {} })],
  ])("counts stored state with %s as absent and presigns afresh", async (_case, stored) => {
    const file = file_of("a.png", 8);
    sessionStorage.setItem(`media-upload:${upload_fingerprint(file, "library")}`, stored);
    presign_answer = { ok: true, code: 0, message: "", data: multipart(4, 2) };
    expect((await upload_media_file(file, "library")).ok).toBe(true);
    expect(send.mock.calls[0][0]).toBe("/media-assets/uploads/presign");
  });

  it("keeps going when session storage throws", async () => {
    presign_answer = { ok: true, code: 0, message: "", data: multipart(4, 2) };
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    try {
      expect((await upload_media_file(file_of("a.png", 8), "library")).ok).toBe(true);
    } finally {
      vi.restoreAllMocks();
    }
  });

  const stored = (file: File) => read_saved_upload(upload_fingerprint(file, "library"));

  it.each([
    ["503 keeps the state", { ok: false, code: 503, message: "存储繁忙" }, true],
    ["422 removes it", { ok: false, code: 422, message: "分片 2 缺失" }, false],
  ])("a refused complete: %s", async (_case, answer, kept) => {
    presign_answer = { ok: true, code: 0, message: "", data: multipart(4, 2) };
    complete_answer = answer as ApiResult;
    const file = file_of("a.png", 8);
    expect(await upload_media_file(file, "library")).toEqual(answer);
    expect(stored(file) !== null).toBe(kept);
  });

  it.each([
    ["200 without a readable ETag", { status: 200, etag: null }, UPLOAD_TEXTS.etag_missing],
    ["403 from the store", { status: 403 }, "上传失败（HTTP 403）"],
    ["a network failure", "network", UPLOAD_TEXTS.network],
    ["an abort", "abort", UPLOAD_TEXTS.aborted],
  ] as Array<[string, PutAnswer, string]>)("part 2 answered with %s fails with its text and keeps part 1", async (_case, answer, message) => {
    presign_answer = { ok: true, code: 0, message: "", data: multipart(4, 3) };
    put_answer = (_url, index) => (index === 1 ? answer : { status: 200 });
    const file = file_of("a.png", 12);
    expect(await upload_media_file(file, "library")).toEqual({ ok: false, code: 503, message });
    expect(stored(file)?.completed).toEqual({ 1: '"etag-0"' });
    expect(complete_call()).toBeUndefined();

    // Choosing the file again resumes at part 2.
    put_answer = () => ({ status: 200 });
    puts = [];
    expect((await upload_media_file(file, "library")).ok).toBe(true);
    expect(puts.map((p) => p.url)).toEqual(["http://store/p2", "http://store/p3"]);
  });

  it("fails when the address batch lacks the part", async () => {
    presign_answer = { ok: true, code: 0, message: "", data: multipart(4, 2) };
    send.mockImplementation(async (path: string) =>
      path.endsWith("/presign") ? presign_answer : { ok: true, code: 0, message: "", data: { parts: [] } },
    );
    expect(await upload_media_file(file_of("a.png", 8), "library")).toEqual({ ok: false, code: 503, message: UPLOAD_TEXTS.part_url_missing });
  });
});
