import { useEffect, useId, useState } from "react";
import { api_send } from "@/core/api";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import {
  BILLING_ITEMS,
  BILLING_ITEM_LABELS,
  check_price_draft,
  empty_price_draft,
  is_token_item,
  type BillingItem,
  type PriceDraft,
  type PriceFields,
} from "./pricing_logic";

type FieldSpec = { name: keyof PriceFields; label: string; placeholder: string };

const TOKEN_FIELDS: FieldSpec[] = [
  { name: "input_price", label: "输入单价", placeholder: "元 / 百万 Token" },
  { name: "output_price", label: "输出单价", placeholder: "元 / 百万 Token" },
  { name: "cached_input_price", label: "缓存命中单价", placeholder: "选填" },
];
const TOKEN_COST_FIELDS: FieldSpec[] = [
  { name: "cost_input_price", label: "成本输入单价", placeholder: "成本输入" },
  { name: "cost_output_price", label: "成本输出单价", placeholder: "成本输出" },
  { name: "cost_cached_input_price", label: "成本缓存命中单价", placeholder: "成本缓存命中" },
];

function unit_fields(item: BillingItem): { sell: FieldSpec; cost: FieldSpec } {
  const unit = item === "image" ? "张" : "秒";
  return {
    sell: { name: "unit_price", label: `单价（元 / ${unit}）`, placeholder: "必须大于 0" },
    cost: { name: "cost_unit_price", label: `成本（元 / ${unit}）`, placeholder: `成本（元 / ${unit}）` },
  };
}

export function PriceDialog(props: { open: boolean; onClose: () => void; onSaved: () => void }) {
  const [draft, set_draft] = useState<PriceDraft>(empty_price_draft);
  const [saving, set_saving] = useState(false);
  const id = useId();
  // Always starts empty: a change is a new version for the same model and item.
  useEffect(() => {
    if (props.open) set_draft(empty_price_draft());
  }, [props.open]);

  const token = is_token_item(draft.billing_item);
  const units = unit_fields(draft.billing_item);
  const sell_fields = token ? TOKEN_FIELDS : [units.sell];
  const cost_fields = token ? TOKEN_COST_FIELDS : [units.cost];

  const save = async () => {
    const check = check_price_draft(draft);
    if (!check.ok) {
      notify.error(check.error);
      return;
    }
    set_saving(true);
    const result = await api_send("/pricing/prices", { method: "POST", body: check.body });
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message || "定价保存失败");
      return;
    }
    notify.success("定价版本已新增");
    props.onClose();
    props.onSaved();
  };

  const field = (spec: FieldSpec) => (
    <div key={spec.name} className="flex flex-col gap-1.5">
      <label htmlFor={`${id}-${spec.name}`} className="text-sm font-medium text-fg">
        {spec.label}
      </label>
      <Input
        id={`${id}-${spec.name}`}
        inputMode="decimal"
        placeholder={spec.placeholder}
        value={draft[spec.name]}
        onChange={(e) => set_draft((d) => ({ ...d, [spec.name]: e.target.value }))}
      />
    </div>
  );

  return (
    <Dialog open={props.open} onOpenChange={(open) => (open ? undefined : props.onClose())}>
      <DialogContent className="max-w-xl" data-slot="price-dialog">
        <DialogHeader>
          <DialogTitle>新增或修改定价</DialogTitle>
          <DialogDescription>
            同一模型 + 计费项只保留一条记录；保存后覆盖当前价格并版本 +1，历史用量金额已在用量记录固化
          </DialogDescription>
        </DialogHeader>
        <div className="grid grid-cols-2 gap-3">
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${id}-model`} className="text-sm font-medium text-fg">
              模型编码
            </label>
            <Input
              id={`${id}-model`}
              className="font-mono"
              placeholder="如 deepseek-flash 或 default"
              value={draft.model_code}
              onChange={(e) => set_draft((d) => ({ ...d, model_code: e.target.value }))}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <span id={`${id}-item`} className="text-sm font-medium text-fg">
              计费项
            </span>
            <Select
              value={draft.billing_item}
              onValueChange={(value) => set_draft((d) => ({ ...d, billing_item: value as BillingItem }))}
            >
              <SelectTrigger className="w-full" aria-labelledby={`${id}-item`}>
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {BILLING_ITEMS.map((item) => (
                  <SelectItem key={item} value={item}>
                    {BILLING_ITEM_LABELS[item]}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
        </div>
        <div className="grid grid-cols-3 gap-3">{sell_fields.map(field)}</div>
        <fieldset className="flex flex-col gap-2 rounded-md border border-line p-3">
          <legend className="px-1 text-sm text-fg-secondary">成本价（只用于财务成本，不参与扣费）</legend>
          <div className="grid grid-cols-3 gap-3">{cost_fields.map(field)}</div>
        </fieldset>
        <DialogFooter>
          <Button variant="outline" onClick={props.onClose}>
            取消
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            保存
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
