// The geometry and drawing of the image editor, apart from its dialog: the working
// canvas size, the crop by pointer, the output region at natural resolution, the
// brightness/contrast filter and the caption.
import type { PixelSize } from "./image_header";

/** The working canvas is always this wide; its height follows the picture. */
export const EDITOR_WIDTH = 560;
/** A crop narrower or lower than this is taken as a slip and means the whole picture. */
export const MIN_CROP = 12;
export const MAX_EDIT_PIXELS = 40_000_000;
export const MAX_EDIT_SIDE = 16_384;

export type Point = { x: number; y: number };
export type Rect = { x: number; y: number; width: number; height: number };
export type CaptionPosition = "top" | "center" | "bottom";
export type Caption = { text: string; position: CaptionPosition; /** percent of the width */ font_percent: number };

/** The refusal for a picture a canvas cannot hold in memory, or null when it can be edited. */
export function too_large_text(size: PixelSize): string | null {
  const { width, height } = size;
  if (width * height > MAX_EDIT_PIXELS || width > MAX_EDIT_SIDE || height > MAX_EDIT_SIDE) {
    return `图片过大（${width}×${height}），无法在本机编辑`;
  }
  return null;
}

/** The working canvas height for a picture of this natural size (at least one pixel). */
export function working_height(natural: PixelSize): number {
  return Math.max(1, Math.round((natural.height / natural.width) * EDITOR_WIDTH));
}

export function whole_rect(width: number, height: number): Rect {
  return { x: 0, y: 0, width, height };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** The rectangle between the press and the current pointer, both held to the canvas. */
export function crop_between(start: Point, current: Point, width: number, height: number): Rect {
  const x0 = clamp(start.x, 0, width);
  const y0 = clamp(start.y, 0, height);
  const x1 = clamp(current.x, 0, width);
  const y1 = clamp(current.y, 0, height);
  return { x: Math.min(x0, x1), y: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
}

/** The crop as used: the whole canvas when it is a slip under MIN_CROP. */
export function effective_crop(crop: Rect, width: number, height: number): Rect {
  return crop.width < MIN_CROP || crop.height < MIN_CROP ? whole_rect(width, height) : crop;
}

/**
 * The region of the natural-resolution picture that the crop covers, f being
 * natural width / working width; the output has the region's size.
 */
export function output_region(crop: Rect, f: number): Rect {
  return {
    x: Math.round(crop.x * f),
    y: Math.round(crop.y * f),
    width: Math.max(1, Math.round(crop.width * f)),
    height: Math.max(1, Math.round(crop.height * f)),
  };
}

export function filter_text(brightness: number, contrast: number): string {
  return `brightness(${brightness}) contrast(${contrast})`;
}

/**
 * Brightness then contrast on RGBA pixels, as the canvas filter of the same name
 * computes them; for engines whose 2D context ignores `filter`.
 */
export function apply_filter_to_pixels(data: Uint8ClampedArray, brightness: number, contrast: number): void {
  const table = new Uint8ClampedArray(256);
  for (let v = 0; v < 256; v++) table[v] = Math.round((v * brightness - 127.5) * contrast + 127.5);
  for (let i = 0; i < data.length; i += 4) {
    data[i] = table[data[i]];
    data[i + 1] = table[data[i + 1]];
    data[i + 2] = table[data[i + 2]];
  }
}

export type CaptionLayout = {
  font_size: number;
  font: string;
  line_height: number;
  outline_width: number;
  lines: Array<{ text: string; x: number; y: number }>;
};

/** Where the caption's lines go on a surface of w × h; null for a blank caption. */
export function caption_layout(caption: Caption, w: number, h: number): CaptionLayout | null {
  if (caption.text.trim() === "") return null;
  const s = Math.max(12, Math.round((w * caption.font_percent) / 100));
  const texts = caption.text.split(/\r?\n/).slice(0, 3);
  const l = Math.round(s * 1.3);
  const u = l * texts.length;
  const lowest = h - u + l / 2;
  const wanted = caption.position === "top" ? s : caption.position === "center" ? (h - u) / 2 + l / 2 : lowest;
  // On a surface lower than the block, the first line stays in view.
  const y0 = Math.max(l / 2, Math.min(wanted, lowest));
  return {
    font_size: s,
    font: `600 ${s}px Poppins, PingFang SC, sans-serif`,
    line_height: l,
    outline_width: Math.max(2, Math.round(s / 8)),
    lines: texts.map((text, i) => ({ text, x: w / 2, y: y0 + i * l })),
  };
}

type CaptionSurface = Pick<
  CanvasRenderingContext2D,
  | "save"
  | "restore"
  | "strokeText"
  | "fillText"
  | "font"
  | "textAlign"
  | "textBaseline"
  | "lineJoin"
  | "lineWidth"
  | "strokeStyle"
  | "fillStyle"
  | "filter"
>;

/** Lays the caption over a surface of w × h: each line outlined in translucent black, then filled in white. */
export function draw_caption(ctx: CaptionSurface, w: number, h: number, caption: Caption): void {
  const layout = caption_layout(caption, w, h);
  if (!layout) return;
  ctx.save();
  ctx.filter = "none";
  ctx.font = layout.font;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.lineJoin = "round";
  ctx.lineWidth = layout.outline_width;
  ctx.strokeStyle = "rgba(0, 0, 0, 0.55)";
  ctx.fillStyle = "#ffffff";
  for (const line of layout.lines) {
    ctx.strokeText(line.text, line.x, line.y);
    ctx.fillText(line.text, line.x, line.y);
  }
  ctx.restore();
}
