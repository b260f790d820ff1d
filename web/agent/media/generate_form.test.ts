import { describe, expect, it } from "vitest";
import { build_generation_request, chosen_ids, default_form, with_choice, without_frames, type GenerateForm } from "./generate_form";

const video = (over: Partial<GenerateForm> = {}): GenerateForm => ({ ...default_form("video"), prompt: "镜头缓慢推进", ...over });
const image = (over: Partial<GenerateForm> = {}): GenerateForm => ({ ...default_form("image"), prompt: "柠檬茶海报", ...over });

describe("generation request", () => {
  it.each<[string, GenerateForm, unknown]>([
    ["an image with the defaults", image(), { kind: "image", prompt: "柠檬茶海报", count: 1, size: "2K", aspect_ratio: "1:1" }],
    [
      "an image with references, prompt trimmed",
      image({ prompt: "  柠檬茶海报 \n", count: 3, size: "4K", aspect_ratio: "21:9", reference_ids: ["r2", "r1"] }),
      { kind: "image", prompt: "柠檬茶海报", count: 3, size: "4K", aspect_ratio: "21:9", reference_asset_ids: ["r2", "r1"] },
    ],
    [
      "a video with the defaults sends no sound, frames or flags",
      video({ return_last_frame: false, draft: false }),
      { kind: "video", prompt: "镜头缓慢推进", resolution: "720p", ratio: "16:9", duration: 5 },
    ],
    [
      "a silent video with both frames and flags",
      video({ first_frame: "f1", last_frame: "l1", sound: "off", return_last_frame: true, draft: true }),
      {
        kind: "video",
        prompt: "镜头缓慢推进",
        resolution: "720p",
        ratio: "16:9",
        duration: 5,
        first_frame: "asset://f1",
        last_frame: "asset://l1",
        generate_audio: false,
        return_last_frame: true,
        draft: true,
      },
    ],
    [
      "a video with sound and multimodal references",
      video({ sound: "on", multimodal_images: ["i1", "i2"], multimodal_videos: ["v1"], resolution: "4k", video_ratio: "9:16", duration: 60 }),
      {
        kind: "video",
        prompt: "镜头缓慢推进",
        resolution: "4k",
        ratio: "9:16",
        duration: 60,
        reference_images: ["asset://i1", "asset://i2"],
        reference_videos: ["asset://v1"],
        generate_audio: true,
      },
    ],
  ])("%s", (_, form, request) => {
    expect(build_generation_request(form)).toEqual({ ok: true, request });
  });

  it.each<[string, GenerateForm, string]>([
    ["a blank image prompt", image({ prompt: " \n\t" }), "请填写提示词"],
    ["a blank video prompt before any frame check", video({ prompt: "", last_frame: "l1" }), "请填写提示词"],
    ["a last frame without a first", video({ last_frame: "l1" }), "尾帧须与首帧成对选择"],
    ["a first frame with a multimodal image", video({ first_frame: "f1", multimodal_images: ["i1"] }), "首尾帧与多模态参考不可同时使用"],
    ["both frames with a multimodal video", video({ first_frame: "f1", last_frame: "l1", multimodal_videos: ["v1"] }), "首尾帧与多模态参考不可同时使用"],
  ])("refuses %s", (_, form, message) => {
    expect(build_generation_request(form)).toEqual({ ok: false, message });
  });
});

describe("reference choices", () => {
  it("a confirmation of 12 reference images keeps the first 10 in the order chosen", () => {
    const picked = Array.from({ length: 12 }, (_, i) => `a${12 - i}`);
    const form = with_choice(image(), "reference_images", picked);
    expect(form.reference_ids).toEqual(picked.slice(0, 10));
    expect(chosen_ids(form, "reference_images")).toEqual(picked.slice(0, 10));
  });

  it.each([
    ["multimodal_videos", ["v1", "v2", "v3", "v4", "v5", "v6"], ["v1", "v2", "v3", "v4", "v5"]],
    ["multimodal_images", ["i1"], ["i1"]],
    ["first_frame", ["f2", "f1"], ["f2"]],
    ["last_frame", [], []],
  ] as const)("%s keeps %o as %o", (choice, ids, kept) => {
    expect(chosen_ids(with_choice(video(), choice, ids), choice)).toEqual(kept);
  });

  it("clearing the first frame clears the last one too", () => {
    const form = without_frames(video({ first_frame: "f1", last_frame: "l1", multimodal_images: ["i1"] }));
    expect([form.first_frame, form.last_frame, form.multimodal_images]).toEqual([null, null, ["i1"]]);
  });
});
