import { useState } from "react";
import { PlusIcon } from "lucide-react";
import { PageHeader } from "@/layout/page_header";
import { use_resource } from "@/core/use_resource";
import { format_datetime, format_money } from "@/core/format";
import { use_permissions } from "@/session/permissions";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { billing_item_label, cycle_label, is_token_item, type Plan, type PriceVersion } from "./pricing_logic";
import { PriceDialog } from "./price_dialog";
import { PlanDialog } from "./plan_dialog";

function price_text(row: PriceVersion, selling: boolean): string {
  const pick = (sell: string, cost: string) => format_money(selling ? sell : cost);
  if (is_token_item(row.billing_item)) {
    return `输入 ${pick(row.input_price, row.cost_input_price)} · 输出 ${pick(row.output_price, row.cost_output_price)} / 百万 Token`;
  }
  const unit = pick(row.unit_price, row.cost_unit_price);
  if (row.billing_item === "image") return `${unit} / 张`;
  if (row.billing_item === "video") return `${unit} / 秒`;
  return unit;
}

export default function PricingPage() {
  const { has } = use_permissions();
  const can_write = has("billing:write");
  const prices = use_resource<PriceVersion[]>("/pricing/prices");
  const plans = use_resource<Plan[]>("/pricing/plans");
  const [price_open, set_price_open] = useState(false);
  // undefined: closed; null: a new plan; a plan: editing that row.
  const [plan_target, set_plan_target] = useState<Plan | null | undefined>(undefined);

  const add_price = (
    <Button disabled={!can_write} onClick={() => set_price_open(true)}>
      <PlusIcon />
      新增定价
    </Button>
  );

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        title="计费定价"
        description="同一模型 + 计费项只保留一条记录，修改即版本 +1；销售价用于扣费，成本价只用于财务成本"
        actions={add_price}
      />
      {prices.error_message ? <InlineAlert variant="error" message={prices.error_message} /> : null}
      <Card data-slot="price-card">
        <CardHeader>
          <CardTitle>定价</CardTitle>
          <CardDescription>
            文本类按「元 / 百万 Token」，图片按「元 / 张」、视频按「元 / 秒」；修改后覆盖当前记录并版本 +1
          </CardDescription>
        </CardHeader>
        <CardContent>
          {prices.is_loading ? (
            <SkeletonList rows={5} />
          ) : prices.error_message ? null : (prices.data ?? []).length === 0 ? (
            <EmptyState
              title="暂无定价"
              description="未录入定价时，开启计费会导致会话首次提问被拒绝（fail-closed）"
              action={
                <Button variant="outline" disabled={!can_write} onClick={() => set_price_open(true)}>
                  新增第一版定价
                </Button>
              }
            />
          ) : (
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>模型</TableHead>
                  <TableHead>计费项</TableHead>
                  <TableHead>版本</TableHead>
                  <TableHead>销售单价</TableHead>
                  <TableHead>成本单价</TableHead>
                  <TableHead>生效时间</TableHead>
                  <TableHead>状态</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {(prices.data ?? []).map((row) => (
                  <TableRow key={row.id} data-price={`${row.model_code}:${row.billing_item}`}>
                    <TableCell className="font-mono text-xs">{row.model_code}</TableCell>
                    <TableCell>{billing_item_label(row.billing_item)}</TableCell>
                    <TableCell className="tabular-nums">v{row.version}</TableCell>
                    <TableCell className="tabular-nums">{price_text(row, true)}</TableCell>
                    <TableCell className="tabular-nums text-fg-secondary">{price_text(row, false)}</TableCell>
                    <TableCell className="tabular-nums">{format_datetime(row.effective_from)}</TableCell>
                    <TableCell>
                      {row.status === "active" ? (
                        <Badge variant="success">生效</Badge>
                      ) : (
                        <Badge variant="secondary">归档</Badge>
                      )}
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>

      {plans.error_message ? <InlineAlert variant="error" message={plans.error_message} /> : null}
      <Card data-slot="plan-card">
        <CardHeader>
          <div className="flex flex-wrap items-start justify-between gap-2">
            <div className="flex flex-col gap-1">
              <CardTitle>订阅套餐</CardTitle>
              <CardDescription>套餐发放余额由后端按价格换算，不额外加赠</CardDescription>
            </div>
            <Button variant="outline" size="sm" disabled={!can_write} onClick={() => set_plan_target(null)}>
              <PlusIcon />
              新增套餐
            </Button>
          </div>
        </CardHeader>
        <CardContent>
          {plans.is_loading ? (
            <SkeletonList rows={3} />
          ) : plans.error_message ? null : (plans.data ?? []).length === 0 ? (
            <EmptyState title="暂无订阅套餐" description="未配置套餐时，账户页订阅卡显示暂无在售订阅" />
          ) : (
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>编码</TableHead>
                  <TableHead>名称</TableHead>
                  <TableHead>周期</TableHead>
                  <TableHead>价格</TableHead>
                  <TableHead>发放余额（元）</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {(plans.data ?? []).map((plan) => (
                  <TableRow key={plan.id} data-plan={plan.code}>
                    <TableCell className="font-mono text-xs">{plan.code}</TableCell>
                    <TableCell>{plan.name}</TableCell>
                    <TableCell>{cycle_label(plan.cycle)}</TableCell>
                    <TableCell className="tabular-nums">{format_money(plan.price_amount)}</TableCell>
                    <TableCell className="tabular-nums">{format_money(plan.grant_amount)}</TableCell>
                    <TableCell>
                      {plan.active ? <Badge variant="success">在售</Badge> : <Badge variant="secondary">下架</Badge>}
                    </TableCell>
                    <TableCell>
                      <Button
                        variant="ghost"
                        size="sm"
                        disabled={!can_write}
                        aria-label={`编辑套餐 ${plan.name}`}
                        onClick={() => set_plan_target(plan)}
                      >
                        编辑
                      </Button>
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>

      <PriceDialog open={price_open} onClose={() => set_price_open(false)} onSaved={prices.reload} />
      <PlanDialog target={plan_target} onClose={() => set_plan_target(undefined)} onSaved={plans.reload} />
    </div>
  );
}
