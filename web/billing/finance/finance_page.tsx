import { useState } from "react";
import { useLocation } from "react-router";
import { use_resource } from "@/core/use_resource";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { InlineAlert } from "@/core/views/inline_alert";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import type { FinanceOverview } from "../types";
import { ExpenseView } from "./expense_view";
import { DEFAULT_WINDOW, VIEW_TITLES, WINDOW_OPTIONS, view_of_path } from "./finance_logic";
import { IncomeView } from "./income_view";
import { ReconciliationCard } from "./reconciliation_card";
import { RefundView } from "./refund_view";

/** Income, expense and refund review for finance staff: read and review only. */
export default function FinancePage() {
  const view = view_of_path(useLocation().pathname);
  const [days, set_days] = useState<number>(DEFAULT_WINDOW);
  const may_approve = use_permissions().has("finance:approve");
  const overview = use_resource<FinanceOverview>(`/finance/overview?range_days=${days}`);

  return (
    <div className="flex min-w-0 flex-col gap-4" data-slot="finance-page" data-view={view}>
      <PageHeader
        className="pb-0"
        title={VIEW_TITLES[view]}
        description="全平台收入 / 支出与退款审核；只读与审核，不提供改余额入口"
        actions={
          <Select value={String(days)} onValueChange={(v) => set_days(Number(v))}>
            <SelectTrigger aria-label="统计窗口" className="w-[120px]">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {WINDOW_OPTIONS.map((o) => (
                <SelectItem key={o.value} value={o.value}>
                  {o.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        }
      />
      {overview.error_message ? <InlineAlert variant="error" message={overview.error_message} /> : null}
      <ReconciliationCard may_approve={may_approve} />
      {view === "income" ? <IncomeView days={days} overview={overview} /> : null}
      {view === "expense" ? <ExpenseView days={days} overview={overview} /> : null}
      {view === "refund" ? <RefundView days={days} may_approve={may_approve} onMoneyChanged={overview.reload} /> : null}
    </div>
  );
}
