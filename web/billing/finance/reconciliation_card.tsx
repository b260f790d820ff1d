import { useEffect, useRef, useState } from "react";
import { format_datetime, format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { use_resource } from "@/core/use_resource";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { InlineAlert } from "@/core/views/inline_alert";
import type { Reconciliation } from "../types";
import { resume_billing, run_reconciliation } from "./finance_api";
import { signed_money } from "./finance_logic";

/** The run's result is read once, this long after submitting it. */
export const RECHECK_AFTER_MS = 3000;

export function ReconciliationCard({ may_approve }: { may_approve: boolean }) {
  const rec = use_resource<Reconciliation>("/finance/reconciliation");
  const [running, set_running] = useState(false);
  const [resuming, set_resuming] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const data = rec.data;

  const run = async () => {
    set_running(true);
    const result = await run_reconciliation();
    set_running(false);
    if (!result.ok) {
      notify.error(result.message || "提交对账失败");
      return;
    }
    notify.success("对账任务已提交，完成后查看结果");
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(rec.reload, RECHECK_AFTER_MS);
  };

  const resume = async () => {
    set_resuming(true);
    const result = await resume_billing();
    set_resuming(false);
    if (!result.ok) {
      notify.error(result.message || "恢复计费失败");
      return;
    }
    notify.success("计费已恢复");
    rec.reload();
  };

  return (
    <Card data-slot="reconciliation-card">
      <CardHeader className="flex flex-row flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <CardTitle>
            <h2>计费对账</h2>
          </CardTitle>
          <CardDescription>每日 03:00（北京时间）自动对账；差异即暂停新的计费调用，核对后人工恢复</CardDescription>
        </div>
        {may_approve ? (
          <div className="flex gap-2">
            <Button variant="outline" size="sm" disabled={running} onClick={() => void run()}>
              {running ? "提交中…" : "立即对账"}
            </Button>
            {data?.halted ? (
              <Button size="sm" disabled={resuming} onClick={() => void resume()}>
                {resuming ? "恢复中…" : "恢复计费"}
              </Button>
            ) : null}
          </div>
        ) : null}
      </CardHeader>
      <CardContent className="flex flex-col gap-3 text-sm">
        {rec.error_message ? <InlineAlert variant="error" message={rec.error_message} /> : null}
        {data ? (
          <>
            {data.halted ? <InlineAlert variant="error" message={data.halted_reason || "计费已暂停"} /> : null}
            <div data-slot="reconciliation-last" className="text-fg-secondary">
              最近对账：{data.checked_at ? format_datetime(data.checked_at) : "尚未执行"}
              {data.checked_at ? ` · 核对账户 ${data.checked_accounts} 个 · 耗时 ${data.duration_ms} ms` : ""}
            </div>
            {data.differences.length > 0 ? (
              <Table className="whitespace-nowrap" data-slot="reconciliation-differences">
                <TableHeader>
                  <TableRow>
                    <TableHead>类型</TableHead>
                    <TableHead>范围</TableHead>
                    <TableHead className="text-right">账面值（元）</TableHead>
                    <TableHead className="text-right">实际值（元）</TableHead>
                    <TableHead className="text-right">差异（元）</TableHead>
                    <TableHead>说明</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {data.differences.map((d, i) => (
                    <TableRow key={`${d.kind}-${d.scope}-${i}`}>
                      <TableCell>{d.kind}</TableCell>
                      <TableCell>{d.scope}</TableCell>
                      <TableCell className="text-right tabular-nums">{format_money(d.expected_amount)}</TableCell>
                      <TableCell className="text-right tabular-nums">{format_money(d.actual_amount)}</TableCell>
                      <TableCell className="text-right tabular-nums">{signed_money(d.diff_amount)}</TableCell>
                      <TableCell className="whitespace-normal">{d.detail}</TableCell>
                    </TableRow>
                  ))}
                </TableBody>
              </Table>
            ) : data.checked_at ? (
              <div className="text-success">最近一次对账无差异</div>
            ) : null}
          </>
        ) : null}
      </CardContent>
    </Card>
  );
}
