import type { ReactElement } from "react";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";

/**
 * Says why a button is (or is not) usable. A disabled button takes no pointer or focus,
 * so the tip hangs on a wrapper that takes focus in its place; an enabled one keeps the
 * focus itself (`focusable` false).
 */
export function ActionTip({ tip, focusable = true, children }: { tip: string | null; focusable?: boolean; children: ReactElement }) {
  if (tip === null) return children;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span
          tabIndex={focusable ? 0 : undefined}
          className="inline-flex rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-brand/60"
        >
          {children}
        </span>
      </TooltipTrigger>
      <TooltipContent>{tip}</TooltipContent>
    </Tooltip>
  );
}
