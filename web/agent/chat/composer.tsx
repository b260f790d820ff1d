import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { ArrowUp, Image as ImageIcon, Plus, Square, X } from "lucide-react";
import { Button } from "@/core/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { notify } from "@/core/notify";
import { cn } from "@/core/cn";
import { upload_media_file } from "@/agent/media/upload";
import { IMAGE_UPLOAD_ACCEPT, upload_kind_of } from "@/agent/media/upload_kinds";
import { use_thumbnail_urls } from "@/agent/media/use_media";
import { ThumbImage } from "@/agent/media/asset_thumb";
import type { SendHandler } from "./types";

export interface ComposerDraft {
  text: string;
  seq: number;
}

export interface PlatformOption {
  code: string;
  name: string;
}

export interface ChatComposerProps {
  onSend: SendHandler;
  onAbort: () => void;
  is_streaming: boolean;
  disabled?: boolean;
  placeholder?: string;
  draft?: ComposerDraft | null;
  platform_options: PlatformOption[];
  /** A platform code, or "" for no restriction. */
  platform: string;
  onPlatformChange: (platform: string) => void;
}

export const DEFAULT_PLACEHOLDER = "问点什么？例如：分析本月各渠道的点击率与留资率";
export const MAX_REFERENCE_IMAGES = 10;
const UNLOCKED = "__unlocked__";

export const COMPOSER_TEXTS = {
  too_many_images: "参考图最多 10 张",
  not_an_image: "参考图仅支持图片（jpg / png / webp / avif / heic）",
  upload_running: "图片上传中，请稍候",
} as const;

/** The first template slot (【…】) of the text, with its place. */
export function find_slot(text: string): { text: string; start: number; end: number } | null {
  const match = /【[^】]+】/.exec(text);
  return match ? { text: match[0], start: match.index, end: match.index + match[0].length } : null;
}

export function slot_refusal(slot: string): string {
  return `请先替换「${slot}」中的内容，再发送`;
}

/** Why a chosen file cannot become a reference image, in the order the user is told. */
export function reference_file_refusal(name: string, attached: number, uploading: boolean): string | null {
  if (attached >= MAX_REFERENCE_IMAGES) return COMPOSER_TEXTS.too_many_images;
  if (upload_kind_of(name)?.kind !== "image") return COMPOSER_TEXTS.not_an_image;
  if (uploading) return COMPOSER_TEXTS.upload_running;
  return null;
}

type Attached = { id: string; name: string };

