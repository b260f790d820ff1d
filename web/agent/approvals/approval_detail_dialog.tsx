import { useState, type ReactNode } from "react";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import { decide_approval_form, decision_notice, transfer_approval_form } from "./approval_api";
import { JsonBox } from "./json_box";
import { APPROVAL_STATUS_VIEW, approval_target, approval_type_label, type ApprovalDecision, type ApprovalRecord } from "./types";

export type ApprovalDetailDialogProps = {
  /** The form as listed; null closes the dialog. */
  record: ApprovalRecord | null;
  /** Changes with every opening, so each one starts with empty inputs. */
  opening: number;
  busy: boolean;
  set_busy: (busy: boolean) => void;
  onOpenChange: (open: boolean) => void;
  /** After a change took, with the form as it is now. */
  onChanged: (record: ApprovalRecord) => void;
};

export function ApprovalDetailDialog(props: ApprovalDetailDialogProps) {
  return (
    <Dialog
      open={props.record !== null}
      onOpenChange={(open) => {
        // A decision or transfer under way must answer before the dialog goes.
        if (!open && props.busy) return;
        props.onOpenChange(open);
      }}
    >
      <DialogContent className="max-w-3xl">
        {props.record ? <ApprovalDetail key={props.opening} {...props} opened={props.record} /> : null}
      </DialogContent>
    </Dialog>
  );
}

function Field({ label, children, wide }: { label: string; children: ReactNode; wide?: boolean }) {
  return (
    <div className={wide ? "col-span-full flex flex-col gap-0.5" : "flex min-w-0 flex-col gap-0.5"}>
      <dt className="text-xs text-fg-muted">{label}</dt>
      <dd className="break-words text-sm text-fg">{children}</dd>
    </div>
  );
}

function ApprovalDetail(props: ApprovalDetailDialogProps & { opened: ApprovalRecord }) {
  const { busy, set_busy } = props;
  const [record, set_record] = useState(props.opened);
  const [comment, set_comment] = useState("");
  const [transfer_open, set_transfer_open] = useState(false);
  const [phone, set_phone] = useState("");
  const [note, set_note] = useState("");
  const label = approval_type_label(record.action);
  const status = APPROVAL_STATUS_VIEW[record.status];
  const pending = record.status === "pending";

  async function decide(decision: ApprovalDecision) {
    set_busy(true);
    const result = await decide_approval_form(record.id, decision, comment);
    set_busy(false);
    if (!result.ok || !result.data) {
      notify.error(result.message);
      return;
    }
    set_record(result.data);
    notify.success(decision_notice(decision));
    props.onChanged(result.data);
  }

  async function transfer() {
    set_busy(true);
    const result = await transfer_approval_form(record.id, phone, note);
    set_busy(false);
    if (!result.ok || !result.data) {
      notify.error(result.message);
      return;
    }
    set_record(result.data);
    set_transfer_open(false);
    set_phone("");
    set_note("");
    notify.success("审批单已转交");
    props.onChanged(result.data);
  }

  return (
    <>
      <DialogHeader>
        <DialogTitle>审批详情</DialogTitle>
        <DialogDescription className="break-all">
          {label} · {approval_target(record)}
        </DialogDescription>
      </DialogHeader>
      <dl className="grid grid-cols-2 gap-x-6 gap-y-3 sm:grid-cols-3">
        <Field label="动作">{label}</Field>
        <Field label="状态">
          <Badge variant={status.variant}>{status.label}</Badge>
        </Field>
        <Field label="发起人">{record.requested_by_name || MISSING}</Field>
        <Field label="受理人">{record.assignee_name || MISSING}</Field>
        <Field label="建议审批角色">{record.approver_role || MISSING}</Field>
        <Field label="风险 / 理由" wide>
          {record.reason || MISSING}
        </Field>
      </dl>
      <div className="grid grid-cols-2 gap-3">
        <JsonBox label="变更前" value={record.before} className="max-h-40" />
        <JsonBox label="变更后" value={record.after} className="max-h-40" />
      </div>
      <JsonBox label="回滚方案" value={record.rollback} className="max-h-32" />
      {pending ? (
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">审批意见（可选）</span>
          <Textarea
            rows={3}
            className="min-h-0"
            placeholder="说明通过或驳回的依据"
            value={comment}
            onChange={(event) => set_comment(event.target.value)}
          />
        </label>
      ) : (
        <dl>
          <Field label="审批结果">
            {record.decided_by_name || MISSING} · {format_datetime(record.decided_at)} · {record.decision_comment || "无意见"}
          </Field>
        </dl>
      )}
      {pending && transfer_open ? (
        <section aria-labelledby="approval-transfer-title" className="flex flex-col gap-3 rounded-md border border-line p-3">
          <h3 id="approval-transfer-title" className="text-sm font-medium">
            转交给其他受理人
          </h3>
          <label className="flex flex-col gap-1.5 text-sm">
            <span className="text-fg-secondary">新受理人手机号</span>
            <Input inputMode="tel" autoComplete="off" value={phone} onChange={(event) => set_phone(event.target.value)} />
          </label>
          <label className="flex flex-col gap-1.5 text-sm">
            <span className="text-fg-secondary">转交说明（可选）</span>
            <Input value={note} onChange={(event) => set_note(event.target.value)} />
          </label>
          <div className="flex justify-end gap-2">
            <Button variant="outline" size="sm" onClick={() => set_transfer_open(false)}>
              取消
            </Button>
            <Button size="sm" disabled={busy || phone.trim() === ""} onClick={() => void transfer()}>
              确认转交
            </Button>
          </div>
        </section>
      ) : null}
      {pending ? (
        <DialogFooter className="items-center">
          <Button variant="ghost" className="mr-auto" disabled={busy || transfer_open} onClick={() => set_transfer_open(true)}>
            转交
          </Button>
          <Button variant="outline" disabled={busy} onClick={() => void decide("reject")}>
            驳回
          </Button>
          <Button disabled={busy} onClick={() => void decide("approve")}>
            {busy ? "处理中…" : "通过"}
          </Button>
        </DialogFooter>
      ) : null}
    </>
  );
}
