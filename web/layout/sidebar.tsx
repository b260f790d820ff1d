import { forwardRef } from "react";
import { Link } from "react-router";
import { Button } from "@/core/ui/button";
import { cn } from "@/core/cn";
import { AccountsGroup } from "@/content/accounts";
import { open_login_dialog, type Profile } from "@/session/session_store";
import type { Permissions } from "@/session/permissions";
import { drag_strip_handlers } from "./drag_strip";
import { visible_nav_groups, type NavItem } from "./nav";
import { UserMenu } from "./user_menu";

export type SidebarProps = {
  open: boolean;
  permissions: Permissions;
  profile: Profile | null;
  current_key: string | null;
  is_uploading_avatar: boolean;
  on_open_notifications: () => void;
  on_change_avatar: () => void;
  on_open_account_data: () => void;
};

export const Sidebar = forwardRef<HTMLElement, SidebarProps>(function Sidebar(props, ref) {
  const groups = visible_nav_groups(props.permissions.has);
  const signed_in = props.permissions.is_authenticated && props.profile !== null;
  return (
    <aside
      ref={ref}
      aria-label="侧栏"
      data-state={props.open ? "open" : "closed"}
      aria-hidden={!props.open}
      inert={!props.open}
      className={cn(
        "absolute inset-y-0 left-0 z-40 flex w-[180px] flex-col border-r border-line bg-panel shadow-xl transition-transform duration-200 ease-out",
        props.open ? "translate-x-0" : "-translate-x-full",
      )}
    >
      <div className="h-11 shrink-0" {...drag_strip_handlers} />
      <nav className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">
        {groups.map((group) => (
          <div key={group.key} data-nav-group={group.key} className="mb-3">
            {group.kind === "accounts" ? (
              <AccountsGroup label={group.label} />
            ) : (
              <>
                {group.label ? <div className="px-2 pb-1 text-xs text-fg-muted">{group.label}</div> : null}
                <ul className="flex flex-col gap-0.5">
                  {group.items.map((item) => (
                    <li key={item.key}>
                      <NavEntry item={item} active={item.key === props.current_key} signed_in={signed_in} />
                    </li>
                  ))}
                </ul>
              </>
            )}
          </div>
        ))}
      </nav>
      <div className="shrink-0 border-t border-line p-2">
        {signed_in && props.profile ? (
          <UserMenu
            profile={props.profile}
            is_uploading_avatar={props.is_uploading_avatar}
            on_open_notifications={props.on_open_notifications}
            on_change_avatar={props.on_change_avatar}
            on_open_account_data={props.on_open_account_data}
          />
        ) : (
          <Button className="w-full" onClick={open_login_dialog}>
            登录
          </Button>
        )}
      </div>
    </aside>
  );
});

function NavEntry(props: { item: NavItem; active: boolean; signed_in: boolean }) {
  const { item } = props;
  const Icon = item.icon;
  const class_name = cn(
    "flex h-8 w-full items-center gap-2 rounded-sm px-2 text-sm text-fg-secondary transition-colors hover:bg-muted hover:text-fg",
    props.active && "bg-brand-soft text-fg hover:bg-brand-soft-hover",
  );
  const body = (
    <>
      <Icon className="size-4 shrink-0" aria-hidden />
      <span className="truncate">{item.label}</span>
    </>
  );
  if (!props.signed_in) {
    return (
      <button type="button" className={class_name} onClick={open_login_dialog}>
        {body}
      </button>
    );
  }
  return (
    <Link to={item.href} className={class_name} aria-current={props.active ? "page" : undefined}>
      {body}
    </Link>
  );
}
