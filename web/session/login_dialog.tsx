import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/core/ui/dialog";
import { use_navigation } from "@/layout/use_navigation";
import { PhoneCodeForm } from "./phone_code_form";
import { close_login_dialog, login_dialog_store, sign_in } from "./session_store";

/** Mounted once by the frame; shown while the login dialog store says so. */
export function LoginDialog() {
  const { is_open } = login_dialog_store.useStore();
  const { replace } = use_navigation();

  async function submit(phone: string, code: string) {
    await sign_in(phone, code);
    close_login_dialog();
    replace("/dashboard");
  }

  return (
    <Dialog open={is_open} onOpenChange={(open) => { if (!open) close_login_dialog(); }}>
      <DialogContent className="max-w-sm" onOpenAutoFocus={(event: Event) => event.preventDefault()}>
        <div className="flex flex-col items-center gap-2 pb-2 text-center">
          <img src="/logo.png" alt="内容运营 AI" className="size-14 rounded-lg" />
          <DialogTitle className="text-lg font-semibold">注册 / 登录</DialogTitle>
          <DialogDescription className="text-sm text-fg-muted">未注册手机号验证后将自动创建账号</DialogDescription>
        </div>
        {/* Mounted only while open, so every opening starts with an empty form. */}
        {is_open ? <PhoneCodeForm submit_label="登录" onSubmit={submit} /> : null}
      </DialogContent>
    </Dialog>
  );
}
