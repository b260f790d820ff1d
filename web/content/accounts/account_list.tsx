import { lazy, Suspense, useEffect, useState } from "react";
import { Link2Off, Plus, RefreshCw } from "lucide-react";
import { api_send } from "@/core/api";
import { cn } from "@/core/cn";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { use_permissions } from "@/session/permissions";
import { open_login_dialog } from "@/session/session_store";
import { AccountAvatar } from "./account_avatar";
import {
  check_platform_account_health, load_platform_accounts, platform_account_store, reload_platform_accounts,
  reset_platform_accounts,
} from "./platform_account_store";
import { unbind_call, unbind_description, unbind_success_text } from "./rules";
import { HEALTH_DOT_CLASSES, HEALTH_LABELS, type PlatformAccount } from "./types";

// The dialogs (and the QR code library behind them) load on first use only.
const AddAccountDialog = lazy(() => import("./add_account_dialog"));

/** The health line of a row's tooltip. */
export function health_text(account: PlatformAccount): string {
  if (account.health === "healthy") return HEALTH_LABELS.healthy;
  return account.health_reason || HEALTH_LABELS[account.health] || HEALTH_LABELS.unknown;
}

/** The sidebar's accounts group: its header with the check and add buttons, and one row per active account. */
export function AccountsGroup(props: { label: string }) {
  const permissions = use_permissions();
  const signed_in = permissions.is_authenticated;
  const can_write = permissions.has("account:write");
  const state = platform_account_store.useStore();
  const [checking, set_checking] = useState(false);
  const [add_open, set_add_open] = useState(false);
  const [add_loaded, set_add_loaded] = useState(false);
  const [unbinding, set_unbinding] = useState<PlatformAccount | null>(null);
  const [unbind_pending, set_unbind_pending] = useState(false);

  useEffect(() => {
    if (signed_in) void load_platform_accounts();
    else reset_platform_accounts();
  }, [signed_in]);

  const active = state.accounts.filter((account) => account.status === "active");

  async function recheck() {
    set_checking(true);
    try {
      await check_platform_account_health();
    } catch (error) {
      notify.error(error instanceof Error && error.message ? error.message : "健康度检查失败");
    } finally {
      set_checking(false);
    }
  }

  function on_add() {
    if (!signed_in) {
      open_login_dialog();
      return;
    }
    set_add_loaded(true);
    set_add_open(true);
  }

  async function confirm_unbind() {
    if (!unbinding) return;
    const call = unbind_call(unbinding);
    set_unbind_pending(true);
    const result = await api_send(call.path, { method: call.method });
    set_unbind_pending(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(unbind_success_text(unbinding));
    set_unbinding(null);
    void reload_platform_accounts();
  }

  return (
    <div data-slot="accounts-group">
      <div className="flex items-center gap-0.5 pb-1 pl-2">
        <span className="flex-1 text-xs text-fg-muted">{props.label}</span>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label="重新检查账号健康度"
              disabled={!signed_in || active.length === 0 || checking}
              onClick={recheck}
            >
              <RefreshCw className={cn("size-3", checking && "animate-spin")} />
            </Button>
          </TooltipTrigger>
          <TooltipContent>重新检查账号健康度</TooltipContent>
        </Tooltip>
        <Button
          variant="ghost"
          size="xs"
          aria-label="添加账号"
          disabled={signed_in && !can_write}
          onClick={on_add}
        >
          <Plus />
          账号
        </Button>
      </div>
      {signed_in && state.status === "ready" && active.length === 0 ? (
        <p className="px-2 py-1 text-xs text-fg-muted">尚未添加账号</p>
      ) : null}
      {active.length > 0 ? (
        <ul className="flex flex-col gap-0.5" aria-label="平台账号">
          {active.map((account) => (
            <AccountRow key={account.id} account={account} can_write={can_write} onUnbind={() => set_unbinding(account)} />
          ))}
        </ul>
      ) : null}
      <ConfirmDialog
        open={unbinding !== null}
        onOpenChange={(open) => {
          if (!open) set_unbinding(null);
        }}
        title="解绑账号"
        description={unbinding ? unbind_description(unbinding) : ""}
        confirm_label="解绑"
        is_pending={unbind_pending}
        onConfirm={confirm_unbind}
      />
      {add_loaded ? (
        <Suspense fallback={null}>
          <AddAccountDialog open={add_open} onOpenChange={set_add_open} />
        </Suspense>
      ) : null}
    </div>
  );
}

function AccountRow(props: { account: PlatformAccount; can_write: boolean; onUnbind: () => void }) {
  const { account } = props;
  const health = health_text(account);
  return (
    <li data-account-id={account.id} className="flex h-10 items-center gap-0.5 rounded-sm hover:bg-muted">
      <Tooltip>
        <TooltipTrigger asChild>
          <div tabIndex={0} className="flex min-w-0 flex-1 items-center gap-1.5 rounded-sm py-1 pl-1.5 outline-none focus-visible:ring-2 focus-visible:ring-brand/40">
            <AccountAvatar name={account.account_name} avatar_url={account.avatar_url} className="size-5 text-[11px]" />
            <span className="flex min-w-0 flex-1 flex-col leading-tight">
              <span className="truncate text-sm text-fg">{account.account_name}</span>
              <span className="truncate text-[11px] text-fg-muted">{account.platform_name}</span>
            </span>
            <span
              data-health={account.health}
              className={cn("size-2 shrink-0 rounded-full", HEALTH_DOT_CLASSES[account.health] ?? HEALTH_DOT_CLASSES.unknown)}
            />
            <span className="sr-only">{`健康度：${HEALTH_LABELS[account.health] ?? HEALTH_LABELS.unknown}`}</span>
          </div>
        </TooltipTrigger>
        <TooltipContent side="right">
          <div>{health}</div>
          {account.last_checked_at ? <div className="text-fg-muted">检查于 {format_datetime(account.last_checked_at)}</div> : null}
        </TooltipContent>
      </Tooltip>
      <Tooltip>
        <TooltipTrigger asChild>
          <Button
            variant="ghost"
            size="icon-xs"
            className="size-5"
            aria-label={`解绑 ${account.account_name}`}
            disabled={!props.can_write}
            onClick={props.onUnbind}
          >
            <Link2Off />
          </Button>
        </TooltipTrigger>
        <TooltipContent>解绑</TooltipContent>
      </Tooltip>
    </li>
  );
}
