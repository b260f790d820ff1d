import { useRef, useState, type ChangeEvent } from "react";
import { Download, Image as ImageIcon, Sparkles, Upload, Video } from "lucide-react";
import { notify } from "@/core/notify";
import { format_datetime } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Tabs, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { AssetPreviewDialog } from "./asset_preview_dialog";
import { ThumbImage } from "./asset_thumb";
import { ImageEditorDialog } from "./image_editor_dialog";
import { MediaGenerateDialog } from "./media_generate_dialog";
import { delete_media_asset, fetch_asset_content } from "./media_api";
import { KIND_LABELS, asset_title, download_name, format_asset_size, param_summary, save_blob } from "./media_format";
import { upload_media_file } from "./upload";
import { UPLOAD_ACCEPT, upload_kind_of } from "./upload_kinds";
import { use_media_assets, use_thumbnail_urls } from "./use_media";
import type { MediaAsset, MediaKind } from "./types";

const DESCRIPTION =
  "AI 生成的图片与视频、用户上传的图片（可作生图参考）与视频素材、二次编辑结果：均已转存自有对象存储，可预览、下载与复用";

async function download(asset: MediaAsset): Promise<void> {
  let blob: Blob;
  try {
    blob = await fetch_asset_content(asset.id);
  } catch {
    return;
  }
  save_blob(blob, download_name(asset));
}

function upload_label(percent: number | null): string {
  if (percent === null) return "上传素材";
  return percent === 0 ? "准备上传…" : `上传中 ${percent}%`;
}

export default function MediaPage() {
  const [tab, set_tab] = useState<MediaKind>("image");
  const list = use_media_assets(tab);
  const thumbs = use_thumbnail_urls(list.items);
  const [upload_percent, set_upload_percent] = useState<number | null>(null);
  const [preview, set_preview] = useState<MediaAsset | null>(null);
  const [deleting, set_deleting] = useState<MediaAsset | null>(null);
  const [delete_pending, set_delete_pending] = useState(false);
  const [generating, set_generating] = useState(false);
  const [editing, set_editing] = useState<MediaAsset | null>(null);
  const file_input = useRef<HTMLInputElement>(null);

  // Each kind's list starts on its first page.
  const show_tab = (kind: MediaKind) => {
    set_tab(kind);
    list.set_page(1);
  };

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    const kind = upload_kind_of(file.name);
    if (!kind) {
      notify.error("仅支持 jpg / png / webp / avif / heic 图片与 mp4 / mov 视频");
      return;
    }
    set_upload_percent(0);
    const result = await upload_media_file(file, "library", (p) => set_upload_percent(p.percent));
    set_upload_percent(null);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(kind.kind === "image" ? "素材已上传，可在生图时作为参考图" : "视频素材已上传");
    show_tab(kind.kind);
    list.reload();
  };

  const confirm_delete = async () => {
    if (!deleting) return;
    set_delete_pending(true);
    const result = await delete_media_asset(deleting.id);
    set_delete_pending(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success("素材已删除");
    set_deleting(null);
    list.reload();
  };

  const uploading = upload_percent !== null;
  return (
    <div data-page="media">
      <PageHeader
        title="素材"
        description={DESCRIPTION}
        actions={
          <>
            <input ref={file_input} type="file" hidden aria-hidden accept={UPLOAD_ACCEPT} onChange={choose} />
            <Button variant="outline" disabled={uploading} onClick={() => file_input.current?.click()}>
              <Upload aria-hidden />
              {upload_label(upload_percent)}
            </Button>
            <Button onClick={() => set_generating(true)}>
              <Sparkles aria-hidden />
              生成
            </Button>
          </>
        }
      />
      <Tabs value={tab} onValueChange={(v) => show_tab(v as MediaKind)}>
        <div className="flex items-center justify-between gap-3">
          <TabsList>
            <TabsTrigger value="image">图片</TabsTrigger>
            <TabsTrigger value="video">视频</TabsTrigger>
          </TabsList>
          <span className="text-sm text-fg-muted">共 {list.total} 个素材</span>
        </div>
      </Tabs>
      <div className="mt-4">
        {list.is_loading ? (
          <SkeletonList rows={3} />
        ) : list.error_message ? (
          <InlineAlert variant="error" message={list.error_message} />
        ) : list.items.length === 0 ? (
          <EmptyState
            icon={tab === "video" ? <Video /> : <ImageIcon />}
            title="暂无素材"
            description="点右上角「生成」或「上传素材」开始；会话内生成后点「保存」的产物也会出现在这里"
          />
        ) : (
          <ul className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3" aria-label="素材列表">
            {list.items.map((asset) => (
              <AssetCard
                key={asset.id}
                asset={asset}
                thumb_url={thumbs[asset.id]}
                onPreview={() => set_preview(asset)}
                onEdit={() => set_editing(asset)}
                onDelete={() => set_deleting(asset)}
              />
            ))}
          </ul>
        )}
      </div>
      <ListPagination list={list} className="mt-4" />
      <AssetPreviewDialog
        asset_id={preview?.id ?? null}
        kind={preview?.kind ?? "image"}
        description={preview ? asset_title(preview) : undefined}
        onClose={() => set_preview(null)}
        actions={
          preview ? (
            <Button variant="outline" onClick={() => download(preview)}>
              <Download aria-hidden />
              下载
            </Button>
          ) : null
        }
      />
      <MediaGenerateDialog open={generating} default_kind={tab} onOpenChange={set_generating} onSaved={list.reload} />
      <ImageEditorDialog
        open={editing !== null}
        asset_id={editing?.id ?? null}
        onOpenChange={(open) => !open && set_editing(null)}
        onSaved={() => {
          show_tab("image");
          list.reload();
        }}
      />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && set_deleting(null)}
        title="删除素材"
        description="确定要删除吗？"
        is_pending={delete_pending}
        onConfirm={confirm_delete}
      />
    </div>
  );
}

