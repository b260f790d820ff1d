import type { ReactNode } from "react";
import { Badge, type BadgeVariant } from "@/core/ui/badge";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";

/** A badge that explains itself on hover or focus when there is something to say. */
export function BadgeWithTip({ variant, label, tip }: { variant: BadgeVariant; label: string; tip: ReactNode }) {
  if (!tip) return <Badge variant={variant}>{label}</Badge>;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Badge variant={variant} tabIndex={0} className="cursor-help">
          {label}
        </Badge>
      </TooltipTrigger>
      <TooltipContent className="break-all">{tip}</TooltipContent>
    </Tooltip>
  );
}
