import { Bell, Camera, LogOut, ShieldUser } from "lucide-react";
import {
  DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger,
} from "@/core/ui/dropdown_menu";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { format_date } from "@/core/format";
import { display_name, identity_line, sign_out, type Profile } from "@/session/session_store";
import { unread_badge_text, use_unread_count } from "@/session/notifications";
import { UserAvatar } from "./avatar";
import { use_navigation } from "./use_navigation";
import { use_subscription } from "./subscription";

export function UserMenu(props: {
  profile: Profile;
  is_uploading_avatar: boolean;
  on_open_notifications: () => void;
  on_change_avatar: () => void;
  on_open_account_data: () => void;
}) {
  const { profile } = props;
  const name = display_name(profile);
  const identity = identity_line(profile);
  const { unread_count } = use_unread_count();
  const subscription = use_subscription();
  const { replace } = use_navigation();
  const badge = unread_badge_text(unread_count);
  const expiry = subscription?.current_period_end ? `${format_date(subscription.current_period_end)} 到期` : "";

  async function do_sign_out() {
    try {
      await sign_out();
    } catch {
      // Its notice has been shown; the user stays signed in.
    }
    replace("/dashboard");
  }

  return (
    <DropdownMenu>
      <Tooltip>
        <TooltipTrigger asChild>
          <DropdownMenuTrigger asChild>
            <button
              type="button"
              className="flex w-full items-center gap-2 rounded-md px-2 py-2 text-left hover:bg-muted"
            >
              {/* The unread dot sits on the avatar's corner so the expiry line keeps the row's width.
                  The avatar only repeats the name beside it, so it stays out of the button's name. */}
              <span aria-hidden className="relative shrink-0">
                <UserAvatar profile={profile} />
                {badge ? (
                  <span className="absolute -top-0.5 -right-0.5 size-2 rounded-full bg-danger-solid ring-2 ring-panel" />
                ) : null}
              </span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm text-fg">{name}</span>
                {expiry ? <span className="block truncate text-[11px] text-fg-muted tabular-nums">{expiry}</span> : null}
              </span>
              {/* Named by what it shows (so speech users can say it), then by what it opens. */}
              <span className="sr-only">用户菜单</span>
            </button>
          </DropdownMenuTrigger>
        </TooltipTrigger>
        <TooltipContent side="right">{identity}</TooltipContent>
      </Tooltip>
      <DropdownMenuContent side="top" align="start" className="w-60">
        <DropdownMenuLabel className="flex items-center gap-2">
          <UserAvatar profile={profile} />
          <span className="min-w-0">
            <span className="block truncate text-sm font-medium text-fg">{name}</span>
            <span className="block truncate text-xs font-normal text-fg-muted">{identity}</span>
          </span>
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={props.on_open_notifications}>
          <Bell className="size-4" />
          <span className="flex-1">通知</span>
          {badge ? (
            <span data-slot="unread-badge" className="rounded-full bg-danger-solid px-1.5 text-xs leading-5 text-fg">
              {badge}
            </span>
          ) : null}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={props.is_uploading_avatar} onSelect={props.on_change_avatar}>
          <Camera className="size-4" />
          {props.is_uploading_avatar ? "头像上传中…" : "更换头像"}
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={props.on_open_account_data}>
          <ShieldUser className="size-4" />
          账号与数据
        </DropdownMenuItem>
        <DropdownMenuItem className="text-danger focus:text-danger" onSelect={() => void do_sign_out()}>
          <LogOut className="size-4" />
          退出登录
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
