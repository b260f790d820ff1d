import { lazy, Suspense, useState } from "react";
import { AssetPickerDialog } from "@/agent/media/asset_picker_dialog";
import { AssetThumb } from "@/agent/media/asset_thumb";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Checkbox } from "@/core/ui/checkbox";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Switch } from "@/core/ui/switch";
import { ContentCodeDialog } from "./code_dialog";
import { review_item, set_cover, set_factual_review } from "./content_api";
import {
  CONTENT_TYPE_LABELS,
  content_status_view,
  gate_summary,
  industry_pack_name,
  label_of,
  language_label,
  platform_name,
  severity_view,
} from "./labels";
import { run_change } from "./page_actions";
import { PublishPanel } from "./publishing/publish_panel";
import { approve_item } from "./review";
import type { ContentItem, ContentOptions, ContentPageActions } from "./types";

// Versions, snapshots and media editing load only when someone opens them.
const ArtifactDialog = lazy(() => import("./artifacts/artifact_dialog"));

export type ContentDetailDialogProps = {
  /** The chosen id; the item itself is looked up in each new snapshot. */
  item_id: string | null;
  items: ContentItem[];
  options: ContentOptions | null;
  actions: ContentPageActions;
  onClose: () => void;
};

export function ContentDetailDialog({ item_id, items, options, actions, onClose }: ContentDetailDialogProps) {
  const item = item_id === null ? null : (items.find((entry) => entry.id === item_id) ?? null);
  return (
    <Dialog
      open={item_id !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      {/* Keyed by the id, so closing or switching items drops every panel and confirmation. */}
      {item_id !== null ? <DetailBody key={item_id} item={item} options={options} actions={actions} onClose={onClose} /> : null}
    </Dialog>
  );
}

const NOTE =
  "正文生成与质量门禁在会话内完成：在对话里说明平台、形态与卖点，由 Agent 生成并过门禁； 这里查看结果、做配图二次编辑、审核与发布。";

type BodyProps = { item: ContentItem | null; options: ContentOptions | null; actions: ContentPageActions; onClose: () => void };

function DetailBody({ item, options, actions, onClose }: BodyProps) {
  const [publishing, set_publishing] = useState(false);
  const [code_open, set_code_open] = useState(false);
  const [picking, set_picking] = useState(false);
  const [confirming, set_confirming] = useState(false);
  const [turning_off, set_turning_off] = useState(false);
  const [artifacts_open, set_artifacts_open] = useState(false);

  return (
    <DialogContent className="max-w-3xl" data-slot="content-detail">
      <DialogHeader>
        <DialogTitle>{item?.title ?? "内容详情"}</DialogTitle>
        <DialogDescription>{item?.brief || "在会话内生成并过门禁后，审核与发布"}</DialogDescription>
      </DialogHeader>
      {item ? (
        <>
          <ItemBadges item={item} options={options} />
          <GateIssues item={item} />
          <CoverRow item={item} actions={actions} onPick={() => set_picking(true)} />
          <p className="rounded-md bg-muted px-3 py-2 text-xs leading-relaxed text-fg-secondary">{NOTE}</p>
          {item.body ? (
            <div className="max-h-56 overflow-y-auto whitespace-pre-wrap rounded-md border border-line px-3 py-2 text-sm" tabIndex={0} role="region" aria-label="正文">
              {item.body}
            </div>
          ) : null}
          <label className="flex items-center gap-2 text-sm">
            <Switch
              checked={item.factual_review_enabled}
              disabled={actions.busy}
              onCheckedChange={(on) => {
                if (on) void run_change(actions, () => set_factual_review(item.id, true), "已开启事实性人工复核");
                else set_turning_off(true);
              }}
            />
            事实性人工复核
          </label>
          {publishing ? <PublishPanel item={item} options={options} actions={actions} onClose={() => set_publishing(false)} /> : null}
          <ActionBar
            item={item}
            actions={actions}
            onArtifacts={() => set_artifacts_open(true)}
            onConfirm={() => set_confirming(true)}
            onCode={() => set_code_open(true)}
            onPublish={() => set_publishing(true)}
          />
          <AssetPickerDialog
            open={picking}
            onOpenChange={set_picking}
            kind="image"
            single
            title="选择内容封面"
            preselected_ids={item.cover ? [item.cover] : []}
            onConfirm={async (ids) => {
              const asset_id = ids[0] ?? null;
              if (await run_change(actions, () => set_cover(item.id, asset_id), asset_id ? "封面已更新" : "已清除封面")) set_picking(false);
            }}
          />
          <FactualConfirmDialog item={item} open={confirming} onOpenChange={set_confirming} actions={actions} />
          <FactualOffDialog item={item} open={turning_off} onOpenChange={set_turning_off} actions={actions} />
          <ContentCodeDialog item={item} open={code_open} onOpenChange={set_code_open} />
          {artifacts_open ? (
            <Suspense fallback={null}>
              <ArtifactDialog item={item} actions={actions} onOpenChange={set_artifacts_open} />
            </Suspense>
          ) : null}
        </>
      ) : null}
      <DialogFooter>
        <Button variant="outline" onClick={onClose}>
          关闭
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}

function ItemBadges({ item, options }: { item: ContentItem; options: ContentOptions | null }) {
  const status = content_status_view(item.status);
  const gate = gate_summary(item.gate_report);
  return (
    <div className="flex flex-wrap gap-1.5" data-slot="content-badges">
      <Badge variant="outline">{platform_name(options, item.platform_code)}</Badge>
      <Badge variant="outline">{label_of(CONTENT_TYPE_LABELS, item.content_type)}</Badge>
      <Badge variant="outline">{item.industry_pack_code ? industry_pack_name(options, item.industry_pack_code) : "未指定行业包"}</Badge>
      <Badge variant="outline">{language_label(options, item.target_language)}</Badge>
      <Badge variant="outline">v{item.version}</Badge>
      <Badge variant={status.variant}>{status.label}</Badge>
      <Badge variant={gate.variant}>{gate.label}</Badge>
      <Badge variant={item.ai_generated ? "info" : "secondary"}>{item.ai_generated ? "AI 生成" : "人工撰写"}</Badge>
    </div>
  );
}

function GateIssues({ item }: { item: ContentItem }) {
  const issues = item.gate_report?.issues ?? [];
  if (issues.length === 0) return null;
  return (
    <ul className="flex flex-col gap-1 text-sm" aria-label="门禁问题">
      {issues.map((issue, index) => {
        const severity = severity_view(issue.severity);
        return (
          <li key={index} className="flex items-start gap-2">
            <Badge variant={severity.variant}>{severity.label}</Badge>
            <span className="text-fg-secondary">{issue.message}</span>
          </li>
        );
      })}
    </ul>
  );
}

function CoverRow({ item, actions, onPick }: { item: ContentItem; actions: ContentPageActions; onPick: () => void }) {
  return (
    <div className="flex items-center gap-3 text-sm" data-slot="content-cover">
      <span className="font-medium">内容封面</span>
      {item.cover ? (
        <AssetThumb asset_id={item.cover} kind="image" alt="内容封面" className="size-14" />
      ) : (
        <span className="text-fg-muted">未设置</span>
      )}
      <Button size="sm" variant="outline" disabled={actions.busy} onClick={onPick}>
        {item.cover ? "更换封面" : "选择封面"}
      </Button>
      {item.cover ? (
        <Button
          size="sm"
          variant="ghost"
          disabled={actions.busy}
          onClick={() => void run_change(actions, () => set_cover(item.id, null), "已清除封面")}
        >
          清除
        </Button>
      ) : null}
    </div>
  );
}

type ActionBarProps = {
  item: ContentItem;
  actions: ContentPageActions;
  onArtifacts: () => void;
  onConfirm: () => void;
  onCode: () => void;
  onPublish: () => void;
};

function ActionBar({ item, actions, onArtifacts, onConfirm, onCode, onPublish }: ActionBarProps) {
  const published = item.status === "published";

  const approve = async () => {
    actions.set_busy(true);
    try {
      const outcome = await approve_item(item, false, review_item);
      if (outcome.kind === "confirm") onConfirm();
      else if (outcome.kind === "failed") notify.error(outcome.message);
      else {
        notify.success("内容已通过审核");
        await actions.reload();
      }
    } finally {
      actions.set_busy(false);
    }
  };

  return (
    <div className="flex flex-wrap items-center gap-2 border-t border-line pt-3" data-slot="content-actions">
      {/* Looking at versions and snapshots never waits for other requests. */}
      <Button variant="outline" onClick={onArtifacts}>
        产物
      </Button>
      {item.status === "approved" ? (
        <Button
          variant="destructive"
          disabled={actions.busy}
          onClick={() => void run_change(actions, () => review_item(item.id, { action: "reject" }), "内容已驳回")}
        >
          驳回
        </Button>
      ) : (
        <Button disabled={actions.busy || published} onClick={() => void approve()}>
          通过
        </Button>
      )}
      <Button variant="outline" disabled={actions.busy || published} onClick={onCode}>
        标识
      </Button>
      <Button variant="outline" disabled={actions.busy || item.status !== "approved"} onClick={onPublish}>
        发布
      </Button>
    </div>
  );
}

type SubDialogProps = { item: ContentItem; open: boolean; onOpenChange: (open: boolean) => void; actions: ContentPageActions };

function FactualConfirmDialog({ item, open, onOpenChange, actions }: SubDialogProps) {
  const [ticked, set_ticked] = useState(false);

  const close = () => {
    set_ticked(false);
    onOpenChange(false);
  };

  const confirm = async () => {
    actions.set_busy(true);
    try {
      const outcome = await approve_item(item, true, review_item);
      if (outcome.kind === "failed") notify.error(outcome.message);
      if (outcome.kind !== "approved") return;
      close();
      notify.success("内容已通过审核");
      await actions.reload();
    } finally {
      actions.set_busy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next && !actions.busy) close();
      }}
    >
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>确认事实性已人工复核</DialogTitle>
          <DialogDescription>请先核对正文中案例、数据或人物机构等事实性表述是否存在歧义，请勾选确认后再通过</DialogDescription>
        </DialogHeader>
        <label className="flex items-start gap-2 text-sm">
          <Checkbox className="mt-0.5" checked={ticked} onCheckedChange={(checked) => set_ticked(checked === true)} />
          我已核对内容中的案例、数据、人物与机构表述，确认真实且有出处
        </label>
        <DialogFooter>
          <Button variant="outline" disabled={actions.busy} onClick={close}>
            取消
          </Button>
          <Button disabled={!ticked || actions.busy} onClick={() => void confirm()}>
            {actions.busy ? "提交中…" : "确认通过"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function FactualOffDialog({ item, open, onOpenChange, actions }: SubDialogProps) {
  const confirm = async () => {
    if (await run_change(actions, () => set_factual_review(item.id, false), "已关闭事实性人工复核")) onOpenChange(false);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next && !actions.busy) onOpenChange(false);
      }}
    >
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>关闭事实性人工复核</DialogTitle>
          <DialogDescription>确定关闭事实性人工复核吗？若AI生成出的内容与实际内容不符我司概不承担任何法律责任。</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" disabled={actions.busy} onClick={() => onOpenChange(false)}>
            取消
          </Button>
          <Button variant="destructive" disabled={actions.busy} onClick={() => void confirm()}>
            {actions.busy ? "提交中…" : "确认关闭"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
