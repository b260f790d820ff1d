import { useState, type ReactNode } from "react";
import { Loader2 } from "lucide-react";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { use_asset_content } from "./use_media";
import type { MediaKind } from "./types";

export type AssetPreviewDialogProps = {
  asset_id: string | null;
  kind: MediaKind;
  title?: string;
  description?: string;
  onClose: () => void;
  /** Extra buttons before "关闭" (the media page's download). */
  actions?: ReactNode;
};

/** The asset's file in a dialog, open while an id is given. */
export function AssetPreviewDialog({ asset_id, kind, title = "产物预览", description, onClose, actions }: AssetPreviewDialogProps) {
  const content = use_asset_content(asset_id);
  // A file the browser cannot draw counts as a failed load.
  const [undrawable, set_undrawable] = useState<string | null>(null);
  const failed = content.status === "error" || (content.url !== null && undrawable === content.url);
  return (
    <Dialog open={asset_id !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-3xl">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          {description ? <DialogDescription className="line-clamp-2">{description}</DialogDescription> : <DialogDescription className="sr-only">{title}</DialogDescription>}
        </DialogHeader>
        <div className="flex min-h-40 items-center justify-center">
          {failed ? (
            <p className="text-sm text-danger">文件加载失败，请稍后重试</p>
          ) : content.url === null ? (
            <p className="flex items-center gap-2 text-sm text-fg-muted">
              <Loader2 className="size-4 animate-spin" aria-hidden />
              加载中…
            </p>
          ) : kind === "video" ? (
            <video src={content.url} controls className="max-h-[70vh] max-w-full rounded-md" onError={() => set_undrawable(content.url)} />
          ) : (
            <img src={content.url} alt="素材预览" className="max-h-[70vh] max-w-full rounded-md object-contain" onError={() => set_undrawable(content.url)} />
          )}
        </div>
        <DialogFooter>
          {actions}
          <Button onClick={onClose}>关闭</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
