import { lazy, Suspense, useState } from "react";
import { InfoIcon } from "lucide-react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { use_resource } from "@/core/use_resource";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { CREDITS_CHANGED_EVENT } from "@/layout/subscription";
import { use_navigation } from "@/layout/use_navigation";
import type { BillingAccount, Credits, PaymentChannel } from "../types";
import { view_of_path, type AccountView } from "./account_logic";
import { ACCOUNT_PATH, CHANNELS_PATH, CREDITS_PATH } from "./account_api";
import { AlertDialog, use_balance_alert } from "./alert_dialog";
import { PaymentDialog, use_payment } from "./payment_dialog";
import { PricingDialog } from "./pricing_dialog";
import { RechargeView } from "./recharge_view";
import { UsageView } from "./usage_view";

const BillView = lazy(() => import("./bill_view"));

const TITLES: Record<AccountView, string> = { usage: "用量", recharge: "充值/订阅", bill: "账单" };

/** `/account/usage`, `/account/recharge` and `/account/bill`: one page, the view from the path. */
export default function AccountPage() {
  const nav = use_navigation();
  const view = view_of_path(nav.current_path);
  const account = use_resource<BillingAccount>(ACCOUNT_PATH);
  const credits = use_resource<Credits>(CREDITS_PATH);
  const channels = use_resource<PaymentChannel[]>(CHANNELS_PATH);
  const { alert, save: save_alert } = use_balance_alert();
  const [alert_open, set_alert_open] = useState(false);
  const [pricing_open, set_pricing_open] = useState(false);
  // Remounting the bill view reads its lists again (after a payment or a cancel).
  const [bill_round, set_bill_round] = useState(0);

  const { payment, open: open_payment, close: close_payment } = use_payment({
    onPaid: (kind) => {
      notify.success(kind === "subscription" ? "订阅已开通" : "充值已到账");
      account.reload();
      credits.reload();
      set_bill_round((n) => n + 1);
      window.dispatchEvent(new Event(CREDITS_CHANGED_EVENT));
    },
    onCancelled: () => set_bill_round((n) => n + 1),
  });

  const title =
    view === "recharge" ? (
      <span className="inline-flex items-center gap-1">
        {TITLES.recharge}
        <Button variant="ghost" size="icon-sm" aria-label="查看计费与赠送说明" onClick={() => set_pricing_open(true)}>
          <InfoIcon />
        </Button>
      </span>
    ) : (
      TITLES[view]
    );

  return (
    <div data-slot="account-page" className="flex min-w-0 flex-col gap-4">
      <PageHeader title={title} description="按量计费账户：余额、用量、订阅与充值订单；支付渠道不可用时充值入口置灰" className="pb-0" />
      {account.error_message ? <InlineAlert variant="error" message={account.error_message} /> : null}
      {view === "usage" ? (
        <UsageView account={account} credits={credits} alert={alert} onOpenAlert={() => set_alert_open(true)} />
      ) : view === "recharge" ? (
        <RechargeView account={account} credits={credits} channels={channels} onOrder={open_payment} />
      ) : (
        <Suspense fallback={<SkeletonList rows={4} />}>
          <BillView
            key={bill_round}
            initial_tab="orders"
            onRefundSubmitted={(kind) => {
              account.reload();
              if (kind === "subscription") credits.reload();
            }}
          />
        </Suspense>
      )}
      <PaymentDialog
        payment={payment}
        onClose={() => void close_payment()}
        onViewBill={() => {
          void close_payment();
          nav.push("/account/bill");
        }}
      />
      <AlertDialog open={alert_open} alert={alert} onClose={() => set_alert_open(false)} onSave={save_alert} />
      <PricingDialog open={pricing_open} plans={credits.data?.plans ?? []} onClose={() => set_pricing_open(false)} />
    </div>
  );
}
