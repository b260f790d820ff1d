import { forwardRef } from "react";
import { drag_strip_handlers } from "./drag_strip";

/** The right-hand conversation drawer; its body is a stand-in until the chat view exists. */
export const SessionDrawer = forwardRef<HTMLElement, { open: boolean }>(function SessionDrawer(props, ref) {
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
      <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 px-6 text-center">
        <p className="text-sm text-fg-secondary">AI 会话</p>
        <p className="text-xs text-fg-muted">此功能正在建设中</p>
      </div>
    </aside>
  );
});
