import { useEffect, useId, useRef, useState, type PointerEvent } from "react";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { InlineAlert } from "@/core/views/inline_alert";
import { notify } from "@/core/notify";
import {
  EDITOR_WIDTH,
  crop_between,
  draw_caption,
  effective_crop,
  apply_filter_to_pixels,
  filter_text,
  output_region,
  too_large_text,
  whole_rect,
  working_height,
  type Caption,
  type CaptionPosition,
  type Point,
  type Rect,
} from "./image_edit";
import { HEADER_PROBE_BYTES, image_header_size, type PixelSize } from "./image_header";
import { fetch_asset_content, post_image_edit } from "./media_api";
import type { MediaAsset } from "./types";

export type ImageEditorDialogProps = {
  open: boolean;
  asset_id: string | null;
  onOpenChange: (open: boolean) => void;
  onSaved: (asset: MediaAsset) => void;
};

const LOAD_FAILED_TEXT = "图片加载失败";
const NO_CANVAS_TEXT = "当前环境不支持图片编辑";
const DESCRIPTION = "拖动选择裁剪区域；可叠加文字并调整亮度 / 对比度。保存后生成一条新素材，原图不变。";

const POSITIONS: ReadonlyArray<{ value: CaptionPosition; label: string }> = [
  { value: "top", label: "顶部" },
  { value: "center", label: "居中" },
  { value: "bottom", label: "底部" },
];

/** Crops, adjusts and captions a library image, and saves the result as a new asset. */
export function ImageEditorDialog(props: ImageEditorDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      {props.open && props.asset_id ? <EditorBody {...props} asset_id={props.asset_id} /> : null}
    </Dialog>
  );
}

type Loaded = { status: "loading" } | { status: "error"; message: string } | { status: "ready"; image: HTMLImageElement; natural: PixelSize };

