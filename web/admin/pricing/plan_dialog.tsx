import { useEffect, useId, useState } from "react";
import { api_send } from "@/core/api";
import { format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Switch } from "@/core/ui/switch";
import {
  CYCLE_LABELS,
  check_plan_draft,
  empty_plan_draft,
  plan_draft_of,
  valid_plan_price,
  type Plan,
  type PlanCycle,
  type PlanDraft,
} from "./pricing_logic";

/** `target`: undefined closed, null a new plan, a plan to edit (prefilled from its row). */
export function PlanDialog(props: { target: Plan | null | undefined; onClose: () => void; onSaved: () => void }) {
  const open = props.target !== undefined;
  const [draft, set_draft] = useState<PlanDraft>(empty_plan_draft);
  const [saving, set_saving] = useState(false);
  const id = useId();
  useEffect(() => {
    if (props.target !== undefined) set_draft(props.target === null ? empty_plan_draft() : plan_draft_of(props.target));
  }, [props.target]);

  const price = valid_plan_price(draft.price_amount);

  const save = async () => {
    const check = check_plan_draft(draft);
    if (!check.ok) {
      notify.error(check.error);
      return;
    }
    set_saving(true);
    const result = await api_send("/pricing/plans", { method: "POST", body: check.body });
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message || "套餐保存失败");
      return;
    }
    notify.success("套餐已保存");
    props.onClose();
    props.onSaved();
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : props.onClose())}>
      <DialogContent className="max-w-lg" data-slot="plan-dialog">
        <DialogHeader>
          <DialogTitle>订阅套餐</DialogTitle>
          <DialogDescription>按编码覆盖；发放余额由后端按价格换算，避免额外加赠</DialogDescription>
        </DialogHeader>
        <div className="grid grid-cols-2 gap-3">
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${id}-code`} className="text-sm font-medium text-fg">
              套餐编码
            </label>
            <Input
              id={`${id}-code`}
              className="font-mono"
              placeholder="如 week / month"
              value={draft.code}
              onChange={(e) => set_draft((d) => ({ ...d, code: e.target.value }))}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${id}-name`} className="text-sm font-medium text-fg">
              套餐名称
            </label>
            <Input
              id={`${id}-name`}
              placeholder="如 月卡"
              value={draft.name}
              onChange={(e) => set_draft((d) => ({ ...d, name: e.target.value }))}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <span id={`${id}-cycle`} className="text-sm font-medium text-fg">
              周期
            </span>
            <Select value={draft.cycle} onValueChange={(value) => set_draft((d) => ({ ...d, cycle: value as PlanCycle }))}>
              <SelectTrigger className="w-full" aria-labelledby={`${id}-cycle`}>
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {(["week", "month"] as const).map((cycle) => (
                  <SelectItem key={cycle} value={cycle}>
                    {CYCLE_LABELS[cycle]}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${id}-price`} className="text-sm font-medium text-fg">
              价格（元）
            </label>
            <Input
              id={`${id}-price`}
              inputMode="decimal"
              placeholder="如 59.00"
              value={draft.price_amount}
              onChange={(e) => set_draft((d) => ({ ...d, price_amount: e.target.value }))}
            />
          </div>
        </div>
        <p className="text-sm text-fg-secondary" data-slot="plan-price-note">
          {price === null ? "填写价格后保存" : `套餐价格 ${format_money(price)}，到账余额由后端按价格换算`}
        </p>
        <label className="flex items-center gap-2 text-sm text-fg">
          <Switch
            checked={draft.active}
            onCheckedChange={(active) => set_draft((d) => ({ ...d, active }))}
            aria-label="在售（关闭后账户页不展示该套餐）"
          />
          在售（关闭后账户页不展示该套餐）
        </label>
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
