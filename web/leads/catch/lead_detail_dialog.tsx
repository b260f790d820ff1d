import { useEffect, useState, type ReactNode } from "react";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Checkbox } from "@/core/ui/checkbox";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { channel_label } from "@/leads/channel_labels";
import { fetch_lead, save_lead } from "./catch_api";
import { LEAD_STATUS_ORDER, LEAD_STATUSES, event_label } from "./labels";
import { GradeBadge } from "./lead_pool_tab";
import { draft_of, lead_changes, type LeadDraft } from "./rules";
import type { Lead, LeadStatus } from "./types";
import { LeadFollowUpSection } from "../followup";

const SAVE_FAILED = "保存失败，请稍后重试";

/** One lead: what is known about it, and the status, owner and unsubscribe mark a person sets. */
export function LeadDetailDialog(props: { lead_id: string | null; on_close: () => void; on_saved: () => void }) {
  const { lead_id, on_close } = props;
  const [lead, set_lead] = useState<Lead | null>(null);
  const [draft, set_draft] = useState<LeadDraft | null>(null);
  const [saving, set_saving] = useState(false);
  const [save_error, set_save_error] = useState<string | null>(null);

  useEffect(() => {
    // The previous lead never shows while the next one loads.
    set_lead(null);
    set_draft(null);
    set_save_error(null);
    if (lead_id === null) return;
    let current = true;
    fetch_lead(lead_id).then(
      (loaded) => {
        if (!current) return;
        set_lead(loaded);
        set_draft(draft_of(loaded));
      },
      () => {
        // The service client has shown the failure; there is nothing to show here.
        if (current) on_close();
      },
    );
    return () => {
      current = false;
    };
  }, [lead_id, on_close]);

  const changes = lead && draft ? lead_changes(lead, draft) : {};
  const can_save = !saving && Object.keys(changes).length > 0;

  const save = async () => {
    if (!lead || !can_save) return;
    set_saving(true);
    set_save_error(null);
    try {
      const result = await save_lead(lead.id, changes);
      if (!result.ok) {
        set_save_error(result.message);
        notify.error(result.message);
        return;
      }
      notify.success("线索已更新");
      props.on_saved();
      on_close();
    } catch (error) {
      const message = error instanceof Error && error.message !== "" ? error.message : SAVE_FAILED;
      set_save_error(message);
      notify.error(message);
    } finally {
      set_saving(false);
    }
  };

  return (
    <Dialog
      open={lead_id !== null}
      onOpenChange={(open) => {
        if (!open) on_close();
      }}
    >
      <DialogContent className="max-w-3xl">
        <DialogHeader>
          <DialogTitle className="break-all pr-8" dir="auto">
            {lead?.name || "线索详情"}
          </DialogTitle>
          <DialogDescription className="break-all">客户标识：{lead?.customer_id ?? ""}</DialogDescription>
        </DialogHeader>
        {save_error !== null ? <InlineAlert variant="error" message={save_error} /> : null}
        {lead === null || draft === null ? (
          <SkeletonList rows={6} />
        ) : (
          <LeadBody lead={lead} draft={draft} on_change={set_draft} />
        )}
        <DialogFooter>
          <Button type="button" variant="outline" onClick={on_close}>
            关闭
          </Button>
          <Button type="button" disabled={!can_save} onClick={() => void save()}>
            {saving ? "保存中…" : "保存"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-0.5">
      <dt className="text-xs text-fg-muted">{label}</dt>
      <dd className="min-w-0 break-all text-sm text-fg" dir="auto">
        {children}
      </dd>
    </div>
  );
}

function LeadBody({ lead, draft, on_change }: { lead: Lead; draft: LeadDraft; on_change: (d: LeadDraft) => void }) {
  const events = lead.events ?? [];
  return (
    <div className="flex min-w-0 flex-col gap-5 text-sm">
      <dl className="grid grid-cols-2 gap-3 md:grid-cols-3">
        <Fact label="手机号">{lead.phone || lead.phone_masked || MISSING}</Fact>
        <Fact label="来源内容">{lead.source_content_id ?? MISSING}</Fact>
        <Fact label="来源标识">
          {lead.source_code ? <span className="font-mono">{lead.source_code}</span> : MISSING}
        </Fact>
        <Fact label="渠道">{channel_label(lead.channel)}</Fact>
        <Fact label="意向评分">
          <GradeBadge grade={lead.score_grade} score={lead.score} />
        </Fact>
        <Fact label="标签">
          <span className="line-clamp-3">{lead.tags.length > 0 ? lead.tags.join("、") : MISSING}</span>
        </Fact>
        <Fact label="进入时间">{format_datetime(lead.created_at)}</Fact>
      </dl>

      <section className="flex flex-col gap-1.5">
        <h3 className="font-medium text-fg">评分依据</h3>
        {lead.score_reasons.length > 0 ? (
          <ul className="flex flex-wrap gap-x-4 gap-y-1">
            {lead.score_reasons.map((r) => (
              <li key={r.code}>
                {r.label} <span className="font-mono text-success">+{r.points}</span>
              </li>
            ))}
          </ul>
        ) : (
          <p>暂无可计分行为（当前按低意向处理）</p>
        )}
        <p className="text-xs text-fg-muted">评分由规则按行为与最近活跃计算，仅作跟进优先级建议，不会自动丢弃线索。</p>
      </section>

      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <div className="flex flex-col gap-1.5">
          <span className="font-medium text-fg" id="lead-status-label">
            状态
          </span>
          <Select value={draft.status} onValueChange={(status) => on_change({ ...draft, status: status as LeadStatus })}>
            <SelectTrigger aria-labelledby="lead-status-label" className="w-full">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {LEAD_STATUS_ORDER.map((s) => (
                <SelectItem key={s} value={s}>
                  {LEAD_STATUSES[s].label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
        <label className="flex flex-col gap-1.5">
          <span className="font-medium text-fg">负责人</span>
          <Input
            value={draft.assigned_to}
            placeholder="客服 / 销售账号"
            maxLength={64}
            dir="auto"
            onChange={(event) => on_change({ ...draft, assigned_to: event.target.value })}
          />
        </label>
      </div>

      <div className="flex flex-col gap-1">
        <div className="flex items-center gap-2">
          <Checkbox
            id="lead-unsubscribed"
            checked={draft.unsubscribed}
            onCheckedChange={(checked) => on_change({ ...draft, unsubscribed: checked === true })}
          />
          <label htmlFor="lead-unsubscribed" className="font-medium text-fg">
            标记退订，不再参与自动化序列触达
          </label>
        </div>
        <p className="text-xs text-fg-muted">
          勾选后立即终止该线索进行中的序列并拒绝后续序列入组；人工一对一私信不受影响，取消勾选即恢复。
          {lead.unsubscribed_at ? ` 退订时间：${format_datetime(lead.unsubscribed_at)}` : null}
        </p>
      </div>

      <section className="flex flex-col gap-1.5">
        <h3 className="font-medium text-fg">行为轨迹</h3>
        {events.length === 0 ? (
          <EmptyState title="暂无行为轨迹" />
        ) : (
          <div className="rounded-md border border-line">
            <Table className="table-fixed">
              <TableHeader>
                <TableRow>
                  <TableHead className="w-24">事件</TableHead>
                  <TableHead>内容</TableHead>
                  <TableHead className="w-28">标识</TableHead>
                  <TableHead className="w-36">发生时间</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {events.map((e, i) => (
                  <TableRow key={`${e.occurred_at}-${i}`}>
                    <TableCell className="truncate">{event_label(e.event_type)}</TableCell>
                    <TableCell className="truncate">{e.content_id ?? MISSING}</TableCell>
                    <TableCell className="truncate font-mono text-xs">{e.code ?? MISSING}</TableCell>
                    <TableCell className="whitespace-nowrap">{format_datetime(e.occurred_at)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          </div>
        )}
      </section>

      <LeadFollowUpSection lead_id={lead.id} />
    </div>
  );
}
