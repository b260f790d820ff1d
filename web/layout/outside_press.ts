import { useEffect, useRef } from "react";

// Layers that sit above the frame: a press inside one of them belongs to that
// layer, not to the page behind it.
const SIDEBAR_EXEMPT = '[role="dialog"], [role="alertdialog"], [role="menu"], [data-slot="dialog-overlay"]';
const DRAWER_EXEMPT =
  '[data-session-drawer-control], [role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"], ' +
  '[data-radix-popper-content-wrapper], [data-slot="dialog-overlay"]';

export function is_exempt_press(target: EventTarget | null, exempt: "sidebar" | "drawer"): boolean {
  if (!(target instanceof Element)) return false;
  return target.closest(exempt === "sidebar" ? SIDEBAR_EXEMPT : DRAWER_EXEMPT) !== null;
}

/** Calls `on_outside` for a mouse press outside `ref` while `active`, skipping exempt layers. */
export function use_outside_press(
  ref: React.RefObject<HTMLElement | null>,
  active: boolean,
  exempt: "sidebar" | "drawer",
  on_outside: () => void,
): void {
  const handler = useRef(on_outside);
  handler.current = on_outside;
  useEffect(() => {
    if (!active) return;
    const listener = (event: MouseEvent) => {
      const element = ref.current;
      if (!element || element.contains(event.target as Node)) return;
      if (is_exempt_press(event.target, exempt)) return;
      handler.current();
    };
    document.addEventListener("mousedown", listener);
    return () => document.removeEventListener("mousedown", listener);
  }, [ref, active, exempt]);
}
