import { useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Textarea } from "@/core/ui/textarea";
import { batch_decide_approvals, batch_summary } from "./approval_api";
import type { ApprovalDecision } from "./types";

export type BatchDecideDialogProps = {
  /** The decision to apply; null closes the dialog. */
  decision: ApprovalDecision | null;
  approval_ids: string[];
  busy: boolean;
  set_busy: (busy: boolean) => void;
  onOpenChange: (open: boolean) => void;
  /** After the service answered per form: the page clears its selection and reloads. */
  onDone: () => void;
};

export function BatchDecideDialog(props: BatchDecideDialogProps) {
  return (
    <Dialog
      open={props.decision !== null}
      onOpenChange={(open) => {
        if (!open && props.busy) return;
        props.onOpenChange(open);
      }}
    >
      <DialogContent className="max-w-md">
        {props.decision ? <BatchDecide {...props} decision={props.decision} /> : null}
      </DialogContent>
    </Dialog>
  );
}

function BatchDecide(props: BatchDecideDialogProps & { decision: ApprovalDecision }) {
  const [comment, set_comment] = useState("");
  const reject = props.decision === "reject";

  async function submit() {
    props.set_busy(true);
    const result = await batch_decide_approvals(props.approval_ids, props.decision, comment);
    props.set_busy(false);
    if (!result.ok || !result.data) {
      notify.error(result.message);
      return;
    }
    const summary = batch_summary(result.data);
    if (summary.ok) notify.success(summary.message);
    else notify.error(summary.message);
    props.onDone();
  }

  return (
    <>
      <DialogHeader>
        <DialogTitle>{reject ? "批量驳回" : "批量通过"}</DialogTitle>
        <DialogDescription>将对已选的 {props.approval_ids.length} 张待审批单据应用同一决定；逐条返回结果。</DialogDescription>
      </DialogHeader>
      <Textarea
        rows={3}
        className="min-h-0"
        aria-label="审批意见"
        placeholder="审批意见（可选）"
        value={comment}
        onChange={(event) => set_comment(event.target.value)}
      />
      <DialogFooter>
        <Button variant="outline" disabled={props.busy} onClick={() => props.onOpenChange(false)}>
          取消
        </Button>
        <Button variant={reject ? "destructive" : "default"} disabled={props.busy} onClick={() => void submit()}>
          {props.busy ? "处理中…" : "确认提交"}
        </Button>
      </DialogFooter>
    </>
  );
}
