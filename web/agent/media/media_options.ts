// The choices and limits of a generation request, shared by the media page's
// generation dialog and the content page's image regeneration.

export type MediaOption = { value: string; label: string };

/** Sent as `size`; the long side of the picture. */
export const image_size_options: readonly MediaOption[] = [
  { value: "1.5K", label: "1.5K" },
  { value: "2K", label: "2K" },
  { value: "4K", label: "4K" },
];

/** Sent as `aspect_ratio`. */
export const image_ratio_options: readonly MediaOption[] = [
  { value: "1:1", label: "1:1 方图" },
  { value: "9:16", label: "9:16 竖图" },
  { value: "16:9", label: "16:9 横图" },
  { value: "3:4", label: "3:4 竖图" },
  { value: "4:3", label: "4:3 横图" },
  { value: "2:3", label: "2:3 竖图" },
  { value: "3:2", label: "3:2 横图" },
  { value: "9:21", label: "9:21 超长竖图" },
  { value: "21:9", label: "21:9 超宽横图" },
];

/** Sent as `resolution`. */
export const video_resolution_options: readonly MediaOption[] = [
  { value: "720p", label: "720P" },
  { value: "1080p", label: "1080P" },
  { value: "4k", label: "4K" },
];

/** Sent as `ratio`. */
export const video_ratio_options: readonly MediaOption[] = [
  { value: "21:9", label: "21:9 宽银幕" },
  { value: "16:9", label: "16:9 横屏" },
  { value: "4:3", label: "4:3 标准" },
  { value: "1:1", label: "1:1 方形" },
  { value: "3:4", label: "3:4 竖版" },
  { value: "9:16", label: "9:16 竖屏" },
];

export const MAX_REFERENCE_IMAGES = 10;
export const MAX_REFERENCE_VIDEOS = 5;
export const MAX_PROMPT_LENGTH = 2000;
export const MIN_IMAGE_COUNT = 1;
export const MAX_IMAGE_COUNT = 4;
export const MIN_VIDEO_DURATION = 1;
export const MAX_VIDEO_DURATION = 60;

export const DEFAULT_IMAGE_SIZE = "2K";
export const DEFAULT_IMAGE_RATIO = "1:1";
export const DEFAULT_VIDEO_RESOLUTION = "720p";
export const DEFAULT_VIDEO_RATIO = "16:9";
export const DEFAULT_VIDEO_DURATION = 5;

// A number field may hold anything typed into it: an empty or unreadable value
// counts as the lower bound, fractions are dropped.
function clamp_whole(value: unknown, low: number, high: number): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return Number.isNaN(n) ? low : n > 0 ? high : low;
  return Math.min(high, Math.max(low, Math.trunc(n)));
}

/** The image count as sent: a whole number from 1 to 4. */
export function clamp_image_count(value: unknown): number {
  return clamp_whole(value, MIN_IMAGE_COUNT, MAX_IMAGE_COUNT);
}

/** The video duration in seconds as sent: a whole number from 1 to 60. */
export function clamp_video_duration(value: unknown): number {
  return clamp_whole(value, MIN_VIDEO_DURATION, MAX_VIDEO_DURATION);
}
