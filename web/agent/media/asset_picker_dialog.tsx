import { useState } from "react";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { cn } from "@/core/cn";
import { format_datetime } from "@/core/format";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { AssetThumb } from "./asset_thumb";
import { NO_PROMPT } from "./media_format";
import { toggle_selection } from "./picker_selection";
import { use_media_assets } from "./use_media";
import type { MediaKindFilter } from "./types";

export type AssetPickerDialogProps = {
  open: boolean;
  preselected_ids?: readonly string[];
  onOpenChange: (open: boolean) => void;
  onConfirm: (ids: string[]) => Promise<void> | void;
  kind?: MediaKindFilter;
  single?: boolean;
  title?: string;
  description?: string;
};

const SINGLE_DESCRIPTION = "选择一个素材；确认后立即保存。";
const MULTI_DESCRIPTION = "选中顺序即展示顺序；确认后整组替换当前素材，并重建内容快照（需重新门禁与审核）。";

/** Chooses library assets; the caller closes it after its confirm handler. */
export function AssetPickerDialog(props: AssetPickerDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      {props.open ? <PickerBody {...props} /> : null}
    </Dialog>
  );
}

// Mounted afresh on each opening, so the selection starts from the preselected ids.
function PickerBody({
  preselected_ids = [],
  onOpenChange,
  onConfirm,
  kind = "all",
  single = false,
  title = "选择素材",
  description,
}: AssetPickerDialogProps) {
  const [selection, set_selection] = useState<string[]>(() => [...preselected_ids]);
  const [saving, set_saving] = useState(false);
  const list = use_media_assets(kind);

  const confirm = async () => {
    set_saving(true);
    try {
      await onConfirm([...selection]);
    } finally {
      set_saving(false);
    }
  };

  return (
    <DialogContent className="max-w-3xl">
      <DialogHeader>
        <DialogTitle>{title}</DialogTitle>
        <DialogDescription>{description ?? (single ? SINGLE_DESCRIPTION : MULTI_DESCRIPTION)}</DialogDescription>
      </DialogHeader>
      <div className="max-h-[52vh] overflow-y-auto pr-1">
        {list.is_loading ? (
          <SkeletonList rows={3} />
        ) : list.error_message ? (
          <InlineAlert variant="error" message={list.error_message} />
        ) : list.items.length === 0 ? (
          <EmptyState title="还没有素材" description="先在素材页生成或上传图片 / 视频，再回来选择" />
        ) : (
          <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3">
            {list.items.map((asset) => {
              const place = selection.indexOf(asset.id);
              const selected = place >= 0;
              return (
                <li key={asset.id}>
                  <button
                    type="button"
                    aria-pressed={selected}
                    onClick={() => set_selection((current) => toggle_selection(current, asset.id, single))}
                    className={cn(
                      "flex w-full flex-col gap-1.5 rounded-md border p-2 text-left transition-colors outline-none focus-visible:ring-2 focus-visible:ring-brand/60",
                      selected ? "border-brand bg-brand-soft" : "border-line hover:bg-muted",
                    )}
                  >
                    <div className="relative">
                      <AssetThumb asset_id={asset.id} kind={asset.kind} alt={asset.prompt || "生成产物"} className="aspect-video w-full" />
                      {selected ? (
                        <Badge className="absolute top-1.5 left-1.5 bg-brand-solid text-fg" variant="default">
                          已选 {place + 1}
                        </Badge>
                      ) : null}
                    </div>
                    <span className="line-clamp-2 text-sm text-fg">{asset.prompt || NO_PROMPT}</span>
                    <span className="text-xs text-fg-muted">{format_datetime(asset.created_at)}</span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <ListPagination list={list} />
      <DialogFooter className="items-center">
        <span className="mr-auto text-sm text-fg-muted">已选 {selection.length} 个</span>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={saving} onClick={confirm}>
          {saving ? "保存中…" : single ? "确认" : "确认引用"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
