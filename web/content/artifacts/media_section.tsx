import { useState } from "react";
import { AssetPickerDialog } from "@/agent/media/asset_picker_dialog";
import { AssetThumb } from "@/agent/media/asset_thumb";
import { ImageEditorDialog } from "@/agent/media/image_editor_dialog";
import { MISSING } from "@/core/format";
import { Button } from "@/core/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import type { ContentItem } from "../types";
import { append_media_ids, current_media_ids, default_regenerate_prompt, media_refs_of, replace_media_id } from "./artifact_model";
import { RegenerateImageDialog } from "./regenerate_dialog";
import { SectionHeading } from "./section_heading";

type MediaSectionProps = {
  item: ContentItem;
  editable: boolean;
  busy: boolean;
  /** Sends the new media list; true when it was saved. */
  onSave: (asset_ids: string[]) => Promise<boolean>;
};

const PICKER_DESCRIPTION = "选中顺序即展示顺序；确认后整组替换当前素材，并重建内容快照（需重新门禁与审核）。";

export function MediaSection({ item, editable, busy, onSave }: MediaSectionProps) {
  const refs = media_refs_of(item);
  const [picking, set_picking] = useState(false);
  const [regenerating, set_regenerating] = useState(false);
  /** The media reference (by its place among the media references) under edit. */
  const [editing, set_editing] = useState<{ index: number; asset_id: string } | null>(null);

  return (
    <section className="flex flex-col gap-2" data-slot="artifact-media">
      <SectionHeading title="素材引用">
        {editable ? (
          <>
            <TipButton tip="按新提示词重新生成图片，保存后追加到当前素材" disabled={busy} onClick={() => set_regenerating(true)}>
              重新生成配图
            </TipButton>
            <TipButton tip="从素材中选择图片 / 视频，整组替换当前素材" disabled={busy} onClick={() => set_picking(true)}>
              选择素材
            </TipButton>
          </>
        ) : null}
      </SectionHeading>
      {refs.length === 0 ? (
        <p className="text-sm text-fg-muted">未登记素材（纯文本内容可不带素材）</p>
      ) : (
        <Table aria-label="素材引用">
          <TableHeader>
            <TableRow>
              <TableHead>预览</TableHead>
              <TableHead>类型</TableHead>
              <TableHead>来源</TableHead>
              <TableHead>描述</TableHead>
              <TableHead>操作</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {refs.map((ref, index) => (
              <TableRow key={index} data-slot="media-ref" data-asset-id={ref.asset_id ?? ""}>
                <TableCell>
                  {ref.asset_id ? (
                    <AssetThumb
                      asset_id={ref.asset_id}
                      kind={ref.type === "video" ? "video" : "image"}
                      alt={ref.prompt || `素材 ${index + 1}`}
                      className="size-12"
                    />
                  ) : (
                    MISSING
                  )}
                </TableCell>
                <TableCell>{ref.type}</TableCell>
                <TableCell>{ref.source}</TableCell>
                <TableCell className="max-w-xs whitespace-normal">{ref.prompt || MISSING}</TableCell>
                <TableCell>
                  {editable && ref.type === "image" && ref.asset_id ? (
                    <TipButton
                      tip="裁剪 / 文字 / 亮度对比度"
                      size="xs"
                      disabled={busy}
                      onClick={() => set_editing({ index, asset_id: ref.asset_id! })}
                    >
                      编辑
                    </TipButton>
                  ) : (
                    MISSING
                  )}
                </TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      )}
      <AssetPickerDialog
        open={picking}
        onOpenChange={set_picking}
        kind="all"
        title="选择素材"
        description={PICKER_DESCRIPTION}
        preselected_ids={current_media_ids(item)}
        onConfirm={async (ids) => {
          if (await onSave(ids)) set_picking(false);
        }}
      />
      <ImageEditorDialog
        open={editing !== null}
        asset_id={editing?.asset_id ?? null}
        onOpenChange={(open) => {
          if (!open) set_editing(null);
        }}
        onSaved={(asset) => {
          if (editing) void onSave(replace_media_id(item, editing.index, asset.id));
        }}
      />
      <RegenerateImageDialog
        open={regenerating}
        onOpenChange={set_regenerating}
        default_prompt={default_regenerate_prompt(item)}
        onGenerated={(ids) => void onSave(append_media_ids(item, ids))}
      />
    </section>
  );
}

type TipButtonProps = { tip: string; disabled: boolean; onClick: () => void; children: React.ReactNode; size?: "xs" | "sm" };

function TipButton({ tip, disabled, onClick, children, size = "sm" }: TipButtonProps) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button size={size} variant="outline" disabled={disabled} onClick={onClick}>
          {children}
        </Button>
      </TooltipTrigger>
      <TooltipContent>{tip}</TooltipContent>
    </Tooltip>
  );
}
