import { Suspense, useEffect, useRef, useState, type ChangeEvent, type ComponentProps } from "react";
import { Outlet, useLocation } from "react-router";
import { History, PanelLeft, Plus, X, type LucideIcon } from "lucide-react";
import { Button } from "@/core/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { SkeletonList } from "@/core/views/skeleton_list";
import { notify } from "@/core/notify";
import { cn } from "@/core/cn";
import { LoginDialog } from "@/session/login_dialog";
import { NotificationsDialog } from "@/session/notifications_dialog";
import { AccountDataDialog } from "@/session/account_data_dialog";
import { load_profile, profile_failure_text, session_store, upload_avatar } from "@/session/session_store";
import { use_permissions } from "@/session/permissions";
import { drag_strip_handlers } from "./drag_strip";
import { find_current_nav_item } from "./nav";
import { use_outside_press } from "./outside_press";
import { route_change_closes_drawer } from "./drawer_rules";
import { use_page_guard } from "./page_guard";
import { use_navigation } from "./use_navigation";
import { SessionDrawer } from "./session_drawer";
import { chat_path, load_sessions, reset_sessions } from "@/agent/chat/session_store";
import { SessionHistoryMenu } from "@/agent/chat/history_menu";
import { Sidebar } from "./sidebar";

export const AVATAR_TYPES = "image/jpeg,image/png,image/webp,image/avif,image/heic";

/** Checks the stored sign-in once when the frame first appears. */
function use_start_session(): boolean {
  const [ready, set_ready] = useState(false);
  useEffect(() => {
    let alive = true;
    load_profile()
      .catch((error: unknown) => {
        notify.error(profile_failure_text(error));
      })
      .finally(() => alive && set_ready(true));
    return () => {
      alive = false;
    };
  }, []);
  return ready;
}

