import { useState } from "react";
import type { ApiResult } from "@/core/api";
import { format_datetime } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { InlineAlert } from "@/core/views/inline_alert";
import { CONTENT_TYPE_LABELS, label_of } from "../labels";
import type { ContentItem, SnapshotRef } from "../types";
import { replay_snapshot, rollback_snapshot, type SnapshotReplay } from "./artifact_api";
import { format_snapshot_size, rollback_description, snapshot_refs, snapshot_version } from "./artifact_model";
import { SectionHeading } from "./section_heading";

type SnapshotSectionProps = {
  item: ContentItem;
  editable: boolean;
  busy: boolean;
  onSave: (send: () => Promise<ApiResult<ContentItem>>, success: string) => Promise<boolean>;
};

const NO_SNAPSHOTS = "该物料没有快照产物引用（历史数据或人工录入），发布前需重新生成";
const ROLLBACK_TIP = "按该版本重建新版本（历史快照保留），保存后需重新门禁与审核";

/** Only the last replay is kept; a failed one replaces it with its message. */
type ReplayState = { kind: "none" } | { kind: "shown"; replay: SnapshotReplay } | { kind: "failed"; message: string };

export function SnapshotSection({ item, editable, busy, onSave }: SnapshotSectionProps) {
  const refs = snapshot_refs(item);
  const [replay, set_replay] = useState<ReplayState>({ kind: "none" });
  const [replaying, set_replaying] = useState<string | null>(null);
  const [rolling_back, set_rolling_back] = useState<SnapshotRef | null>(null);
  const [pending, set_pending] = useState(false);

  const run_replay = async (ref: SnapshotRef) => {
    set_replaying(ref.artifact_id);
    try {
      set_replay({ kind: "shown", replay: await replay_snapshot(item.id, ref.artifact_id) });
    } catch (error) {
      set_replay({ kind: "failed", message: error instanceof Error && error.message ? error.message : "快照回放失败" });
    } finally {
      set_replaying(null);
    }
  };

  const confirm_rollback = async () => {
    if (!rolling_back) return;
    set_pending(true);
    try {
      const artifact_id = rolling_back.artifact_id;
      if (await onSave(() => rollback_snapshot(item.id, artifact_id), "已回滚到该版本，需重新门禁与审核")) set_rolling_back(null);
    } finally {
      set_pending(false);
    }
  };

  const shown = replay.kind === "shown" ? replay.replay : null;
  const matched = shown !== null && refs.some((ref) => ref.path === shown.artifact_path);

  return (
    <section className="flex flex-col gap-2" data-slot="artifact-snapshots">
      <SectionHeading title="快照产物（可回放）" />
      {replay.kind === "failed" ? <InlineAlert variant="error" message={replay.message} /> : null}
      {refs.length === 0 ? (
        <p className="text-sm text-fg-muted">{NO_SNAPSHOTS}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {refs.map((ref, index) => (
            <li
              key={`${ref.artifact_id}-${index}`}
              className="flex flex-col gap-2 rounded-md border border-line px-3 py-2"
              data-slot="snapshot-block"
              data-artifact-id={ref.artifact_id}
            >
              <SnapshotFacts snapshot={ref} />
              <div className="flex flex-wrap items-center gap-2">
                {index === 0 ? <Badge variant="info">当前版本</Badge> : null}
                {shown && shown.artifact_path === ref.path ? (
                  <Badge variant={shown.hash_matched ? "success" : "danger"}>{shown.hash_matched ? "哈希一致" : "哈希不一致"}</Badge>
                ) : null}
                <span className="mr-auto" />
                <Button size="xs" variant="outline" disabled={replaying !== null} onClick={() => void run_replay(ref)}>
                  {replaying === ref.artifact_id ? "回放中…" : "回放快照"}
                </Button>
                {index > 0 && editable ? (
                  <Tooltip>
                    <TooltipTrigger asChild>
                      <Button size="xs" variant="outline" disabled={busy} onClick={() => set_rolling_back(ref)}>
                        回滚到此版本
                      </Button>
                    </TooltipTrigger>
                    <TooltipContent>{ROLLBACK_TIP}</TooltipContent>
                  </Tooltip>
                ) : null}
              </div>
              {shown && shown.artifact_path === ref.path ? <ReplayPanel replay={shown} /> : null}
            </li>
          ))}
        </ul>
      )}
      {/* A replay read from a key no block names still shows what it holds. */}
      {shown && !matched ? <ReplayPanel replay={shown} /> : null}
      <ConfirmDialog
        open={rolling_back !== null}
        onOpenChange={(open) => {
          if (!open) set_rolling_back(null);
        }}
        title="回滚到该快照版本"
        description={rolling_back ? rollback_description(rolling_back, item.version) : ""}
        confirm_label="确认回滚"
        is_pending={pending}
        onConfirm={() => void confirm_rollback()}
      />
    </section>
  );
}

function Fact({ label, children, mono = false }: { label: string; children: React.ReactNode; mono?: boolean }) {
  return (
    <div className="flex min-w-0 gap-2">
      <dt className="shrink-0 text-fg-muted">{label}</dt>
      <dd className={mono ? "min-w-0 break-all font-mono text-xs leading-5" : "min-w-0 break-words"}>{children}</dd>
    </div>
  );
}

function SnapshotFacts({ snapshot }: { snapshot: SnapshotRef }) {
  // The short facts share a line; the key and the hash get lines of their own.
  return (
    <div className="flex flex-col gap-1 text-sm">
      <dl className="flex flex-wrap gap-x-6 gap-y-1">
        <Fact label="快照版本">v{snapshot_version(snapshot)}</Fact>
        <Fact label="来源技能">{snapshot.skill}</Fact>
        <Fact label="生成时间">{format_datetime(snapshot.created_at)}</Fact>
        <Fact label="体积">{format_snapshot_size(snapshot.size_bytes)}</Fact>
        <Fact label="MIME">{snapshot.mime}</Fact>
      </dl>
      <dl className="flex flex-col gap-1">
        <Fact label="快照路径" mono>
          {snapshot.path}
        </Fact>
        <Fact label="SHA-256" mono>
          {snapshot.sha256}
        </Fact>
      </dl>
    </div>
  );
}

function ReplayPanel({ replay }: { replay: SnapshotReplay }) {
  const { snapshot } = replay;
  return (
    <div className="flex flex-col gap-2 rounded-md bg-muted px-3 py-2" data-slot="replay-panel">
      <dl className="grid grid-cols-1 gap-x-4 gap-y-1 text-sm sm:grid-cols-2">
        <Fact label="快照标题">{snapshot.title}</Fact>
        <Fact label="来源技能">{snapshot.skill}</Fact>
        <Fact label="平台 / 形态">
          {snapshot.platform_code} / {label_of(CONTENT_TYPE_LABELS, snapshot.content_type)}
        </Fact>
        <Fact label="生成模型">{snapshot.model}</Fact>
        <Fact label="快照素材数">{snapshot.media_refs.length}</Fact>
        <Fact label="对象 key" mono>
          {replay.artifact_path}
        </Fact>
      </dl>
      <div className="text-sm text-fg-muted">快照正文</div>
      <div
        className="max-h-48 overflow-y-auto whitespace-pre-wrap rounded-sm border border-line bg-card px-3 py-2 text-sm"
        tabIndex={0}
        role="region"
        aria-label="快照正文"
      >
        {snapshot.body}
      </div>
    </div>
  );
}
