import { useCallback, useState } from "react";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Button } from "@/core/ui/button";
import { Badge } from "@/core/ui/badge";
import { Tabs, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { use_paged_list } from "@/core/use_resource";
import { notify } from "@/core/notify";
import { format_datetime } from "@/core/format";
import { cn } from "@/core/cn";
import { use_navigation } from "@/layout/use_navigation";
import {
  announce_notifications_changed, category_label, fetch_notifications, mark_all_notifications_read,
  mark_notification_read, use_unread_count, type NotificationRecord,
} from "./notifications";

type Tab = "all" | "unread";

export function NotificationsDialog(props: { open: boolean; on_open_change: (open: boolean) => void }) {
  return (
    <Dialog open={props.open} onOpenChange={props.on_open_change}>
      <DialogContent className="max-w-xl">
        <DialogHeader>
          <DialogTitle>通知</DialogTitle>
          <DialogDescription>退款结果等系统消息会在这里留存，未读数量显示在用户菜单</DialogDescription>
        </DialogHeader>
        {/* The body mounts per opening, so the list and the count are read afresh each time. */}
        {props.open ? <NotificationsBody close={() => props.on_open_change(false)} /> : null}
      </DialogContent>
    </Dialog>
  );
}

function NotificationsBody(props: { close: () => void }) {
  const [tab, set_tab] = useState<Tab>("all");
  const [busy, set_busy] = useState(false);
  const { push } = use_navigation();
  const unread = use_unread_count();
  const fetch_page = useCallback(
    (page: number, page_size: number) => fetch_notifications(tab === "unread", page, page_size),
    [tab],
  );
  const list = use_paged_list(fetch_page, { filter_key: tab, page_size: 20 });

  function follow(link: string | null) {
    if (!link) return;
    push(link);
    props.close();
  }

  async function open_item(item: NotificationRecord) {
    if (item.read_at) {
      follow(item.link);
      return;
    }
    set_busy(true);
    const result = await mark_notification_read(item.id);
    set_busy(false);
    if (result.ok) {
      list.reload();
      announce_notifications_changed();
    } else {
      notify.error(result.message);
    }
    follow(item.link);
  }

  async function read_all() {
    set_busy(true);
    const result = await mark_all_notifications_read();
    set_busy(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    list.reload();
    announce_notifications_changed();
    notify.success("已全部标记为已读");
  }

  return (
    <div className="flex min-h-0 flex-col gap-3">
      <div className="flex items-center justify-between gap-2">
        <Tabs value={tab} onValueChange={(value: string) => set_tab(value as Tab)}>
          <TabsList>
            <TabsTrigger value="all">全部</TabsTrigger>
            <TabsTrigger value="unread">仅未读</TabsTrigger>
          </TabsList>
        </Tabs>
        <Button size="sm" variant="outline" disabled={busy || unread.unread_count === 0} onClick={read_all}>
          全部已读
        </Button>
      </div>
      {list.error_message ? <InlineAlert variant="error" message={list.error_message} /> : null}
      {list.is_loading ? (
        <p className="py-6 text-center text-sm text-fg-muted">加载中…</p>
      ) : list.items.length === 0 ? (
        list.error_message ? null : (
          <p className="py-6 text-center text-sm text-fg-muted">{tab === "unread" ? "暂无未读通知" : "暂无通知"}</p>
        )
      ) : (
        <ul className="flex max-h-[50vh] flex-col gap-2 overflow-y-auto pr-1">
          {list.items.map((item) => (
            <li key={item.id}>
              <button
                type="button"
                disabled={busy}
                onClick={() => void open_item(item)}
                data-unread={item.read_at ? undefined : "true"}
                className={cn(
                  "flex w-full flex-col gap-1 rounded-md border border-line px-3 py-2 text-left transition-colors hover:bg-muted disabled:opacity-60",
                  item.read_at ? "bg-transparent" : "bg-muted/60",
                )}
              >
                <span className="flex min-w-0 items-center gap-2">
                  {item.read_at ? null : <span aria-label="未读" role="img" className="size-2 shrink-0 rounded-full bg-brand-solid" />}
                  <span className="min-w-0 flex-1 truncate text-sm font-medium text-fg">{item.title}</span>
                  <Badge variant="secondary">{category_label(item.category)}</Badge>
                </span>
                <span className="text-sm whitespace-pre-wrap text-fg-secondary">{item.body}</span>
                <span className="text-xs text-fg-muted">{format_datetime(item.created_at)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <ListPagination list={list} />
    </div>
  );
}
