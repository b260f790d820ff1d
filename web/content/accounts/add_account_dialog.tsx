import { lazy, Suspense, useRef, useState } from "react";
import { api_send } from "@/core/api";
import { cn } from "@/core/cn";
import { notify } from "@/core/notify";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { PlatformGlyphView } from "./glyphs";
import { LinkAuthDialog } from "./link_auth_dialog";
import { platform_account_store, reload_platform_accounts } from "./platform_account_store";
import { offered_platforms, platform_action, platform_button_state, platform_glyph } from "./rules";
import type { AuthProvider, PlatformOption } from "./types";

// The QR code library is needed only once the WeChat dialog opens.
const WechatQrDialog = lazy(() => import("./wechat_qr_dialog"));

export type AddAccountDialogProps = { open: boolean; onOpenChange: (open: boolean) => void };

/** "添加账号": one button per content platform; WeChat, Zhihu and X go through their authorisation dialogs. */
export default function AddAccountDialog({ open, onOpenChange }: AddAccountDialogProps) {
  const { accounts, platform_options } = platform_account_store.useStore();
  const [adding, set_adding] = useState(false);
  const [auth, set_auth] = useState<AuthProvider | null>(null);
  const [wechat_loaded, set_wechat_loaded] = useState(false);
  const body_ref = useRef<HTMLDivElement>(null);
  const options = offered_platforms(platform_options);

  async function add_generic(option: PlatformOption) {
    set_adding(true);
    const result = await api_send("/accounts", {
      method: "POST",
      body: { platform_code: option.code, account_name: option.name, account_type: "content", external_id: null },
    });
    set_adding(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success("账号已添加");
    onOpenChange(false);
    void reload_platform_accounts();
  }

  function choose(option: PlatformOption) {
    const action = platform_action(option);
    if (action === "generic") {
      void add_generic(option);
      return;
    }
    if (action === "wechat") set_wechat_loaded(true);
    set_auth(action);
  }

  // Closing an authorisation dialog without success still picks up what may have changed.
  function close_auth() {
    set_auth(null);
    void reload_platform_accounts();
  }

  function authorized() {
    set_auth(null);
    onOpenChange(false);
    void reload_platform_accounts();
  }

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent
          className="h-[216px] max-w-md"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            body_ref.current?.focus();
          }}
        >
          <DialogHeader>
            <DialogTitle>添加账号</DialogTitle>
            <DialogDescription>选择要授权的平台</DialogDescription>
          </DialogHeader>
          <div ref={body_ref} tabIndex={-1} className="min-h-0 outline-none">
            <div className="flex gap-3 overflow-x-auto pb-2" role="group" aria-label="平台">
              {options.map((option) => {
                const state = platform_button_state(option, accounts, adding);
                return (
                  <Tooltip key={option.code}>
                    <TooltipTrigger asChild>
                      <button
                        type="button"
                        data-platform={option.code}
                        aria-disabled={state.disabled || undefined}
                        onClick={() => {
                          if (!state.disabled) choose(option);
                        }}
                        className={cn(
                          "flex w-[72px] shrink-0 flex-col items-center gap-1.5 rounded-md p-1 text-xs text-fg-secondary outline-none transition-colors focus-visible:ring-2 focus-visible:ring-brand/60",
                          state.disabled ? "cursor-not-allowed opacity-50" : "hover:bg-muted hover:text-fg",
                        )}
                      >
                        <span className="flex size-12 items-center justify-center rounded-md border border-line bg-panel text-fg">
                          <PlatformGlyphView glyph={platform_glyph(option)} />
                        </span>
                        <span className="w-full truncate text-center">{option.name}</span>
                      </button>
                    </TooltipTrigger>
                    <TooltipContent>{state.tooltip}</TooltipContent>
                  </Tooltip>
                );
              })}
            </div>
          </div>
        </DialogContent>
      </Dialog>
      {wechat_loaded ? (
        <Suspense fallback={null}>
          <WechatQrDialog open={auth === "wechat"} onClose={close_auth} onAuthorized={authorized} />
        </Suspense>
      ) : null}
      <LinkAuthDialog provider="zhihu" open={auth === "zhihu"} onClose={close_auth} onAuthorized={authorized} />
      <LinkAuthDialog provider="x" open={auth === "x"} onClose={close_auth} onAuthorized={authorized} />
    </>
  );
}
