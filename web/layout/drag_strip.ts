import type { MouseEvent } from "react";
import { start_dragging, toggle_maximize } from "@/core/bridge";

/**
 * Makes an empty strip act as the window's title bar. Only presses on the strip
 * itself count, so buttons placed on it keep working; the second press of a
 * double click must not start a drag, or the maximise toggle would fight it.
 */
export const drag_strip_handlers = {
  onMouseDown(event: MouseEvent<HTMLElement>) {
    if (event.target !== event.currentTarget || event.button !== 0 || event.detail >= 2) return;
    void start_dragging().catch(() => {});
  },
  onDoubleClick(event: MouseEvent<HTMLElement>) {
    if (event.target !== event.currentTarget) return;
    void toggle_maximize().catch(() => {});
  },
};
