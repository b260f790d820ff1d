import { useState } from "react";
import { PencilIcon } from "lucide-react";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Textarea } from "@/core/ui/textarea";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { CONTENT_TYPE_LABELS, content_status_view, gate_summary, label_of, severity_view } from "../labels";
import { run_change } from "../page_actions";
import type { ContentItem, ContentPageActions } from "../types";
import { edit_item, type ItemEdit } from "./artifact_api";
import { is_editable } from "./artifact_model";
import { MediaSection } from "./media_section";
import { SectionHeading } from "./section_heading";
import { SnapshotSection } from "./snapshot_section";

export type ArtifactDialogProps = {
  item: ContentItem;
  onOpenChange: (open: boolean) => void;
  /** Every save goes through the page's busy flag and reloads its snapshot. */
  actions: ContentPageActions;
};

const DESCRIPTION =
  "可编辑标题与正文（已发布不可编辑）；配图可裁剪 / 加文字 / 调亮度对比度或重新生成。 保存后版本递增并回到草稿，需重新门禁与审核";
const SAVED_TEXT = "已保存，需重新门禁与审核";

/**
 * The item's versions and media. It shows its own copy of the item, replaced by
 * each item a save returns, so the new version is on screen before the page's
 * reload comes back. Mounted only while open.
 */
export default function ArtifactDialog({ item: initial, onOpenChange, actions }: ArtifactDialogProps) {
  const [item, set_item] = useState(initial);
  const editable = is_editable(item);
  /** Sends one change; true when it was saved. */
  const save = (send: () => ReturnType<typeof edit_item>, success: string) => run_change(actions, send, success, set_item);
  const save_edit = (edit: ItemEdit, success = SAVED_TEXT) => save(() => edit_item(item.id, edit), success);

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent
        className="max-w-4xl"
        data-slot="artifact-dialog"
        // The first control is the title's edit button; focusing it would open its tooltip over the title.
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          (event.currentTarget as HTMLElement).focus();
        }}
      >
        <DialogHeader>
          <TitleLine item={item} editable={editable} busy={actions.busy} onSave={(title) => save_edit({ title })} />
          <DialogDescription>{DESCRIPTION}</DialogDescription>
        </DialogHeader>
        <ItemBadges item={item} />
        <BodySection item={item} editable={editable} busy={actions.busy} onSave={(body) => save_edit({ body })} />
        <SnapshotSection item={item} editable={editable} busy={actions.busy} onSave={save} />
        <MediaSection
          item={item}
          editable={editable}
          busy={actions.busy}
          onSave={(asset_ids) => save_edit({ asset_ids }, "素材已更新，需重新门禁与审核")}
        />
        <GateSection item={item} />
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            关闭
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

type EditorProps = { item: ContentItem; editable: boolean; busy: boolean; onSave: (text: string) => Promise<boolean> };

/**
 * One text under edit: a blank text is refused here without a request, and a
 * refused save keeps the editor open with what was typed.
 */
function use_text_editor(onSave: (text: string) => Promise<boolean>) {
  const [draft, set_draft] = useState<string | null>(null);
  const [saving, set_saving] = useState(false);
  const submit = async (text: string) => {
    if (text.trim() === "") {
      notify.error("内容不能为空");
      return;
    }
    set_saving(true);
    try {
      if (await onSave(text)) set_draft(null);
    } finally {
      set_saving(false);
    }
  };
  return { draft, set_draft, saving, submit };
}

type TextEditor = ReturnType<typeof use_text_editor>;

function EditButtons({ editor, busy }: { editor: TextEditor; busy: boolean }) {
  return (
    <div className="flex shrink-0 gap-2">
      <Button size="sm" disabled={busy} onClick={() => void editor.submit(editor.draft ?? "")}>
        {editor.saving ? "保存中…" : "保存"}
      </Button>
      <Button size="sm" variant="outline" disabled={editor.saving} onClick={() => editor.set_draft(null)}>
        取消
      </Button>
    </div>
  );
}

function IconEditButton({ label, disabled, onClick }: { label: string; disabled: boolean; onClick: () => void }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button size="icon-xs" variant="ghost" aria-label={label} disabled={disabled} onClick={onClick}>
          <PencilIcon />
        </Button>
      </TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}