function message_of(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/**
 * Fetches the picture and decodes it, refusing one too big for a canvas first:
 * the size a PNG or JPEG declares in its header is checked before decoding, so
 * such a file is never expanded into memory; other formats are checked once decoded.
 */
function use_editable_image(asset_id: string): Loaded {
  const [loaded, set_loaded] = useState<Loaded>({ status: "loading" });
  useEffect(() => {
    let live = true;
    let url: string | null = null;
    const controller = new AbortController();
    const fail = (message: string) => live && set_loaded({ status: "error", message });
    (async () => {
      let blob: Blob;
      try {
        blob = await fetch_asset_content(asset_id, controller.signal);
      } catch (error) {
        return fail(message_of(error, LOAD_FAILED_TEXT));
      }
      const head = new Uint8Array(await blob.slice(0, HEADER_PROBE_BYTES).arrayBuffer());
      const declared = image_header_size(head);
      const refusal = declared && too_large_text(declared);
      if (refusal) return fail(refusal);
      if (!live) return;
      url = URL.createObjectURL(blob);
      const image = new Image();
      image.src = url;
      try {
        await image.decode();
      } catch {
        return fail(LOAD_FAILED_TEXT);
      }
      const natural = { width: image.naturalWidth, height: image.naturalHeight };
      if (natural.width === 0 || natural.height === 0) return fail(LOAD_FAILED_TEXT);
      const late_refusal = too_large_text(natural);
      if (late_refusal) return fail(late_refusal);
      if (live) set_loaded({ status: "ready", image, natural });
    })();
    return () => {
      live = false;
      controller.abort();
      if (url) URL.revokeObjectURL(url);
    };
  }, [asset_id]);
  return loaded;
}

// Engines whose 2D context has no `filter` get the same maths on the pixels.
function draw_filtered(
  ctx: CanvasRenderingContext2D,
  image: CanvasImageSource,
  from: Rect,
  width: number,
  height: number,
  brightness: number,
  contrast: number,
) {
  ctx.clearRect(0, 0, width, height);
  const native = typeof ctx.filter === "string";
  if (native) ctx.filter = filter_text(brightness, contrast);
  ctx.drawImage(image, from.x, from.y, from.width, from.height, 0, 0, width, height);
  if (native) ctx.filter = "none";
  else if (brightness !== 1 || contrast !== 1) {
    const pixels = ctx.getImageData(0, 0, width, height);
    apply_filter_to_pixels(pixels.data, brightness, contrast);
    ctx.putImageData(pixels, 0, 0);
  }
}

function darken_outside(ctx: CanvasRenderingContext2D, crop: Rect, width: number, height: number) {
  const right = crop.x + crop.width;
  const bottom = crop.y + crop.height;
  ctx.fillStyle = "rgba(0, 0, 0, 0.45)";
  ctx.fillRect(0, 0, width, crop.y);
  ctx.fillRect(0, bottom, width, height - bottom);
  ctx.fillRect(0, crop.y, crop.x, crop.height);
  ctx.fillRect(right, crop.y, width - right, crop.height);
  ctx.strokeStyle = "#ffffff";
  ctx.lineWidth = 2;
  ctx.strokeRect(crop.x + 1, crop.y + 1, Math.max(0, crop.width - 2), Math.max(0, crop.height - 2));
}

/** The edited picture at natural resolution, as a PNG data URL; null without a 2D context. */
function export_png(image: HTMLImageElement, natural: PixelSize, crop: Rect, brightness: number, contrast: number, caption: Caption): string | null {
  const region = output_region(crop, natural.width / EDITOR_WIDTH);
  const canvas = document.createElement("canvas");
  canvas.width = region.width;
  canvas.height = region.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  draw_filtered(ctx, image, region, region.width, region.height, brightness, contrast);
  draw_caption(ctx, region.width, region.height, caption);
  return canvas.toDataURL("image/png");
}

// Mounted afresh on each opening, so crop, sliders and caption start over.
function EditorBody({ asset_id, onOpenChange, onSaved }: ImageEditorDialogProps & { asset_id: string }) {
  const loaded = use_editable_image(asset_id);
  const ready = loaded.status === "ready" ? loaded : null;
  const width = EDITOR_WIDTH;
  const height = ready ? working_height(ready.natural) : 0;
  const [brightness, set_brightness] = useState(1);
  const [contrast, set_contrast] = useState(1);
  const [caption, set_caption] = useState<Caption>({ text: "", position: "bottom", font_percent: 5 });
  const [crop, set_crop] = useState<Rect | null>(null);
  const [no_canvas, set_no_canvas] = useState(false);
  const [saving, set_saving] = useState(false);
  const canvas_ref = useRef<HTMLCanvasElement>(null);
  const drag_start = useRef<Point | null>(null);
  const ids = useId();

  useEffect(() => {
    const canvas = canvas_ref.current;
    if (!ready || !canvas) return;
    const ctx = canvas.getContext("2d");
    if (!ctx) {
      set_no_canvas(true);
      return;
    }
    draw_filtered(ctx, ready.image, whole_rect(ready.natural.width, ready.natural.height), width, height, brightness, contrast);
    draw_caption(ctx, width, height, caption);
    darken_outside(ctx, crop ?? whole_rect(width, height), width, height);
  }, [ready, width, height, brightness, contrast, caption, crop]);

  const point_of = (event: PointerEvent<HTMLCanvasElement>): Point => {
    const box = event.currentTarget.getBoundingClientRect();
    return {
      x: ((event.clientX - box.left) * width) / (box.width || width),
      y: ((event.clientY - box.top) * height) / (box.height || height),
    };
  };

  const press = (event: PointerEvent<HTMLCanvasElement>) => {
    if (!ready) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    drag_start.current = point_of(event);
  };
  const move = (event: PointerEvent<HTMLCanvasElement>) => {
    if (!drag_start.current) return;
    set_crop(crop_between(drag_start.current, point_of(event), width, height));
  };
  const release = () => {
    if (!drag_start.current) return;
    drag_start.current = null;
    set_crop((current) => (current ? effective_crop(current, width, height) : current));
  };

  const save = async () => {
    if (!ready) return;
    const png = export_png(ready.image, ready.natural, effective_crop(crop ?? whole_rect(width, height), width, height), brightness, contrast, caption);
    if (png === null) {
      set_no_canvas(true);
      return;
    }
    set_saving(true);
    const result = await post_image_edit(asset_id, png);
    set_saving(false);
    if (!result.ok || !result.data) {
      notify.error(result.message);
      return;
    }
    notify.success("已保存为新素材");
    onSaved(result.data);
    onOpenChange(false);
  };

  return (
    <DialogContent className="max-w-2xl gap-3">
      <DialogHeader>
        <DialogTitle>编辑图片</DialogTitle>
        <DialogDescription>{DESCRIPTION}</DialogDescription>
      </DialogHeader>
      {no_canvas ? <InlineAlert variant="error" message={NO_CANVAS_TEXT} /> : null}
      {loaded.status === "loading" ? (
        <div className="flex aspect-video w-full items-center justify-center rounded-md bg-muted text-sm text-fg-muted" role="status">
          图片加载中…
        </div>
      ) : loaded.status === "error" ? (
        <InlineAlert variant="error" message={loaded.message} />
      ) : (
        <div className="flex justify-center rounded-md bg-muted">
          <canvas
            ref={canvas_ref}
            width={width}
            height={height}
            aria-label="裁剪画布"
            data-slot="image-editor-canvas"
            className="block h-auto max-h-[46vh] w-auto max-w-full cursor-crosshair touch-none"
            onPointerDown={press}
            onPointerMove={move}
            onPointerUp={release}
            onPointerCancel={release}
          />
        </div>
      )}
      <div className="grid grid-cols-1 gap-x-5 gap-y-3 text-sm sm:grid-cols-3">
        <Slider label={`亮度 ${brightness.toFixed(2)}`} name="亮度" min={0.5} max={1.5} step={0.05} value={brightness} onChange={set_brightness} />
        <Slider label={`对比度 ${contrast.toFixed(2)}`} name="对比度" min={0.5} max={1.5} step={0.05} value={contrast} onChange={set_contrast} />
        <Slider
          label={`字号 ${caption.font_percent}%`}
          name="字号"
          min={2}
          max={12}
          step={1}
          value={caption.font_percent}
          onChange={(n) => set_caption((c) => ({ ...c, font_percent: n }))}
        />
        <label className="flex flex-col gap-1.5 sm:col-span-2" htmlFor={`${ids}-text`}>
          <span className="text-fg-secondary">文字</span>
          <Input
            id={`${ids}-text`}
            maxLength={80}
            placeholder="可选，叠加在图片上的文字"
            value={caption.text}
            onChange={(e) => set_caption((c) => ({ ...c, text: e.target.value }))}
          />
        </label>
        <div className="flex flex-col gap-1.5">
          <span className="text-fg-secondary" id={`${ids}-position`}>
            位置
          </span>
          <Select value={caption.position} onValueChange={(v) => set_caption((c) => ({ ...c, position: v as CaptionPosition }))}>
            <SelectTrigger aria-labelledby={`${ids}-position`} className="w-full">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {POSITIONS.map((p) => (
                <SelectItem key={p.value} value={p.value}>
                  {p.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={!ready || saving} onClick={() => void save()}>
          {saving ? "保存中…" : "保存为新素材"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}

function Slider(props: { label: string; name: string; min: number; max: number; step: number; value: number; onChange: (n: number) => void }) {
  return (
    <label className="flex flex-col gap-1.5">
      <span className="text-fg-secondary tabular-nums">{props.label}</span>
      <input
        type="range"
        aria-label={props.name}
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        onChange={(e) => props.onChange(Number(e.target.value))}
        className="h-5 w-full accent-(--color-brand-solid)"
      />
    </label>
  );
}
