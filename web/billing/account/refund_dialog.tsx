import { useState } from "react";
import { format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { Textarea } from "@/core/ui/textarea";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import type { BillingAccount, Credits } from "../types";
import { apply_for_refund, type RefundKind } from "./bill_api";
import { refund_block, refund_reason, subscription_amount_label } from "./refund_rules";

export const REFUND_SUBMITTED_TEXT = "退款申请已提交，等待财务审核";

const RECHARGE_NOTES = [
  "未消耗且未开具发票的充值余额，支持全额退款（人民币最小退款金额 0.01 元，美元最小退款金额 1 美元）",
  "已消耗金额不支持退款",
  "微信、支付宝超过 12 个月的订单不支持退款；Paypal 超过 180 天的订单不支持在线申请退款",
  "计费可能存在延迟，可退款金额为预估金额，实际退款金额以到账金额为准",
  "如退款申请通过，一般会在 5 个工作日内原路退回",
  "一个账号仅可存在一笔处理中的退款申请",
];

const SUBSCRIPTION_NOTES = ["订阅周卡/月卡24小时内未使用可申请全额退款", "如退款申请通过，一般会在 5 个工作日内原路退回"];

export type RefundDialogProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  account: BillingAccount | null;
  credits: Credits | null;
  /** Whether a refund is open, judged on the first page of refund requests read without a range; null while unknown. */
  in_progress: boolean | null;
  /** After an accepted application: what must be read again. */
  onSubmitted: (kind: RefundKind) => void;
};

export function RefundDialog({ open, onOpenChange, account, credits, in_progress, onSubmitted }: RefundDialogProps) {
  const [tab, set_tab] = useState<RefundKind>("recharge");
  const [reason, set_reason] = useState("");
  const [submitting, set_submitting] = useState(false);

  const submit = async (kind: RefundKind) => {
    set_submitting(true);
    // A fresh key per press: a retry of the same press is the same application.
    const result = await apply_for_refund(kind, refund_reason(kind, reason), crypto.randomUUID());
    set_submitting(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(REFUND_SUBMITTED_TEXT);
    set_reason("");
    onOpenChange(false);
    onSubmitted(kind);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-xl">
        <DialogHeader>
          <DialogTitle>退款管理</DialogTitle>
          <DialogDescription className="sr-only">申请充值余额或订阅的退款，通过后原路退回</DialogDescription>
        </DialogHeader>
        <Tabs value={tab} onValueChange={(v) => set_tab(v as RefundKind)}>
          <TabsList aria-label="退款类型">
            <TabsTrigger value="recharge">申请充值退款</TabsTrigger>
            <TabsTrigger value="subscription">申请订阅退款</TabsTrigger>
          </TabsList>
          <TabsContent value="recharge">
            <RefundForm
              kind="recharge"
              notes={RECHARGE_NOTES}
              amount_label="当前可退款金额"
              amount={account?.refundable_amount ?? null}
              in_progress={in_progress}
              reason={reason}
              on_reason={set_reason}
              submitting={submitting}
              on_submit={() => void submit("recharge")}
            />
          </TabsContent>
          <TabsContent value="subscription">
            <RefundForm
              kind="subscription"
              notes={SUBSCRIPTION_NOTES}
              amount_label={subscription_amount_label(credits)}
              amount={credits?.subscription?.refundable_amount ?? null}
              in_progress={in_progress}
              reason={reason}
              on_reason={set_reason}
              submitting={submitting}
              on_submit={() => void submit("subscription")}
            />
          </TabsContent>
        </Tabs>
      </DialogContent>
    </Dialog>
  );
}

function RefundForm(props: {
  kind: RefundKind;
  notes: readonly string[];
  amount_label: string;
  amount: string | null;
  in_progress: boolean | null;
  reason: string;
  on_reason: (text: string) => void;
  submitting: boolean;
  on_submit: () => void;
}) {
  const block = refund_block(props.kind, props.amount, props.in_progress === true);
  // Until the open refunds are known the button waits, without a reason to show.
  const disabled = block !== null || props.in_progress === null || props.submitting;
  const reason_id = `refund-reason-${props.kind}`;
  const button = (
    <Button disabled={disabled} onClick={props.on_submit}>
      {props.submitting ? "提交中…" : "提交"}
    </Button>
  );
  return (
    <div className="flex flex-col gap-4">
      <section className="rounded-md border border-line bg-muted/50 p-3 text-sm">
        <h3 className="mb-1.5 font-medium text-fg">提示</h3>
        <ol className="list-decimal space-y-1 pl-5 text-fg-muted">
          {props.notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ol>
      </section>
      <div className="flex items-baseline justify-between gap-3">
        <span className="text-sm text-fg-muted">{props.amount_label}</span>
        <span className="font-mono text-xl font-semibold tabular-nums" data-testid={`refundable-${props.kind}`}>
          {format_money(props.amount)}
        </span>
      </div>
      <div className="flex flex-col gap-1.5">
        <label htmlFor={reason_id} className="text-sm font-medium">
          退款理由（选填）
        </label>
        <Textarea
          id={reason_id}
          placeholder="请输入退款理由"
          maxLength={200}
          value={props.reason}
          onChange={(event) => props.on_reason(event.target.value)}
        />
      </div>
      <div className="flex justify-end">
        {block !== null ? (
          <Tooltip>
            <TooltipTrigger asChild>
              {/* A disabled button takes no pointer or focus: the wrapper carries the tip. */}
              <span tabIndex={0} className="inline-flex rounded-md">
                {button}
              </span>
            </TooltipTrigger>
            <TooltipContent>{block}</TooltipContent>
          </Tooltip>
        ) : (
          button
        )}
      </div>
    </div>
  );
}
