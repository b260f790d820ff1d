import { useState } from "react";
import { MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import type { ApprovalRequest } from "@/agent/chat/types";
import { decide_approval_form, decision_notice } from "./approval_api";
import { JsonBox } from "./json_box";
import { use_approval } from "./use_approval";
import { APPROVAL_STATUS_VIEW, approval_target, approval_type_label, type ApprovalDecision, type ApprovalRecord } from "./types";

/** A document approval asked for inside a reply, decided in place or handed to the approvals page. */
export function ApprovalCard({ approval }: { approval: ApprovalRequest }) {
  const form = use_approval(approval.approval_id);
  const record = form.item;
  const status = record ? APPROVAL_STATUS_VIEW[record.status] : null;

  return (
    <section
      data-slot="approval-card"
      aria-label="待你审批"
      className="flex w-full max-w-[440px] flex-col gap-3 rounded-lg border border-line bg-card p-4 text-sm text-fg"
    >
      <header className="flex items-center justify-between gap-2">
        <h3 className="font-semibold">待你审批</h3>
        {status ? <Badge variant={status.variant}>{status.label}</Badge> : <Badge variant="secondary">读取中</Badge>}
      </header>
      {form.error_message ? (
        <p role="alert" className="text-danger">
          {form.error_message}
          <Button variant="link" size="xs" className="ml-1 h-auto px-0" onClick={form.reload}>
            重试
          </Button>
        </p>
      ) : null}
      {record ? (
        <CardBody record={record} onDecided={form.apply} />
      ) : (
        <p className="text-fg-muted">{form.error_message ? "审批单详情不可用" : "正在读取审批单…"}</p>
      )}
      {/* The routes live in the address's hash; a plain link also works where the card is drawn outside a router. */}
      <a href="#/approvals" className="w-fit text-brand-accent underline-offset-4 hover:underline">
        去审批工作台处理（查看完整单据 / 转交他人）
      </a>
      <p className="text-xs text-fg-muted">一单一审、不可「本会话记住」；关闭卡片只收起，不通过也不驳回。</p>
    </section>
  );
}

function CardBody({ record, onDecided }: { record: ApprovalRecord; onDecided: (record: ApprovalRecord) => void }) {
  const [busy, set_busy] = useState(false);
  const label = approval_type_label(record.action);

  async function decide(decision: ApprovalDecision) {
    set_busy(true);
    const result = await decide_approval_form(record.id, decision);
    set_busy(false);
    if (!result.ok || !result.data) {
      notify.error(result.message);
      return;
    }
    onDecided(result.data);
    notify.success(decision_notice(decision));
  }

  return (
    <>
      <p className="font-medium break-all">
        {label} · {approval_target(record)}
      </p>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
        <dt className="text-fg-muted">动作</dt>
        <dd className="break-all">
          {label}（{record.action}）
        </dd>
        <dt className="text-fg-muted">发起人</dt>
        <dd>{record.requested_by_name || MISSING}</dd>
        <dt className="text-fg-muted">风险</dt>
        <dd className="break-words">{record.reason || MISSING}</dd>
      </dl>
      <details className="group rounded-sm border border-line">
        <summary className="cursor-pointer px-2.5 py-1.5 text-fg-secondary select-none">变更前 → 变更后 · 回滚方案</summary>
        <div className="flex flex-col gap-2 px-2.5 pb-2.5">
          <JsonBox label="变更前" value={record.before} className="max-h-24" />
          <JsonBox label="变更后" value={record.after} className="max-h-24" />
          <JsonBox label="回滚方案" value={record.rollback} className="max-h-24" />
        </div>
      </details>
      {record.status === "pending" ? (
        <div className="flex gap-2">
          <Button size="sm" disabled={busy} onClick={() => void decide("approve")}>
            {busy ? "处理中…" : "通过"}
          </Button>
          <Button size="sm" variant="outline" disabled={busy} onClick={() => void decide("reject")}>
            驳回
          </Button>
        </div>
      ) : (
        <p className="text-fg-secondary break-words">
          已由 {record.decided_by_name || MISSING} 处理{record.decision_comment ? `：${record.decision_comment}` : ""}
        </p>
      )}
    </>
  );
}
