// The fields of the generation dialog and the request they make.
import { asset_ref, type GenerationRequest } from "./generation";
import {
  DEFAULT_IMAGE_RATIO,
  DEFAULT_IMAGE_SIZE,
  DEFAULT_VIDEO_DURATION,
  DEFAULT_VIDEO_RATIO,
  DEFAULT_VIDEO_RESOLUTION,
  MAX_REFERENCE_IMAGES,
  MAX_REFERENCE_VIDEOS,
} from "./media_options";
import type { MediaKind } from "./types";

export type SoundChoice = "default" | "on" | "off";

export const sound_options: ReadonlyArray<{ value: SoundChoice; label: string }> = [
  { value: "default", label: "默认" },
  { value: "on", label: "有声" },
  { value: "off", label: "无声" },
];

export type GenerateForm = {
  kind: MediaKind;
  prompt: string;
  count: number;
  size: string;
  aspect_ratio: string;
  reference_ids: string[];
  resolution: string;
  video_ratio: string;
  duration: number;
  first_frame: string | null;
  last_frame: string | null;
  multimodal_images: string[];
  multimodal_videos: string[];
  sound: SoundChoice;
  return_last_frame: boolean;
  draft: boolean;
};

export function default_form(kind: MediaKind): GenerateForm {
  return {
    kind,
    prompt: "",
    count: 1,
    size: DEFAULT_IMAGE_SIZE,
    aspect_ratio: DEFAULT_IMAGE_RATIO,
    reference_ids: [],
    resolution: DEFAULT_VIDEO_RESOLUTION,
    video_ratio: DEFAULT_VIDEO_RATIO,
    duration: DEFAULT_VIDEO_DURATION,
    first_frame: null,
    last_frame: null,
    multimodal_images: [],
    multimodal_videos: [],
    sound: "default",
    return_last_frame: false,
    draft: false,
  };
}

/** The library choices the dialog offers, with what the picker shows and how many it keeps. */
export type ReferenceChoice = "reference_images" | "first_frame" | "last_frame" | "multimodal_images" | "multimodal_videos";

export const reference_choices: Record<
  ReferenceChoice,
  { kind: MediaKind; single: boolean; title: string; description: string; limit: number }
> = {
  reference_images: {
    kind: "image",
    single: false,
    title: "选择参考图",
    description: `选中顺序即参考顺序，最多 ${MAX_REFERENCE_IMAGES} 张；确认后用于本次生图。`,
    limit: MAX_REFERENCE_IMAGES,
  },
  first_frame: {
    kind: "image",
    single: true,
    title: "选择首帧图片",
    description: "选择一张图片作为视频首帧；确认后用于本次生视频。",
    limit: 1,
  },
  last_frame: {
    kind: "image",
    single: true,
    title: "选择尾帧图片",
    description: "尾帧须与首帧成对选择；确认后用于本次生视频。",
    limit: 1,
  },
  multimodal_images: {
    kind: "image",
    single: false,
    title: "选择多模态参考图",
    description: `选中顺序即参考顺序，最多 ${MAX_REFERENCE_IMAGES} 张；与首尾帧互斥，确认后用于本次生视频。`,
    limit: MAX_REFERENCE_IMAGES,
  },
  multimodal_videos: {
    kind: "video",
    single: false,
    title: "选择多模态参考视频",
    description: `选中顺序即参考顺序，最多 ${MAX_REFERENCE_VIDEOS} 段；与首尾帧互斥，确认后用于本次生视频。`,
    limit: MAX_REFERENCE_VIDEOS,
  },
};

/** The ids a choice currently holds, as the picker preselects them. */
export function chosen_ids(form: GenerateForm, choice: ReferenceChoice): string[] {
  switch (choice) {
    case "reference_images":
      return form.reference_ids;
    case "multimodal_images":
      return form.multimodal_images;
    case "multimodal_videos":
      return form.multimodal_videos;
    default:
      return form[choice] ? [form[choice]] : [];
  }
}

/** The form after the picker's confirmation, cut to the choice's limit in the order chosen. */
export function with_choice(form: GenerateForm, choice: ReferenceChoice, ids: readonly string[]): GenerateForm {
  const kept = ids.slice(0, reference_choices[choice].limit);
  switch (choice) {
    case "reference_images":
      return { ...form, reference_ids: kept };
    case "multimodal_images":
      return { ...form, multimodal_images: kept };
    case "multimodal_videos":
      return { ...form, multimodal_videos: kept };
    default:
      return { ...form, [choice]: kept[0] ?? null };
  }
}

/** Clearing the first frame clears the last too: a last frame alone means nothing. */
export function without_frames(form: GenerateForm): GenerateForm {
  return { ...form, first_frame: null, last_frame: null };
}

export type BuiltRequest = { ok: true; request: GenerationRequest } | { ok: false; message: string };

/** The request the form sends, or the first reason it cannot be sent. */
export function build_generation_request(form: GenerateForm): BuiltRequest {
  const prompt = form.prompt.trim();
  if (prompt === "") return { ok: false, message: "请填写提示词" };
  if (form.kind === "image") {
    return {
      ok: true,
      request: {
        kind: "image",
        prompt,
        count: form.count,
        size: form.size,
        aspect_ratio: form.aspect_ratio,
        ...(form.reference_ids.length > 0 ? { reference_asset_ids: [...form.reference_ids] } : {}),
      },
    };
  }
  if (form.last_frame && !form.first_frame) return { ok: false, message: "尾帧须与首帧成对选择" };
  const has_frames = form.first_frame !== null || form.last_frame !== null;
  if (has_frames && (form.multimodal_images.length > 0 || form.multimodal_videos.length > 0)) {
    return { ok: false, message: "首尾帧与多模态参考不可同时使用" };
  }
  return {
    ok: true,
    request: {
      kind: "video",
      prompt,
      resolution: form.resolution,
      ratio: form.video_ratio,
      duration: form.duration,
      ...(form.first_frame ? { first_frame: asset_ref(form.first_frame) } : {}),
      ...(form.last_frame ? { last_frame: asset_ref(form.last_frame) } : {}),
      ...(form.multimodal_images.length > 0 ? { reference_images: form.multimodal_images.map(asset_ref) } : {}),
      ...(form.multimodal_videos.length > 0 ? { reference_videos: form.multimodal_videos.map(asset_ref) } : {}),
      ...(form.sound !== "default" ? { generate_audio: form.sound === "on" } : {}),
      ...(form.return_last_frame ? { return_last_frame: true as const } : {}),
      ...(form.draft ? { draft: true as const } : {}),
    },
  };
}
