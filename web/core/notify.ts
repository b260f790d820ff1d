import { create_store } from "./store";

export type NoticeVariant = "success" | "error" | "info";

export type Notice = {
  id: string;
  variant: NoticeVariant;
  message: string;
};

export const NOTICE_DURATION_MS: Record<NoticeVariant, number> = {
  success: 3000,
  error: 6000,
  info: 4000,
};

/** Notices on screen, oldest first. */
export const notice_store = create_store<Notice[]>([]);

function random_id(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") {
    return crypto.randomUUID();
  }
  // Non-secure contexts lack randomUUID; the id only has to be unique on this page.
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function show(variant: NoticeVariant, message: string): string {
  const id = random_id();
  notice_store.set_state((list) => [...list, { id, variant, message }]);
  setTimeout(() => dismiss(id), NOTICE_DURATION_MS[variant]);
  return id;
}

function dismiss(id: string): void {
  notice_store.set_state((list) => {
    const rest = list.filter((notice) => notice.id !== id);
    // Keep the same array when nothing was removed so nobody is woken for nothing.
    return rest.length === list.length ? list : rest;
  });
}

/** The page's only toast mechanism. */
export const notify = {
  success: (message: string) => show("success", message),
  error: (message: string) => show("error", message),
  info: (message: string) => show("info", message),
  dismiss,
};
