import { useState } from "react";
import { Trash2 } from "lucide-react";
import { Button } from "@/core/ui/button";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { cn } from "@/core/cn";
import { chat_session_store, delete_session } from "./session_store";
import type { SessionRecord } from "./types";

/** The first 7 characters (code points), and "..." when there were more. */
export function short_title(title: string): string {
  const characters = Array.from(title);
  return characters.length > 7 ? `${characters.slice(0, 7).join("")}...` : title;
}

export interface SessionHistoryMenuProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Opens the session in the drawer. */
  onOpenSession: (session_id: string) => void;
  /** After a confirmed delete: the views that showed it let go of it. */
  onDeleted: (session_id: string) => void;
}

/** The drawer's list of conversations, with a confirmed delete per entry. */
export function SessionHistoryMenu({ open, onOpenChange, onOpenSession, onDeleted }: SessionHistoryMenuProps) {
  const { items, active_session_id } = chat_session_store.useStore();
  // The record stays after the dialog closes, so its text does not change while it fades out.
  const [doomed, set_doomed] = useState<SessionRecord | null>(null);
  const [confirming, set_confirming] = useState(false);
  const [is_deleting, set_deleting] = useState(false);

  async function confirm_delete() {
    if (!doomed) return;
    set_deleting(true);
    try {
      await delete_session(doomed.id);
      onDeleted(doomed.id);
      set_confirming(false);
    } catch {
      // The notice has shown; the dialog stays for another try or a cancel.
    } finally {
      set_deleting(false);
    }
  }

  return (
    <>
      {open ? (
        <nav
          aria-label="会话历史"
          data-slot="session-history-menu"
          className="absolute top-10 right-0 w-[272px] rounded-md border border-line bg-card p-1 shadow-lg"
        >
          {items.length === 0 ? (
            <p className="px-3 py-4 text-center text-xs text-fg-muted">暂无会话</p>
          ) : (
            <ul className="max-h-80 overflow-y-auto">
              {items.map((session) => {
                const active = session.id === active_session_id;
                return (
                  <li key={session.id} data-session-entry={session.id} className="group flex items-center gap-1">
                    <button
                      type="button"
                      title={session.title}
                      aria-current={active ? "true" : undefined}
                      className={cn(
                        "min-w-0 flex-1 truncate rounded-sm px-2 py-1.5 text-left text-sm text-fg hover:bg-muted focus-visible:bg-muted focus-visible:outline-none",
                        active && "bg-brand-soft font-medium text-fg hover:bg-brand-soft-hover",
                      )}
                      onClick={() => {
                        onOpenChange(false);
                        onOpenSession(session.id);
                      }}
                    >
                      {short_title(session.title)}
                    </button>
                    <Button
                      variant="ghost"
                      size="icon-xs"
                      aria-label={`删除会话 ${session.title}`}
                      onClick={() => {
                        onOpenChange(false);
                        set_doomed(session);
                        set_confirming(true);
                      }}
                    >
                      <Trash2 />
                    </Button>
                  </li>
                );
              })}
            </ul>
          )}
        </nav>
      ) : null}
      <ConfirmDialog
        open={confirming}
        onOpenChange={set_confirming}
        title="删除会话"
        description={`确认删除会话「${doomed?.title ?? ""}」？该操作不可撤销。`}
        is_pending={is_deleting}
        onConfirm={() => void confirm_delete()}
      />
    </>
  );
}
