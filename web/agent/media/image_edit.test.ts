import { describe, expect, it } from "vitest";
import {
  apply_filter_to_pixels,
  caption_layout,
  crop_between,
  draw_caption,
  effective_crop,
  output_region,
  too_large_text,
  working_height,
  type Caption,
} from "./image_edit";
import { image_header_size } from "./image_header";

describe("editor geometry", () => {
  it("a 2240 × 1680 picture works on 560 × 420 with f = 4, and a 100 × 50 crop at (20, 10) is the 400 × 200 region at (80, 40)", () => {
    const natural = { width: 2240, height: 1680 };
    expect(working_height(natural)).toBe(420);
    expect(output_region({ x: 20, y: 10, width: 100, height: 50 }, natural.width / 560)).toEqual({ x: 80, y: 40, width: 400, height: 200 });
  });

  it.each([
    // drag right-down, left-up, and out past the canvas on every side
    [{ x: 10, y: 20 }, { x: 110, y: 70 }, { x: 10, y: 20, width: 100, height: 50 }],
    [{ x: 110, y: 70 }, { x: 10, y: 20 }, { x: 10, y: 20, width: 100, height: 50 }],
    [{ x: 500, y: 300 }, { x: 900, y: 900 }, { x: 500, y: 300, width: 60, height: 120 }],
    [{ x: 40, y: 40 }, { x: -30, y: -5 }, { x: 0, y: 0, width: 40, height: 40 }],
  ])("a drag from %o to %o crops %o on a 560 × 420 canvas", (start, end, rect) => {
    expect(crop_between(start, end, 560, 420)).toEqual(rect);
  });

  it.each([
    [{ x: 30, y: 30, width: 8, height: 200 }, { x: 0, y: 0, width: 560, height: 420 }],
    [{ x: 30, y: 30, width: 200, height: 11.9 }, { x: 0, y: 0, width: 560, height: 420 }],
    [{ x: 30, y: 30, width: 12, height: 12 }, { x: 30, y: 30, width: 12, height: 12 }],
  ])("a crop %o is used as %o", (crop, used) => {
    expect(effective_crop(crop, 560, 420)).toEqual(used);
  });

  it("a tiny crop of a small picture still gives at least one pixel", () => {
    expect(output_region({ x: 3, y: 3, width: 12, height: 12 }, 0.01)).toEqual({ x: 0, y: 0, width: 1, height: 1 });
  });

  it.each([
    [{ width: 10_000, height: 5_000 }, "图片过大（10000×5000），无法在本机编辑"],
    [{ width: 16_385, height: 10 }, "图片过大（16385×10），无法在本机编辑"],
    [{ width: 10, height: 16_385 }, "图片过大（10×16385），无法在本机编辑"],
    [{ width: 16_384, height: 2_441 }, null],
    [{ width: 8_000, height: 5_000 }, null],
    [{ width: 8_000, height: 5_001 }, "图片过大（8000×5001），无法在本机编辑"],
  ])("%o → %s", (size, text) => {
    expect(too_large_text(size)).toBe(text);
  });
});