export function ChatComposer({
  onSend,
  onAbort,
  is_streaming,
  disabled = false,
  placeholder = DEFAULT_PLACEHOLDER,
  draft = null,
  platform_options,
  platform,
  onPlatformChange,
}: ChatComposerProps) {
  const [text, set_text] = useState("");
  const [images, set_images] = useState<Attached[]>([]);
  const [upload, set_upload] = useState<{ name: string; percent: number } | null>(null);
  const [menu_open, set_menu_open] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const menu_area = useRef<HTMLDivElement>(null);
  const uploading = useRef(false);
  const mounted = useRef(true);
  // Set when a new draft arrives: once its text is in the field, focus it and select the slot.
  const [select_after, set_select_after] = useState(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!draft) return;
    set_text(draft.text);
    set_select_after((n) => n + 1);
  }, [draft]);

  useLayoutEffect(() => {
    if (select_after === 0 || !field.current) return;
    select_first_slot_or_end(field.current);
  }, [select_after]);

  useEffect(() => {
    if (!menu_open) return;
    const close = (event: PointerEvent) => {
      if (!menu_area.current?.contains(event.target as Node)) set_menu_open(false);
    };
    document.addEventListener("pointerdown", close, true);
    return () => document.removeEventListener("pointerdown", close, true);
  }, [menu_open]);

  const thumbnail_sources = useMemo(() => images.map((image) => ({ id: image.id, kind: "image" as const })), [images]);
  const thumbnails = use_thumbnail_urls(thumbnail_sources);

  const is_blank = text.trim() === "";
  const can_send = !is_blank && !disabled && !is_streaming;

  function submit() {
    if (!can_send) return;
    const slot = find_slot(text);
    if (slot) {
      notify.error(slot_refusal(slot.text));
      const element = field.current;
      if (element) {
        element.focus();
        element.setSelectionRange(slot.start, slot.end);
      }
      return;
    }
    if (onSend(text.trim(), images.map((image) => image.id))) {
      set_text("");
      set_images([]);
    }
  }

  function on_key_down(event: KeyboardEvent<HTMLTextAreaElement>) {
    // An Enter that confirms an input method's candidate is not a send.
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    submit();
  }

  async function on_file_chosen(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    // Reset so the same file can be chosen again.
    event.target.value = "";
    set_menu_open(false);
    if (!file) return;
    const refusal = reference_file_refusal(file.name, images.length, uploading.current);
    if (refusal) {
      notify.error(refusal);
      return;
    }
    uploading.current = true;
    set_upload({ name: file.name, percent: 0 });
    try {
      const result = await upload_media_file(file, "conversation", (progress) => {
        if (mounted.current) set_upload({ name: file.name, percent: progress.percent });
      });
      if (!result.ok || !result.data) {
        notify.error(result.message);
        return;
      }
      const asset = result.data;
      if (mounted.current) set_images((prev) => [...prev, { id: asset.id, name: file.name }]);
    } finally {
      uploading.current = false;
      if (mounted.current) set_upload(null);
    }
  }

  return (
    <div
      data-slot="chat-composer"
      className="flex flex-col gap-2 rounded-xl border border-line bg-card p-3 shadow-sm focus-within:border-brand/60"
    >
      {images.length > 0 || upload ? (
        <ul aria-label="参考图" className="flex flex-wrap gap-1.5">
          {images.map((image) => (
            <li
              key={image.id}
              data-reference-image={image.id}
              className="group relative flex max-w-48 items-center gap-1 rounded-md border border-line bg-muted py-0.5 pr-0.5 pl-2 text-xs text-fg-secondary focus-within:ring-2 focus-within:ring-brand/40"
              tabIndex={0}
            >
              <ImageIcon className="size-3.5 shrink-0" aria-hidden />
              <span className="min-w-0 truncate" title={image.name}>
                {image.name}
              </span>
              <Button
                variant="ghost"
                size="icon-xs"
                aria-label={`移除参考图 ${image.name}`}
                onClick={() => set_images((prev) => prev.filter((other) => other.id !== image.id))}
              >
                <X />
              </Button>
              <div className="pointer-events-none absolute bottom-full left-0 z-20 mb-1.5 hidden size-28 overflow-hidden rounded-md border border-line bg-card shadow-lg group-hover:block group-focus-within:block">
                <ThumbImage url={thumbnails[image.id]} kind="image" alt={`参考图 ${image.name}`} />
              </div>
            </li>
          ))}
          {upload ? (
            <li data-uploading className="flex w-44 flex-col gap-1 rounded-md border border-line bg-muted px-2 py-1 text-xs text-fg-secondary">
              <span className="flex items-center gap-1">
                <ImageIcon className="size-3.5 shrink-0" aria-hidden />
                <span className="min-w-0 flex-1 truncate">{upload.name}</span>
                <span className="tabular-nums">{upload.percent}%</span>
              </span>
              <span
                role="progressbar"
                aria-label={`上传 ${upload.name}`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={upload.percent}
                className="h-1 overflow-hidden rounded-full bg-line"
              >
                <span className="block h-full bg-brand transition-[width]" style={{ width: `${upload.percent}%` }} />
              </span>
            </li>
          ) : null}
        </ul>
      ) : null}
      <textarea
        ref={field}
        aria-label="输入消息"
        rows={2}
        value={text}
        disabled={disabled}
        placeholder={placeholder}
        onChange={(event) => set_text(event.target.value)}
        onKeyDown={on_key_down}
        className="max-h-60 min-h-[84px] w-full resize-none bg-transparent px-1 text-sm leading-6 text-fg outline-none placeholder:text-fg-disabled disabled:cursor-not-allowed disabled:opacity-60"
      />
      <div className="flex items-center gap-2">
        <div ref={menu_area} className="relative">
          <Button
            variant="outline"
            size="icon-sm"
            className="rounded-full"
            aria-label="添加"
            aria-haspopup="menu"
            aria-expanded={menu_open}
            disabled={disabled}
            onClick={() => set_menu_open((open) => !open)}
          >
            <Plus />
          </Button>
          {menu_open ? (
            <div role="menu" aria-label="添加" className="absolute bottom-full left-0 z-30 mb-1.5 min-w-32 rounded-md border border-line bg-card p-1 shadow-lg">
              <button
                type="button"
                role="menuitem"
                className="flex w-full items-center gap-2 rounded-sm px-2 py-1.5 text-left text-sm text-fg hover:bg-muted focus-visible:bg-muted focus-visible:outline-none"
                onClick={() => chooser.current?.click()}
              >
                <ImageIcon className="size-4" aria-hidden />
                上传图片
              </button>
            </div>
          ) : null}
          <input
            ref={chooser}
            type="file"
            accept={IMAGE_UPLOAD_ACCEPT}
            hidden
            aria-hidden
            data-reference-chooser
            onChange={(event) => void on_file_chosen(event)}
          />
        </div>
        {platform_options.length > 0 ? (
          <Select
            value={platform === "" ? UNLOCKED : platform}
            onValueChange={(value) => onPlatformChange(value === UNLOCKED ? "" : value)}
            disabled={disabled}
          >
            <SelectTrigger size="sm" aria-label="平台锁定" className="rounded-full text-xs">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value={UNLOCKED}>不限平台</SelectItem>
              {platform_options.map((option) => (
                <SelectItem key={option.code} value={option.code}>
                  {option.name}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        ) : null}
        <span className="ml-auto text-xs text-fg-muted select-none">Enter 发送 · Shift + Enter 换行</span>
        {is_streaming ? (
          <Button variant="outline" size="icon-sm" className="rounded-full" aria-label="中断生成" title="中断生成" onClick={onAbort}>
            <Square className="size-3.5 fill-current" />
          </Button>
        ) : (
          <Button
            size="icon-sm"
            className={cn("rounded-full", is_blank && "opacity-50")}
            aria-label="发送"
            title="发送"
            disabled={!can_send}
            onClick={submit}
          >
            <ArrowUp />
          </Button>
        )}
      </div>
    </div>
  );
}

function select_first_slot_or_end(element: HTMLTextAreaElement): void {
  element.focus();
  const slot = find_slot(element.value);
  if (slot) element.setSelectionRange(slot.start, slot.end);
  else element.setSelectionRange(element.value.length, element.value.length);
}
