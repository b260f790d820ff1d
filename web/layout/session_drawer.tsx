import { forwardRef, lazy, Suspense } from "react";
import { SkeletonList } from "@/core/views/skeleton_list";
import { drag_strip_handlers } from "./drag_strip";

// The chat is its own chunk: the drawer is open at start, so it is asked for as the
// frame first renders, without weighing on the frame's own download.
const ChatView = lazy(() => import("@/agent/chat/chat_view"));

export type SessionDrawerProps = {
  open: boolean;
  /** The drawer's own conversation; none shows the landing view. */
  session_id: string | null;
  onSessionCreated: (session_id: string) => void;
};

/** The right-hand conversation drawer, holding a chat view of its own. */
export const SessionDrawer = forwardRef<HTMLElement, SessionDrawerProps>(function SessionDrawer(props, ref) {
  return (
    <aside
      ref={ref}
      aria-label="会话"
      data-state={props.open ? "open" : "closed"}
      hidden={!props.open}
      className="absolute inset-y-0 right-0 z-30 flex w-[640px] max-w-full flex-col border-l border-line bg-panel shadow-2xl"
    >
      <div className="flex h-header shrink-0 items-center px-4 text-xs text-fg-muted select-none" {...drag_strip_handlers}>
        按 Esc 关闭会话
      </div>
      <div className="min-h-0 flex-1" data-slot="drawer-chat">
        <Suspense fallback={<SkeletonList rows={3} />}>
          <ChatView session_id={props.session_id} onSessionCreated={props.onSessionCreated} allow_overview={false} />
        </Suspense>
      </div>
    </aside>
  );
});
