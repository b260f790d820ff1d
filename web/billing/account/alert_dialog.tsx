import { useEffect, useState } from "react";
import { get_preference, set_preference } from "@/core/bridge";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Switch } from "@/core/ui/switch";
import { BALANCE_ALERT_KEY, DEFAULT_BALANCE_ALERT, read_balance_alert, valid_alert_threshold, type BalanceAlert } from "./account_logic";

const THRESHOLD_HINT = "请输入 1 元至 5000000 元之间的金额";

/** The balance alert setting of this computer: the shell's preferences, or page memory. */
export function use_balance_alert() {
  const [alert, set_alert] = useState<BalanceAlert>(DEFAULT_BALANCE_ALERT);
  useEffect(() => {
    let live = true;
    void get_preference(BALANCE_ALERT_KEY).then((stored) => {
      if (live) set_alert(read_balance_alert(stored));
    });
    return () => {
      live = false;
    };
  }, []);
  const save = async (next: BalanceAlert) => {
    set_alert(next);
    await set_preference(BALANCE_ALERT_KEY, next);
  };
  return { alert, save };
}

export function AlertDialog(props: { open: boolean; alert: BalanceAlert; onClose: () => void; onSave: (next: BalanceAlert) => Promise<void> }) {
  const [enabled, set_enabled] = useState(props.alert.enabled);
  const [threshold, set_threshold] = useState(String(props.alert.threshold_yuan));
  // Each opening starts from the saved values.
  useEffect(() => {
    if (props.open) {
      set_enabled(props.alert.enabled);
      set_threshold(String(props.alert.threshold_yuan));
    }
  }, [props.open, props.alert]);

  const save = async () => {
    const yuan = valid_alert_threshold(threshold);
    if (yuan === null) {
      notify.error(THRESHOLD_HINT);
      return;
    }
    await props.onSave({ enabled, threshold_yuan: yuan });
    props.onClose();
    notify.success("余额预警设置已保存");
  };

  return (
    <Dialog
      open={props.open}
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
    >
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>余额预警设置</DialogTitle>
          <DialogDescription>开启余额预警功能后，当账户余额低于指定值后，我们会通过你的注册手机号向你发送通知。</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-4">
          <div className="flex items-center justify-between gap-3">
            <label htmlFor="balance-alert-switch" className="text-sm font-medium text-fg">
              预警开关
            </label>
            <Switch id="balance-alert-switch" checked={enabled} onCheckedChange={set_enabled} />
          </div>
          <div className="flex flex-col gap-2">
            <label htmlFor="balance-alert-threshold" className="text-sm font-medium text-fg">
              预警阈值
            </label>
            <div className="flex h-9 items-center rounded-sm border border-line px-3 focus-within:ring-2 focus-within:ring-brand/60">
              <span className="mr-1 text-fg-muted" aria-hidden>
                ¥
              </span>
              <input
                id="balance-alert-threshold"
                inputMode="decimal"
                value={threshold}
                onChange={(e) => set_threshold(e.target.value)}
                aria-describedby="balance-alert-hint"
                className="h-full min-w-0 flex-1 bg-transparent text-sm text-fg outline-none"
              />
            </div>
            <p id="balance-alert-hint" className="text-xs text-fg-muted">
              {THRESHOLD_HINT}
            </p>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={props.onClose}>
            取消
          </Button>
          <Button onClick={() => void save()}>保存设置</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
