import { useCallback, useEffect, useRef, useState } from "react";
import { api_request, api_send, type ApiResult } from "@/core/api";
import { session_store } from "./session_store";

export const NOTIFICATIONS_CHANGED_EVENT = "notifications:changed";

export type NotificationRecord = {
  id: string;
  title: string;
  body: string;
  category: string;
  read_at: string | null;
  link: string | null;
  created_at: string;
};

const CATEGORY_LABELS: Record<string, string> = { system: "系统", billing_refund: "退款", task: "任务" };

export function category_label(category: string): string {
  return CATEGORY_LABELS[category] ?? "通知";
}

/** The badge text: nothing for 0, the number up to 99, "99+" above. */
export function unread_badge_text(count: number): string {
  if (count <= 0) return "";
  return count > 99 ? "99+" : String(count);
}

export function announce_notifications_changed(): void {
  window.dispatchEvent(new Event(NOTIFICATIONS_CHANGED_EVENT));
}

export function fetch_notifications(unread_only: boolean, page: number, page_size: number) {
  return api_request<{ items: NotificationRecord[]; total: number }>(
    `/notifications?unread_only=${unread_only}&page=${page}&page_size=${page_size}`,
  );
}

export function mark_notification_read(id: string): Promise<ApiResult<unknown>> {
  return api_send(`/notifications/${encodeURIComponent(id)}/read`, { method: "POST" });
}

export function mark_all_notifications_read(): Promise<ApiResult<unknown>> {
  return api_send("/notifications/read-all", { method: "POST" });
}

export type UnreadCount = { unread_count: number; is_loading: boolean; error_message: string | null; reload: () => void };

/** The unread count, re-read on sign-in, on `reload` and whenever the page marks something read. */
export function use_unread_count(): UnreadCount {
  const { status } = session_store.useStore();
  const authenticated = status === "authenticated";
  const [state, set_state] = useState<{ unread_count: number; is_loading: boolean; error_message: string | null }>({
    unread_count: 0,
    is_loading: false,
    error_message: null,
  });
  const [generation, set_generation] = useState(0);
  const latest = useRef(0);
  const reload = useCallback(() => set_generation((n) => n + 1), []);

  useEffect(() => {
    window.addEventListener(NOTIFICATIONS_CHANGED_EVENT, reload);
    return () => window.removeEventListener(NOTIFICATIONS_CHANGED_EVENT, reload);
  }, [reload]);

  useEffect(() => {
    const ticket = ++latest.current;
    if (!authenticated) {
      set_state({ unread_count: 0, is_loading: false, error_message: null });
      return;
    }
    set_state((prev) => ({ ...prev, is_loading: true }));
    api_request<{ unread_count: number }>("/notifications/unread-count", { silent: true }).then(
      (data) => {
        if (ticket !== latest.current) return;
        const count = typeof data?.unread_count === "number" ? data.unread_count : 0;
        set_state({ unread_count: count, is_loading: false, error_message: null });
      },
      (error: unknown) => {
        if (ticket !== latest.current) return;
        const message = error instanceof Error && error.message ? error.message : "未读数加载失败";
        set_state({ unread_count: 0, is_loading: false, error_message: message });
      },
    );
    return () => {
      // Gone or superseded: a late answer must not land.
      if (latest.current === ticket) latest.current++;
    };
  }, [authenticated, generation]);

  return { ...state, reload };
}