export function Frame() {
  const ready = use_start_session();
  const location = useLocation();
  const path = location.pathname;
  const navigation = use_navigation();
  const permissions = use_permissions();
  const { profile, status } = session_store.useStore();

  const [sidebar_open, set_sidebar_open] = useState(false);
  const [drawer_open, set_drawer_open] = useState(true);
  const [history_open, set_history_open] = useState(false);
  const [drawer_session_id, set_drawer_session_id] = useState<string | null>(null);
  const [notifications_open, set_notifications_open] = useState(false);
  const [account_data_open, set_account_data_open] = useState(false);
  const [uploading_avatar, set_uploading_avatar] = useState(false);
  const sidebar_ref = useRef<HTMLElement>(null);
  const drawer_ref = useRef<HTMLElement>(null);
  const avatar_input = useRef<HTMLInputElement>(null);

  use_page_guard({
    path,
    is_authenticated: permissions.is_authenticated,
    permissions: permissions.permissions,
    replace: navigation.replace,
  });

  // Each sign-in loads that user's conversations; leaving the signed-in state forgets them.
  useEffect(() => {
    if (status === "authenticated") {
      load_sessions().catch(() => {});
    } else {
      reset_sessions();
      set_drawer_session_id(null);
    }
  }, [status]);

  const close_drawer = () => {
    set_drawer_open(false);
    set_history_open(false);
  };

  use_outside_press(sidebar_ref, sidebar_open, "sidebar", () => set_sidebar_open(false));
  use_outside_press(drawer_ref, drawer_open, "drawer", close_drawer);

  // Escape closes the drawer unless an open layer (dialog, menu, list) or the
  // focused control has already taken the key.
  useEffect(() => {
    if (!drawer_open) return;
    let layer_was_open = false;
    const before = () => {
      layer_was_open =
        document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]') !== null;
    };
    const after = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || layer_was_open) return;
      close_drawer();
    };
    window.addEventListener("keydown", before, true);
    window.addEventListener("keydown", after);
    return () => {
      window.removeEventListener("keydown", before, true);
      window.removeEventListener("keydown", after);
    };
  }, [drawer_open]);

  const previous_path = useRef(path);
  useEffect(() => {
    if (route_change_closes_drawer(previous_path.current, path)) close_drawer();
    previous_path.current = path;
  }, [path]);

  async function on_avatar_chosen(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    // Reset so choosing the same file again still fires a change.
    event.target.value = "";
    if (!file) return;
    set_uploading_avatar(true);
    try {
      const result = await upload_avatar(file);
      if (!result.ok) {
        notify.error(result.message);
        return;
      }
      await load_profile(true).catch(() => {});
      notify.success("头像已更新");
    } finally {
      set_uploading_avatar(false);
    }
  }

  const current_item = find_current_nav_item(path);
  const fills_area = path.startsWith("/chat/");

  return (
    <div className="relative flex h-full w-full overflow-hidden bg-page">
      <Sidebar
        ref={sidebar_ref}
        open={sidebar_open}
        permissions={permissions}
        profile={profile}
        current_key={current_item?.key ?? null}
        is_uploading_avatar={uploading_avatar}
        on_open_notifications={() => set_notifications_open(true)}
        on_change_avatar={() => avatar_input.current?.click()}
        on_open_account_data={() => set_account_data_open(true)}
      />
      {sidebar_open ? null : (
        <div className="absolute top-2.5 left-[108px] z-20">
          <IconButton label="显示侧栏" icon={PanelLeft} onClick={() => set_sidebar_open(true)} />
        </div>
      )}
      <main className="flex min-w-0 flex-1 flex-col">
        <div className="h-header shrink-0" data-slot="header-strip" {...drag_strip_handlers} />
        {/* A page that scrolls must scroll by keyboard too, even when it holds nothing focusable. */}
        <div
          tabIndex={fills_area ? undefined : 0}
          className={cn(
            "min-h-0 flex-1 outline-none",
            fills_area ? "overflow-hidden" : "overflow-y-auto px-5 pb-5 focus-visible:ring-2 focus-visible:ring-brand/40 focus-visible:ring-inset",
          )}
        >
          {ready ? (
            <Suspense fallback={<SkeletonList rows={8} />}>
              <Outlet />
            </Suspense>
          ) : (
            <SkeletonList rows={8} />
          )}
        </div>
      </main>
      <SessionDrawer
        ref={drawer_ref}
        open={drawer_open}
        session_id={drawer_session_id}
        onSessionCreated={set_drawer_session_id}
      />
      <div data-session-drawer-control className="absolute top-2.5 right-3 z-40 flex items-center gap-1">
        {drawer_open ? (
          <>
            <IconButton
              label="会话历史"
              icon={History}
              aria-expanded={history_open}
              onClick={() => {
                if (!permissions.is_authenticated) {
                  notify.error("请先登录后查看会话记录");
                  return;
                }
                set_history_open((open) => !open);
              }}
            />
            <IconButton label="关闭新建会话" tooltip="关闭" icon={X} onClick={close_drawer} />
          </>
        ) : (
          <IconButton
            label="新建会话"
            icon={Plus}
            onClick={() => {
              set_drawer_session_id(null);
              set_drawer_open(true);
            }}
          />
        )}
        <SessionHistoryMenu
          open={drawer_open && history_open}
          onOpenChange={set_history_open}
          onOpenSession={set_drawer_session_id}
          onDeleted={(session_id) => {
            if (path === chat_path(session_id)) navigation.replace("/dashboard");
            set_drawer_session_id((current) => (current === session_id ? null : current));
          }}
        />
      </div>
      <LoginDialog />
      <NotificationsDialog open={notifications_open} on_open_change={set_notifications_open} />
      <AccountDataDialog open={account_data_open} on_open_change={set_account_data_open} />
      <input ref={avatar_input} type="file" accept={AVATAR_TYPES} hidden aria-hidden onChange={on_avatar_chosen} />
    </div>
  );
}

/** A small ghost icon button whose accessible name is `label` and whose tooltip defaults to it. */
function IconButton({
  label,
  tooltip = label,
  icon: Icon,
  ...props
}: { label: string; tooltip?: string; icon: LucideIcon } & Omit<ComponentProps<typeof Button>, "children">) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button variant="ghost" size="icon-sm" aria-label={label} {...props}>
          <Icon className="size-4" />
        </Button>
      </TooltipTrigger>
      <TooltipContent>{tooltip}</TooltipContent>
    </Tooltip>
  );
}
