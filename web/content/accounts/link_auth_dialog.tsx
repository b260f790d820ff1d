import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { countdown_minutes } from "./rules";
import { use_authorization } from "./use_authorization";

const TITLES = { zhihu: "知乎账号授权", x: "X 账号授权" } as const;

export type AuthDialogProps = { open: boolean; onClose: () => void; onAuthorized: () => void };

/** Zhihu and X: the address opens in the system browser; the dialog waits for the authorisation. */
export function LinkAuthDialog(props: AuthDialogProps & { provider: "zhihu" | "x" }) {
  const auth = use_authorization(props.provider, props.open, props.onAuthorized);
  return (
    <Dialog open={props.open} onOpenChange={(open) => !open && props.onClose()}>
      <DialogContent className="max-w-sm">
        <DialogHeader>
          <DialogTitle>{TITLES[props.provider]}</DialogTitle>
          <DialogDescription className="sr-only">在系统浏览器中完成授权后，本窗口会自动关闭</DialogDescription>
        </DialogHeader>
        <div className="flex min-h-20 flex-col items-center justify-center gap-1 text-center text-sm" aria-live="polite">
          <LinkBody auth={auth} />
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={props.onClose}>
            取消
          </Button>
          <Button disabled={auth.is_requesting} onClick={auth.refresh}>
            {auth.is_expired ? "重新生成" : "刷新链接"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function LinkBody({ auth }: { auth: ReturnType<typeof use_authorization> }) {
  if (auth.is_requesting) return <p className="text-fg-muted">正在生成授权链接…</p>;
  if (auth.error_message) return <p className="text-danger">{auth.error_message}</p>;
  if (auth.url === null) return <p className="text-fg-muted">暂未获取到授权链接</p>;
  if (auth.is_expired) return <p className="text-fg-muted">授权链接已过期，请重新生成</p>;
  return (
    <>
      <p className="text-fg">正在进行授权...</p>
      <p className="text-fg-muted">链接 {countdown_minutes(auth.seconds_left)} 分钟内有效</p>
    </>
  );
}
