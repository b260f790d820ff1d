import { useEffect, useState } from "react";
import { use_platform_accounts } from "@/content/accounts";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { InlineAlert } from "@/core/views/inline_alert";
import { bind_account } from "./api";
import type { DmChannel } from "./types";

export type BindDialogProps = {
  open: boolean;
  channels: DmChannel[];
  onOpenChange: (open: boolean) => void;
  onBound: () => void;
};

/** "绑定私信账号": an authorised account of the chosen channel's platform. */
export function BindDialog({ open, channels, onOpenChange, onBound }: BindDialogProps) {
  const { accounts } = use_platform_accounts();
  const [channel, set_channel] = useState("");
  const [account, set_account] = useState("");
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState<string | null>(null);

  useEffect(() => {
    if (!open) {
      set_channel("");
      set_account("");
      set_error(null);
    }
  }, [open]);

  const offered = accounts
    .filter((a) => a.platform_code === channel && a.status === "active")
    .sort((a, b) => a.account_name.localeCompare(b.account_name));
  const account_placeholder = !channel ? "先选择私信通道" : offered.length === 0 ? "该平台暂无已授权账号" : "选择账号";

  async function submit() {
    if (!channel || !account) {
      set_error("请选择私信通道与已授权账号");
      return;
    }
    set_saving(true);
    set_error(null);
    const result = await bind_account(channel, account);
    set_saving(false);
    if (!result.ok) {
      set_error(result.message);
      return;
    }
    notify.success("账号已绑定");
    onOpenChange(false);
    onBound();
  }

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>绑定私信账号</DialogTitle>
          <DialogDescription>只列已授权的平台账号；绑定不保存登录态，停用后该账号不参与发送。</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-4">
          <div className="flex flex-col gap-1.5">
            <label htmlFor="bind-channel" className="text-sm font-medium text-fg">
              私信通道
            </label>
            <Select
              value={channel}
              onValueChange={(v) => {
                set_channel(v);
                set_account("");
              }}
            >
              <SelectTrigger id="bind-channel" className="w-full data-[placeholder]:text-fg-muted">
                <SelectValue placeholder="选择私信通道" />
              </SelectTrigger>
              <SelectContent>
                {channels.map((c) => (
                  <SelectItem key={c.channel_code} value={c.channel_code}>
                    {c.display_name}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="bind-account" className="text-sm font-medium text-fg">
              账号
            </label>
            <Select value={account} onValueChange={set_account} disabled={!channel || offered.length === 0}>
              <SelectTrigger id="bind-account" className="w-full data-[placeholder]:text-fg-muted">
                <SelectValue placeholder={account_placeholder} />
              </SelectTrigger>
              <SelectContent>
                {offered.map((a) => (
                  <SelectItem key={a.id} value={a.id}>
                    <span className="block max-w-72 truncate">{a.account_name}</span>
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          {error ? <InlineAlert variant="error" message={error} /> : null}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            取消
          </Button>
          <Button onClick={() => void submit()} disabled={saving}>
            {saving ? "绑定中…" : "绑定"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
