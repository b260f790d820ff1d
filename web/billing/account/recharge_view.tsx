import { useRef, useState } from "react";
import { format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import type { Resource } from "@/core/use_resource";
import { InlineAlert } from "@/core/views/inline_alert";
import { cn } from "@/core/cn";
import type { ApiResult } from "@/core/api";
import { CYCLE_LABELS } from "../labels";
import type { BillingAccount, Channel, Credits, Cycle, Order, PaymentChannel, SubscriptionPlan } from "../types";
import {
  accepts_amount_key,
  AMOUNT_TOO_SMALL,
  digits_only,
  MAX_RECHARGE,
  MIN_RECHARGE,
  RECHARGE_PRESETS,
  valid_recharge_amount,
} from "./account_logic";
import { create_recharge_order, create_subscription_order } from "./account_api";
import { ChannelButtons, channel_state } from "./channel_buttons";

export type OrderKind = "recharge" | "subscription";
export const ORDER_EXISTS = "该订单已存在，请稍后在「账单」中查看状态";

/** What to do with an order call's answer: open the payment dialog, or say what went wrong. */
export function order_outcome(result: ApiResult<Order>): { order: Order } | { error: string } {
  if (!result.ok || !result.data) return { error: result.message };
  if (!result.data.qr_svg_base64) return { error: ORDER_EXISTS };
  return { order: result.data };
}

export function unavailable_reason(channels: readonly PaymentChannel[] | null): string | null {
  if (channels === null) return null;
  if (channels.some((c) => c.available)) return null;
  const first = channels.find((c) => !c.available);
  return first?.reason || "支付渠道未配置完整";
}

const CYCLES: readonly Cycle[] = ["week", "month"];

export function RechargeView(props: {
  account: Resource<BillingAccount>;
  credits: Resource<Credits>;
  channels: Resource<PaymentChannel[]>;
  onOrder: (order: Order, kind: OrderKind) => void;
}) {
  const channels = props.channels.data;
  const [preset, set_preset] = useState<number | "custom">(RECHARGE_PRESETS[0]);
  const [custom, set_custom] = useState("");
  const [channel, set_channel] = useState<Channel | null>(null);
  const [busy, set_busy] = useState(false);
  // A second press before the first answer must not place a second order.
  const busy_ref = useRef(false);
  const [plan, set_plan] = useState<SubscriptionPlan | null>(null);

  // The first available channel is chosen until the user picks one.
  const chosen: Channel | null =
    channel ?? (channel_state(channels, "alipay").available ? "alipay" : channel_state(channels, "wechat_pay").available ? "wechat_pay" : null);
  const chosen_available = chosen !== null && channel_state(channels, chosen).available;
  const amount_text = preset === "custom" ? custom : String(preset);
  const valid = valid_recharge_amount(amount_text);
  const banner = unavailable_reason(channels);

  const recharge = async () => {
    if (busy_ref.current) return;
    if (valid === null) {
      notify.error(AMOUNT_TOO_SMALL);
      return;
    }
    if (!chosen_available || chosen === null) {
      notify.error("请选择支付方式");
      return;
    }
    busy_ref.current = true;
    set_busy(true);
    try {
      const outcome = order_outcome(await create_recharge_order(String(valid), chosen));
      if ("error" in outcome) notify.error(outcome.error);
      else props.onOrder(outcome.order, "recharge");
    } finally {
      busy_ref.current = false;
      set_busy(false);
    }
  };

  return (
    <div data-slot="recharge-view" className="flex flex-col gap-4">
      {banner !== null ? <InlineAlert variant="info" message={`在线充值暂不可用：${banner}。`} /> : null}
      <Card>
        <CardHeader>
          <CardTitle>订阅</CardTitle>
          <CardDescription>周卡 / 月卡购买后即可获得对应余额</CardDescription>
        </CardHeader>
        <CardContent>
          {props.credits.is_loading ? (
            <p className="text-sm text-fg-muted">订阅加载中…</p>
          ) : (
            <div className="grid gap-4 md:grid-cols-2">
              {CYCLES.map((cycle) => {
                const p = props.credits.data?.plans.find((x) => x.cycle === cycle) ?? null;
                return (
                  <div key={cycle} data-slot="plan-tile" className="flex flex-col gap-2 rounded-lg border border-line p-4">
                    <div className="flex items-center justify-between gap-2">
                      <span className="font-medium text-fg">{p?.name || CYCLE_LABELS[cycle]}</span>
                      <Badge variant="info">{CYCLE_LABELS[cycle]}</Badge>
                    </div>
                    <div className="font-mono text-2xl font-semibold tabular-nums text-fg">{format_money(p?.price_amount)}</div>
                    <div className="text-sm text-fg-muted">
                      {p ? `${CYCLE_LABELS[cycle]}到账 ${format_money(p.grant_amount)} 余额` : "暂无在售订阅"}
                    </div>
                    <Button className="self-start" disabled={p === null} onClick={() => set_plan(p)} aria-label={`订阅${p?.name || CYCLE_LABELS[cycle]}`}>
                      订阅
                    </Button>
                  </div>
                );
              })}
            </div>
          )}
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>充值</CardTitle>
          <CardDescription>新用户首充立即送 ¥1.00</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-4">
          <div className="flex flex-col gap-2">
            <div id="recharge-amount-label" className="text-sm font-medium text-fg">
              充值金额（元）
            </div>
            <div role="group" aria-labelledby="recharge-amount-label" className="flex flex-wrap gap-2">
              {RECHARGE_PRESETS.map((value) => (
                <Button key={value} variant={preset === value ? "default" : "outline"} aria-pressed={preset === value} onClick={() => set_preset(value)}>
                  ¥{value}
                </Button>
              ))}
              <Button variant={preset === "custom" ? "default" : "outline"} aria-pressed={preset === "custom"} onClick={() => set_preset("custom")}>
                自定义
              </Button>
            </div>
            {preset === "custom" ? (
              <div className="flex h-9 w-56 items-center rounded-sm border border-line bg-transparent px-3 focus-within:ring-2 focus-within:ring-brand/60">
                <span className="mr-1 text-fg-muted" aria-hidden>
                  ¥
                </span>
                <input
                  aria-label="自定义充值金额"
                  inputMode="numeric"
                  placeholder={`最低 ${MIN_RECHARGE} 元`}
                  value={custom}
                  autoFocus
                  onKeyDown={(e) => {
                    if (!accepts_amount_key(e)) e.preventDefault();
                  }}
                  onChange={(e) => set_custom(digits_only(e.target.value))}
                  className="h-full min-w-0 flex-1 bg-transparent text-sm text-fg outline-none placeholder:text-fg-muted"
                />
              </div>
            ) : null}
            {valid !== null ? <p className="text-sm text-fg-secondary">当前金额预计到账 {format_money(String(valid))} 余额</p> : null}
            <p className="text-xs text-fg-muted">
              最低 {MIN_RECHARGE} 元，仅支持整数金额，单笔上限 {MAX_RECHARGE} 元；新用户首充另赠 ¥1.00。
            </p>
          </div>
          <div className="flex flex-col gap-2">
            <div className="text-sm font-medium text-fg">支付方式</div>
            <ChannelButtons channels={channels} value={chosen} onChange={set_channel} />
          </div>
          <div className="flex flex-wrap items-center gap-4">
            <Button disabled={!chosen_available || busy} onClick={() => void recharge()}>
              {busy ? "下单中…" : "立即充值"}
            </Button>
            <span className="text-sm text-fg-secondary">当前可用余额 {format_money(props.account.data?.available_amount)}</span>
          </div>
        </CardContent>
      </Card>
      <MethodDialog plan={plan} channels={channels} onClose={() => set_plan(null)} onOrder={props.onOrder} />
    </div>
  );
}

function MethodDialog(props: {
  plan: SubscriptionPlan | null;
  channels: readonly PaymentChannel[] | null;
  onClose: () => void;
  onOrder: (order: Order, kind: OrderKind) => void;
}) {
  const [channel, set_channel] = useState<Channel | null>(null);
  const [busy, set_busy] = useState(false);
  const busy_ref = useRef(false);
  const available = channel !== null && channel_state(props.channels, channel).available;
  const plan = props.plan;

  const confirm = async () => {
    if (!plan || busy_ref.current) return;
    if (!available || channel === null) {
      notify.error("请选择支付方式");
      return;
    }
    busy_ref.current = true;
    set_busy(true);
    try {
      const outcome = order_outcome(await create_subscription_order(plan.code, channel));
      if ("error" in outcome) {
        notify.error(outcome.error);
      } else {
        props.onClose();
        props.onOrder(outcome.order, "subscription");
      }
    } finally {
      busy_ref.current = false;
      set_busy(false);
    }
  };

  return (
    <Dialog
      open={plan !== null}
      onOpenChange={(open) => {
        if (!open) {
          set_channel(null);
          props.onClose();
        }
      }}
    >
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>选择支付方式</DialogTitle>
          <DialogDescription>
            {plan ? `${plan.name} ${format_money(plan.price_amount)} · 到账 ${format_money(plan.grant_amount)} 余额` : ""}
          </DialogDescription>
        </DialogHeader>
        <ChannelButtons channels={props.channels} value={channel} onChange={set_channel} />
        <DialogFooter>
          <Button variant="outline" onClick={props.onClose}>
            取消
          </Button>
          <Button disabled={!available || busy} onClick={() => void confirm()} className={cn(busy && "cursor-wait")}>
            {busy ? "下单中…" : "确认支付"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