const PROVIDER_BADGES: Record<string, string> = { user_upload: "上传", image_edit: "编辑" };

function AssetCard(props: { asset: MediaAsset; thumb_url?: string; onPreview: () => void; onEdit: () => void; onDelete: () => void }) {
  const { asset } = props;
  const title = asset_title(asset);
  const summary = param_summary(asset.params);
  const kind_label = KIND_LABELS[asset.kind];
  const provider_badge = PROVIDER_BADGES[asset.provider];
  return (
    <li data-slot="asset-card" className="flex flex-col overflow-hidden rounded-lg border border-line bg-card">
      <button
        type="button"
        aria-label={`预览 ${kind_label}`}
        onClick={props.onPreview}
        className="relative aspect-video w-full bg-muted outline-none focus-visible:ring-2 focus-visible:ring-brand/60 focus-visible:ring-inset"
      >
        <ThumbImage url={props.thumb_url} kind={asset.kind} alt="" />
      </button>
      <div className="flex flex-1 flex-col gap-2 p-3">
        <p className="line-clamp-2 text-sm font-medium text-fg" title={title}>
          {title}
        </p>
        <div className="flex min-w-0 flex-wrap items-center gap-1.5 text-xs text-fg-muted">
          <Badge variant="secondary">{kind_label}</Badge>
          {provider_badge ? (
            <Badge variant="info">{provider_badge}</Badge>
          ) : (
            <Tooltip>
              <TooltipTrigger asChild>
                <span className="max-w-32 truncate" tabIndex={0}>
                  {asset.model_id}
                </span>
              </TooltipTrigger>
              <TooltipContent>{asset.model_id}</TooltipContent>
            </Tooltip>
          )}
          <span aria-hidden>·</span>
          <span>{format_asset_size(asset.size_bytes)}</span>
          {summary ? (
            <>
              <span aria-hidden>·</span>
              <span>{summary}</span>
            </>
          ) : null}
        </div>
        <div className="mt-auto flex items-center justify-between gap-2 pt-1">
          <span className="text-xs text-fg-muted">{format_datetime(asset.created_at)}</span>
          <div className="flex gap-1">
            <Button size="xs" variant="ghost" className="text-danger" onClick={props.onDelete}>
              删除
            </Button>
            {asset.kind === "image" ? (
              <Button size="xs" variant="ghost" onClick={props.onEdit}>
                编辑
              </Button>
            ) : null}
            <Button size="xs" variant="ghost" onClick={props.onPreview}>
              预览
            </Button>
            <Button size="xs" variant="ghost" onClick={() => download(asset)}>
              下载
            </Button>
          </div>
        </div>
      </div>
    </li>
  );
}
