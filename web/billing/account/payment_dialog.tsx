import { useCallback, useEffect, useRef, useState } from "react";
import { CircleCheckIcon } from "lucide-react";
import { format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { CHANNEL_LABELS } from "../labels";
import type { Order } from "../types";
import { start_order_poll } from "./account_logic";
import { cancel_order, query_order } from "./account_api";
import { ChannelIcon } from "./channel_buttons";
import type { OrderKind } from "./recharge_view";

export type Payment = { order: Order; kind: OrderKind; qr: string };

/**
 * The one order being paid: polled while pending, cancelled when the dialog closes,
 * the page hides or the page is left while it is still pending.
 */
export function use_payment(options: { onPaid: (kind: OrderKind) => void; onCancelled: () => void }) {
  const [payment, set_payment] = useState<Payment | null>(null);
  const current = useRef<Payment | null>(null);
  current.current = payment;
  const on_paid = useRef(options.onPaid);
  on_paid.current = options.onPaid;

  const open = useCallback((order: Order, kind: OrderKind) => {
    set_payment({ order, kind, qr: order.qr_svg_base64 ?? "" });
  }, []);

  const order_id = payment?.order.id ?? null;
  const pending = payment?.order.status === "pending";
  useEffect(() => {
    if (order_id === null || !pending) return;
    const poll = start_order_poll({
      query: async () => {
        const result = await query_order(order_id);
        return result.ok && result.data ? result.data.status : null;
      },
      on_settled: (status) => {
        const held = current.current;
        if (!held || held.order.id !== order_id) return;
        set_payment({ ...held, order: { ...held.order, status: status as Order["status"] } });
        if (status === "paid") on_paid.current(held.kind);
      },
    });
    return () => poll.stop();
  }, [order_id, pending]);

  // Hiding or leaving the page while the order still waits lets it go, fire and forget.
  useEffect(() => {
    if (order_id === null || !pending) return;
    const hide = () => void cancel_order(order_id, true);
    window.addEventListener("pagehide", hide);
    return () => window.removeEventListener("pagehide", hide);
  }, [order_id, pending]);
  useEffect(
    () => () => {
      const held = current.current;
      if (held && held.order.status === "pending") void cancel_order(held.order.id, true);
    },
    [],
  );

  const on_cancelled = useRef(options.onCancelled);
  on_cancelled.current = options.onCancelled;
  const close = useCallback(async () => {
    const held = current.current;
    current.current = null;
    set_payment(null);
    if (held && held.order.status === "pending") {
      const result = await cancel_order(held.order.id);
      if (!result.ok) notify.error(result.message);
      on_cancelled.current();
    }
  }, []);

  return { payment, open, close };
}

export function PaymentDialog(props: { payment: Payment | null; onClose: () => void; onViewBill: () => void }) {
  const payment = props.payment;
  const status = payment?.order.status;
  const paid = status === "paid";
  return (
    <Dialog
      open={payment !== null}
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
    >
      <DialogContent className="sm:max-w-sm">
        <DialogHeader>
          <DialogTitle>{paid ? "支付成功" : "扫码支付"}</DialogTitle>
          <DialogDescription>使用支付应用扫码完成付款</DialogDescription>
        </DialogHeader>
        {payment === null ? null : status === "pending" ? (
          <div data-slot="payment-pending" className="flex flex-col items-center gap-3">
            <div className="flex items-center gap-2 text-sm font-medium text-fg">
              <ChannelIcon channel={payment.order.channel} />
              {CHANNEL_LABELS[payment.order.channel] ?? payment.order.channel}
              <span className="text-fg-muted">扫一扫付款</span>
            </div>
            <div className="font-mono text-3xl font-semibold tabular-nums text-fg">{format_money(payment.order.amount)}</div>
            <div className="rounded-md bg-white p-2">
              <img src={`data:image/svg+xml;base64,${payment.qr}`} alt="付款二维码" width={224} height={224} className="block size-56" />
            </div>
            <p className="text-sm text-fg-secondary">
              二维码有效期 15 分钟
              <span className="text-fg-muted"> · 请尽快完成付款</span>
            </p>
          </div>
        ) : paid ? (
          <>
            <div data-slot="payment-paid" className="flex flex-col items-center gap-2 py-4">
              <CircleCheckIcon className="size-12 text-success" aria-hidden />
              <div className="text-lg font-semibold text-fg">支付成功</div>
            </div>
            <DialogFooter>
              <Button onClick={props.onViewBill}>查看账单</Button>
            </DialogFooter>
          </>
        ) : (
          <>
            <div data-slot="payment-closed" className="flex flex-col items-center gap-2 py-4">
              <p className="text-base font-medium text-fg">订单已取消，请重新下单</p>
              <div className="font-mono text-xl tabular-nums text-fg-secondary">{format_money(payment.order.amount)}</div>
            </div>
            <DialogFooter>
              <Button variant="outline" onClick={props.onClose}>
                关闭
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