function TitleLine({ item, editable, busy, onSave }: EditorProps) {
  const editor = use_text_editor((text) => onSave(text.trim()));
  const title = item.title || "生成结果";
  if (editor.draft !== null) {
    return (
      <div className="flex items-center gap-2">
        {/* The dialog keeps its name while the title is being rewritten. */}
        <DialogTitle className="sr-only">{title}</DialogTitle>
        <Input
          aria-label="物料标题"
          value={editor.draft}
          autoFocus
          onChange={(event) => editor.set_draft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.nativeEvent.isComposing) void editor.submit(editor.draft ?? "");
          }}
        />
        <EditButtons editor={editor} busy={busy} />
      </div>
    );
  }
  return (
    <div className="flex items-center gap-2">
      <DialogTitle className="break-all">{title}</DialogTitle>
      {editable ? <IconEditButton label="编辑标题" disabled={busy} onClick={() => editor.set_draft(item.title)} /> : null}
    </div>
  );
}

function ItemBadges({ item }: { item: ContentItem }) {
  const status = content_status_view(item.status);
  return (
    <div className="flex flex-wrap gap-1.5" data-slot="artifact-badges">
      <Badge variant="outline">{item.platform_code}</Badge>
      <Badge variant="outline">{label_of(CONTENT_TYPE_LABELS, item.content_type)}</Badge>
      <Badge variant="outline">v{item.version}</Badge>
      <Badge variant={item.ai_generated ? "info" : "secondary"}>{item.ai_generated ? "AI 生成" : "人工撰写"}</Badge>
      <Badge variant={status.variant}>{status.label}</Badge>
      <Badge variant="outline">创建：{format_datetime(item.created_at)}</Badge>
      {item.approved_at ? <Badge variant="outline">审核：{format_datetime(item.approved_at)}</Badge> : null}
    </div>
  );
}

function BodySection({ item, editable, busy, onSave }: EditorProps) {
  const editor = use_text_editor(onSave);
  return (
    <section className="flex flex-col gap-2" data-slot="artifact-body-section">
      <SectionHeading title="正文">
        {editable && editor.draft === null ? (
          <IconEditButton label="编辑正文" disabled={busy} onClick={() => editor.set_draft(item.body)} />
        ) : null}
      </SectionHeading>
      {editor.draft !== null ? (
        <>
          <Textarea aria-label="正文" rows={12} value={editor.draft} autoFocus onChange={(event) => editor.set_draft(event.target.value)} />
          <div className="flex justify-end">
            <EditButtons editor={editor} busy={busy} />
          </div>
        </>
      ) : (
        <div
          className="max-h-64 overflow-y-auto whitespace-pre-wrap rounded-md border border-line px-3 py-2 text-sm"
          tabIndex={0}
          role="region"
          aria-label="当前正文"
          data-slot="artifact-body"
        >
          {item.body}
        </div>
      )}
    </section>
  );
}

function GateSection({ item }: { item: ContentItem }) {
  const report = item.gate_report;
  const summary = gate_summary(report);
  return (
    <section className="flex flex-col gap-2" data-slot="artifact-gate">
      <SectionHeading title="门禁报告" />
      {report === null ? (
        <p className="text-sm text-fg-muted">尚未执行门禁</p>
      ) : (
        <>
          <div className="flex items-center gap-2 text-sm">
            <Badge variant={summary.variant}>{summary.label}</Badge>
            <span className="text-fg-secondary">问题 {report.issues.length} 条</span>
          </div>
          {report.issues.length > 0 ? (
            <Table aria-label="门禁问题">
              <TableHeader>
                <TableRow>
                  <TableHead>检查项</TableHead>
                  <TableHead>级别</TableHead>
                  <TableHead>说明</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {report.issues.map((issue, index) => {
                  const severity = severity_view(issue.severity);
                  return (
                    <TableRow key={index}>
                      <TableCell className="font-mono text-xs">{issue.check}</TableCell>
                      <TableCell>
                        <Badge variant={severity.variant}>{severity.label}</Badge>
                      </TableCell>
                      <TableCell className="whitespace-normal">{issue.message}</TableCell>
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          ) : null}
        </>
      )}
    </section>
  );
}