describe("caption", () => {
  const caption = (over: Partial<Caption> = {}): Caption => ({ text: "冬季上新 🍋", position: "bottom", font_percent: 5, ...over });

  it.each([
    [400, 5, 20],
    [200, 5, 12],
    [560, 12, 67],
    [1000, 2, 20],
  ])("on a %s-pixel-wide surface at %s%% the font is %s px", (w, n, s) => {
    const layout = caption_layout(caption({ font_percent: n }), w, 300);
    expect(layout?.font_size).toBe(s);
    expect(layout?.font).toBe(`600 ${s}px Poppins, PingFang SC, sans-serif`);
  });

  it.each<[Caption["position"], number, number[]]>([
    // w 400 → s 20, l 26; one line: u 26
    ["top", 300, [20]],
    ["center", 300, [150]],
    ["bottom", 300, [287]],
    // lower than the block: held at l / 2
    ["bottom", 10, [13]],
  ])("one line at %s on a surface %s high is centred at y %o", (position, h, ys) => {
    const layout = caption_layout(caption({ position }), 400, h)!;
    expect(layout.lines.map((l) => l.y)).toEqual(ys);
    expect(layout.lines.every((l) => l.x === 200)).toBe(true);
  });

  it("draws at most three lines, l apart, with the block kept on the surface", () => {
    const layout = caption_layout(caption({ text: "一\n二\n三\n四", position: "bottom" }), 400, 300)!;
    expect(layout.lines.map((l) => l.text)).toEqual(["一", "二", "三"]);
    // u = 78: bottom puts the first centre at 300 - 78 + 13
    expect(layout.lines.map((l) => l.y)).toEqual([235, 261, 287]);
    expect(layout.outline_width).toBe(3);
  });

  it("draws nothing for a blank caption, else outlines then fills each line", () => {
    const calls: string[] = [];
    const ctx = {
      save: () => calls.push("save"),
      restore: () => calls.push("restore"),
      strokeText: (t: string, x: number, y: number) => calls.push(`stroke ${t} ${x} ${y}`),
      fillText: (t: string, x: number, y: number) => calls.push(`fill ${t} ${x} ${y}`),
    } as unknown as CanvasRenderingContext2D;
    draw_caption(ctx, 400, 300, caption({ text: "   " }));
    expect(calls).toEqual([]);
    draw_caption(ctx, 400, 300, caption({ text: "柠檬🍋\n第二行", position: "top" }));
    expect(calls).toEqual(["save", "stroke 柠檬🍋 200 20", "fill 柠檬🍋 200 20", "stroke 第二行 200 46", "fill 第二行 200 46", "restore"]);
    expect(ctx.font).toBe("600 20px Poppins, PingFang SC, sans-serif");
    expect(ctx.strokeStyle).toBe("rgba(0, 0, 0, 0.55)");
    expect(ctx.fillStyle).toBe("#ffffff");
    expect(ctx.lineWidth).toBe(3);
  });
});

describe("pixel filter", () => {
  it.each([
    [1, 1, [0, 100, 255], [0, 100, 255]],
    [1.2, 1, [0, 100, 250], [0, 120, 255]],
    [0.5, 1, [0, 101, 255], [0, 51, 128]],
    [1, 1.5, [0, 100, 200], [0, 86, 236]],
    [1.2, 0.5, [10, 100, 200], [70, 124, 184]],
  ])("brightness %s then contrast %s turn %o into %o and keep alpha", (b, c, rgb, expected) => {
    const data = new Uint8ClampedArray([...rgb, 77]);
    apply_filter_to_pixels(data, b, c);
    expect([...data]).toEqual([...expected, 77]);
  });
});

describe("image header size", () => {
  function png_head(width: number, height: number): Uint8Array {
    const bytes = new Uint8Array(33);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(bytes.buffer).setUint32(16, width);
    new DataView(bytes.buffer).setUint32(20, height);
    return bytes;
  }

  function jpeg_head(width: number, height: number, sof: number, pad_app1 = 0): Uint8Array {
    const parts: number[] = [0xff, 0xd8];
    // APP0 (JFIF) and an optional large APP1, then a table before the frame.
    parts.push(0xff, 0xe0, 0x00, 0x10, ...new Array(14).fill(0));
    if (pad_app1) parts.push(0xff, 0xe1, (pad_app1 + 2) >> 8, (pad_app1 + 2) & 0xff, ...new Array(pad_app1).fill(0xff));
    parts.push(0xff, 0xc4, 0x00, 0x04, 0, 0);
    parts.push(0xff, 0xff, 0xff, sof, 0x00, 0x11, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3);
    return new Uint8Array(parts);
  }

  it.each<[string, Uint8Array, { width: number; height: number } | null]>([
    ["a PNG", png_head(10_000, 5_000), { width: 10_000, height: 5_000 }],
    ["a PNG wider than 2^31", png_head(0x90000000, 1), { width: 0x90000000, height: 1 }],
    ["a baseline JPEG", jpeg_head(2240, 1680, 0xc0), { width: 2240, height: 1680 }],
    ["a progressive JPEG after metadata and fill bytes", jpeg_head(4096, 3072, 0xc2, 3000), { width: 4096, height: 3072 }],
    ["a PNG cut before its size", png_head(1, 1).subarray(0, 20), null],
    ["a PNG whose first chunk is not IHDR", (() => { const b = png_head(5, 5); b[12] = 0x41; return b; })(), null],
    ["a JPEG cut before its frame", jpeg_head(10, 10, 0xc0).subarray(0, 30), null],
    ["a GIF", new TextEncoder().encode("GIF89a\x0a\x00\x0a\x00"), null],
    ["nothing", new Uint8Array(0), null],
  ])("%s", (_, bytes, size) => {
    expect(image_header_size(bytes)).toEqual(size);
  });
});
