import { useState } from "react";
import { QRCodeSVG } from "qrcode.react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { sync_notice, sync_wechat_authorizers } from "./authorization";
import type { AuthDialogProps } from "./link_auth_dialog";
import { reload_platform_accounts } from "./platform_account_store";
import { countdown_minutes } from "./rules";
import { use_authorization } from "./use_authorization";

/** "微信公众号扫码授权": a QR code of the address, and a sync of authorisations WeChat already holds. */
export default function WechatQrDialog(props: AuthDialogProps) {
  const auth = use_authorization("wechat", props.open, props.onAuthorized);
  const [syncing, set_syncing] = useState(false);

  async function sync() {
    set_syncing(true);
    const outcome = await sync_wechat_authorizers();
    set_syncing(false);
    if (outcome.error !== null) {
      notify.error(outcome.error);
      return;
    }
    const notice = sync_notice(outcome);
    notify.info(notice.text);
    if (notice.kind === "created") props.onAuthorized();
    else if (notice.kind === "updated") void reload_platform_accounts();
  }

  return (
    <Dialog open={props.open} onOpenChange={(open) => !open && props.onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>微信公众号扫码授权</DialogTitle>
          <DialogDescription className="sr-only">用微信扫描二维码，选择公众号完成授权</DialogDescription>
        </DialogHeader>
        <div className="flex min-h-[172px] flex-col items-center justify-center gap-3 text-center text-sm" aria-live="polite">
          {auth.is_requesting ? (
            <p className="text-fg-muted">正在生成二维码…</p>
          ) : auth.error_message ? (
            <p className="text-danger">{auth.error_message}</p>
          ) : auth.url === null ? (
            <p className="text-fg-muted">暂未获取到授权二维码</p>
          ) : auth.is_expired ? (
            <p className="text-fg-muted">二维码已过期，请刷新</p>
          ) : (
            <>
              <div className="rounded-lg bg-white p-3" data-slot="qr-tile">
                <QRCodeSVG value={auth.url} size={128} level="M" bgColor="#ffffff" fgColor="#000000" role="img" aria-label="授权二维码" />
              </div>
              <p className="text-fg-muted">二维码 {countdown_minutes(auth.seconds_left)} 分钟内有效，扫码后选择公众号进行「授权」</p>
            </>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={auth.is_requesting || syncing} onClick={sync}>
            {syncing ? "同步中…" : "同步已有授权"}
          </Button>
          <Button variant="outline" onClick={props.onClose}>
            取消
          </Button>
          <Button disabled={auth.is_requesting} onClick={auth.refresh}>
            刷新二维码
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
