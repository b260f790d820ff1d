import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { CircleAlertIcon, CircleCheckIcon, InfoIcon, XIcon } from "lucide-react";
import { cn } from "./cn";
import { notice_store, notify, type Notice } from "./notify";

const LOOK = {
  success: { card: "border-success/40 bg-panel text-fg", icon: "text-success", Icon: CircleCheckIcon },
  error: { card: "border-danger/40 bg-panel text-fg", icon: "text-danger", Icon: CircleAlertIcon },
  info: { card: "border-line bg-card text-fg", icon: "text-info", Icon: InfoIcon },
} as const;

function NoticeCard({ notice }: { notice: Notice }) {
  const { card, icon, Icon } = LOOK[notice.variant];
  return (
    <div
      role="status"
      data-slot="notice"
      data-variant={notice.variant}
      className={cn("pointer-events-auto flex items-start gap-2 rounded-md border px-3 py-2.5 text-sm shadow-lg", card)}
    >
      <Icon className={cn("mt-0.5 size-4 shrink-0", icon)} />
      <div className="min-w-0 flex-1 break-words whitespace-pre-wrap">{notice.message}</div>
      <button
        type="button"
        aria-label="关闭提示"
        onClick={() => notify.dismiss(notice.id)}
        className="shrink-0 rounded-sm p-0.5 text-fg-muted hover:text-fg"
      >
        <XIcon className="size-4" />
      </button>
    </div>
  );
}

/** Wraps the application and shows the notice list at the top centre of the window. */
export function NoticeHost({ children }: { children?: ReactNode }) {
  const notices = notice_store.useStore();
  const layer =
    typeof document !== "undefined"
      ? createPortal(
          // Kept visible to assistive technology while a modal dialog hides the rest of the
          // page: notices raised from inside a dialog must still be announced.
          <div
            data-slot="notice-host"
            data-radix-aria-hidden-exclude=""
            className="pointer-events-none fixed top-4 left-1/2 z-[1000] flex w-[min(24rem,calc(100vw-2rem))] -translate-x-1/2 flex-col gap-2"
          >
            {notices.map((notice) => (
              <NoticeCard key={notice.id} notice={notice} />
            ))}
          </div>,
          document.body,
        )
      : null;
  return (
    <>
      {children}
      {layer}
    </>
  );
}
