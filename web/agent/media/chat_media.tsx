// The media widgets of the chat: a user message's reference images and a reply's
// generated results, each result savable to the library.
import { useState } from "react";
import { Check, Loader2, Save } from "lucide-react";
import { notify } from "@/core/notify";
import { cn } from "@/core/cn";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { AssetPreviewDialog } from "./asset_preview_dialog";
import { AssetThumb } from "./asset_thumb";
import { save_media_asset } from "./media_api";
import { use_asset_content } from "./use_media";
import type { MediaKind } from "./types";

export function ReferenceThumbnails({ reference_asset_ids }: { reference_asset_ids: readonly string[] | null | undefined }) {
  const [preview, set_preview] = useState<string | null>(null);
  if (!reference_asset_ids || reference_asset_ids.length === 0) return null;
  return (
    <div data-slot="reference-thumbnails" className="flex flex-wrap justify-end gap-2">
      {reference_asset_ids.map((id) => (
        <Tooltip key={id}>
          <TooltipTrigger asChild>
            <button
              type="button"
              aria-label="预览参考图"
              onClick={() => set_preview(id)}
              className="rounded-md outline-none focus-visible:ring-2 focus-visible:ring-brand/60"
            >
              <AssetThumb asset_id={id} kind="image" alt="" className="size-16" />
            </button>
          </TooltipTrigger>
          <TooltipContent>点击预览</TooltipContent>
        </Tooltip>
      ))}
      <AssetPreviewDialog
        asset_id={preview}
        kind="image"
        title="参考图预览"
        description="会话内上传的参考图；要进入公众号正文，请先保存到素材库再配入内容。"
        onClose={() => set_preview(null)}
      />
    </div>
  );
}

export type MediaResult = { kind: MediaKind; asset_ids: readonly string[] };

export function MediaResultGrid({ result }: { result: MediaResult }) {
  return (
    <div data-slot="media-result-grid" className="flex flex-col gap-2">
      <p className="text-xs text-fg-muted">生成结果（鼠标悬浮图片可保存到素材）</p>
      <div className="grid grid-cols-2 gap-2 lg:grid-cols-3">
        {result.asset_ids.map((id) => (
          <MediaResultTile key={id} asset_id={id} kind={result.kind} />
        ))}
      </div>
    </div>
  );
}

export function MediaResultTile({ asset_id, kind }: { asset_id: string; kind: MediaKind }) {
  const content = use_asset_content(asset_id);
  const [preview, set_preview] = useState(false);
  const [saving, set_saving] = useState(false);
  const [saved, set_saved] = useState(false);

  const save = async () => {
    set_saving(true);
    const result = await save_media_asset(asset_id);
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    set_saved(true);
    notify.success("已保存到素材");
  };

  const save_label = saved ? "已保存到素材" : "保存到素材";
  return (
    <div data-slot="media-result-tile" className="group relative overflow-hidden rounded-md bg-muted">
      {content.url === null ? (
        <div className="flex aspect-video items-center justify-center text-xs text-fg-muted">
          {kind === "video" ? "视频加载中…" : "图片加载中…"}
        </div>
      ) : kind === "video" ? (
        <video src={content.url} controls className="aspect-video w-full bg-black" />
      ) : (
        <Tooltip>
          <TooltipTrigger asChild>
            <button
              type="button"
              aria-label="预览生成图片"
              onClick={() => set_preview(true)}
              className="block w-full outline-none focus-visible:ring-2 focus-visible:ring-brand/60"
            >
              <img src={content.url} alt="" className="aspect-video w-full object-cover" />
            </button>
          </TooltipTrigger>
          <TooltipContent>点击预览</TooltipContent>
        </Tooltip>
      )}
      <Tooltip>
        <TooltipTrigger asChild>
          <button
            type="button"
            aria-label={save_label}
            disabled={saving || saved}
            onClick={save}
            className={cn(
              "absolute top-2 right-2 flex size-8 items-center justify-center rounded-full bg-black/70 text-white transition-opacity outline-none focus-visible:ring-2 focus-visible:ring-brand/60 disabled:cursor-default",
              saved || saving ? "opacity-100" : "opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 focus-visible:opacity-100",
            )}
          >
            {saving ? <Loader2 className="size-4 animate-spin" aria-hidden /> : saved ? <Check className="size-4" aria-hidden /> : <Save className="size-4" aria-hidden />}
          </button>
        </TooltipTrigger>
        <TooltipContent>{save_label}</TooltipContent>
      </Tooltip>
      <AssetPreviewDialog
        asset_id={preview ? asset_id : null}
        kind="image"
        title="生成结果预览"
        description="会话内生成的图片；保存到素材库后才会出现在素材列表。"
        onClose={() => set_preview(false)}
      />
    </div>
  );
}
