// A long history is opened at its newest messages; older ones come in as the
// reader scrolls up. Only what is near the screen is rendered, so opening 500
// messages costs about what opening a few dozen does.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

/** Messages rendered when a history opens, and added per step upwards. */
export const HISTORY_WINDOW_STEP = 20;
/** Older messages come in once the reader is this close to the top. */
const NEAR_TOP_PX = 800;

function scroll_parent_of(element: HTMLElement): HTMLElement {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll" || overflow === "overlay") return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/**
 * How many of the oldest messages are still left out. The window restarts when
 * the list starts with another message (another session's history); messages
 * appended at the end are always shown.
 */
export function use_history_window(
  first_id: string | undefined,
  count: number,
): { hidden: number; root_ref: (element: HTMLElement | null) => void } {
  // The view's root comes and goes (a skeleton stands in while loading), so it is state.
  const [root, root_ref] = useState<HTMLElement | null>(null);
  const [window_state, set_window_state] = useState(() => ({ first_id, hidden: Math.max(0, count - HISTORY_WINDOW_STEP) }));
  let hidden = window_state.hidden;
  if (window_state.first_id !== first_id) {
    hidden = Math.max(0, count - HISTORY_WINDOW_STEP);
    set_window_state({ first_id, hidden });
  }
  hidden = Math.min(hidden, count);

  // Where the oldest shown message stood before older ones were put above it.
  const anchor = useRef<{ element: Element; top: number } | null>(null);
  const hidden_ref = useRef(hidden);
  hidden_ref.current = hidden;

  const reveal = useCallback(() => {
    if (!root || hidden_ref.current === 0 || anchor.current) return;
    const first = root.querySelector("[data-message-id]");
    if (first) anchor.current = { element: first, top: first.getBoundingClientRect().top };
    set_window_state((state) => ({ ...state, hidden: Math.max(0, state.hidden - HISTORY_WINDOW_STEP) }));
  }, [root]);

  useLayoutEffect(() => {
    if (!root) return;
    const container = scroll_parent_of(root);
    const held = anchor.current;
    anchor.current = null;
    if (held && held.element.isConnected) {
      // Keep what the reader looks at where it was.
      container.scrollTop += held.element.getBoundingClientRect().top - held.top;
    }
    // A window that does not reach far above the screen cannot be scrolled up
    // into, so it grows until it does.
    if (hidden > 0 && container.scrollHeight - container.clientHeight < NEAR_TOP_PX) reveal();
  }, [hidden, count, root, reveal]);

  useEffect(() => {
    if (!root) return;
    const container = scroll_parent_of(root);
    const target: HTMLElement | Window = container === document.scrollingElement ? window : container;
    const on_scroll = () => {
      if (hidden_ref.current > 0 && container.scrollTop < NEAR_TOP_PX) reveal();
    };
    target.addEventListener("scroll", on_scroll, { passive: true });
    return () => target.removeEventListener("scroll", on_scroll);
  }, [root, reveal]);

  return { hidden, root_ref };
}
