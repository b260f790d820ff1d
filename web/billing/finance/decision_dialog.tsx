import { useEffect, useId, useState } from "react";
import { format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Textarea } from "@/core/ui/textarea";
import type { RefundApplication } from "../types";
import { decide_approval } from "./finance_api";
import { decision_request, type Decision } from "./finance_logic";

const TEXT = {
  approve: {
    title: "通过退款申请",
    description: "通过后重新校验可退上限并调用渠道退款；失败保持待审核并转人工",
    label: "审核意见（可选）",
    placeholder: "例如：核对无误",
    confirm: "确认通过",
    done: "退款申请已通过",
  },
  reject: {
    title: "驳回退款申请",
    description: "驳回必须填写理由，用户可在「退款管理」查看结果",
    label: "驳回理由（必填）",
    placeholder: "例如：订单已部分消费，不满足退款条件",
    confirm: "确认驳回",
    done: "退款申请已驳回",
  },
} as const;

export function DecisionDialog(props: {
  target: { row: RefundApplication; decision: Decision } | null;
  onClose: () => void;
  onDecided: () => void;
}) {
  const [comment, set_comment] = useState("");
  const [sending, set_sending] = useState(false);
  const id = useId();
  const target = props.target;
  // Every opening starts with an empty comment.
  useEffect(() => {
    if (target) set_comment("");
  }, [target]);
  const text = TEXT[target?.decision ?? "approve"];

  const confirm = async () => {
    if (!target) return;
    const check = decision_request(target.decision, target.row.approval_id, comment);
    if (!check.ok) {
      notify.error(check.error);
      return;
    }
    set_sending(true);
    const result = await decide_approval(target.row.approval_id as string, check.body);
    set_sending(false);
    if (!result.ok) {
      notify.error(result.message || "审核提交失败");
      return;
    }
    notify.success(text.done);
    props.onDecided();
  };

  return (
    <Dialog open={target !== null} onOpenChange={(open) => (open ? undefined : props.onClose())}>
      <DialogContent className="max-w-lg" data-slot="decision-dialog">
        <DialogHeader>
          <DialogTitle>{text.title}</DialogTitle>
          <DialogDescription>{text.description}</DialogDescription>
        </DialogHeader>
        {target ? (
          <dl className="grid grid-cols-[auto_1fr] gap-x-2 gap-y-1 text-sm">
            <dt className="text-fg-muted">申请人：</dt>
            <dd className="tabular-nums">{target.row.user_phone_masked}</dd>
            <dt className="text-fg-muted">关联订单：</dt>
            <dd className="font-mono text-xs leading-5">{target.row.order_no}</dd>
            <dt className="text-fg-muted">申请金额：</dt>
            <dd className="tabular-nums">{format_money(target.row.amount)}</dd>
            <dt className="text-fg-muted">退款原因：</dt>
            <dd className="break-words">{target.row.reason}</dd>
          </dl>
        ) : null}
        <div className="flex flex-col gap-1.5">
          <label htmlFor={`${id}-comment`} className="text-sm font-medium text-fg">
            {text.label}
          </label>
          <Textarea
            id={`${id}-comment`}
            placeholder={text.placeholder}
            value={comment}
            onChange={(e) => set_comment(e.target.value)}
          />
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={props.onClose}>
            取消
          </Button>
          <Button
            variant={target?.decision === "reject" ? "destructive" : "default"}
            disabled={sending}
            onClick={() => void confirm()}
          >
            {text.confirm}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
