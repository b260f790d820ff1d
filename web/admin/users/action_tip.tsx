import type { ReactElement } from "react";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";

/**
 * Says why a button is disabled by a rule. A disabled button takes no pointer or
 * focus, so the tip hangs on a focusable wrapper around it.
 */
export function ActionTip({ tip, children }: { tip: string | null; children: ReactElement }) {
  if (tip === null) return children;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span tabIndex={0} className="inline-flex rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-brand/60">
          {children}
        </span>
      </TooltipTrigger>
      <TooltipContent>{tip}</TooltipContent>
    </Tooltip>
  );
}
