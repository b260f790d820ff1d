import type { ReactNode } from "react";
import { InboxIcon } from "lucide-react";
import { cn } from "@/core/cn";

export type EmptyStateProps = {
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  icon?: ReactNode;
  className?: string;
};

/** For an empty list and for a load failure alike. */
export function EmptyState({ title, description, action, icon, className }: EmptyStateProps) {
  return (
    <div
      data-slot="empty-state"
      className={cn("flex flex-col items-center justify-center gap-3 px-6 py-12 text-center", className)}
    >
      <div className="flex size-12 items-center justify-center rounded-full bg-muted text-fg-muted [&_svg]:size-6">
        {icon ?? <InboxIcon />}
      </div>
      <div className="text-sm font-medium text-fg">{title}</div>
      {description !== undefined && <div className="max-w-sm text-sm text-fg-muted">{description}</div>}
      {action !== undefined && <div className="mt-1">{action}</div>}
    </div>
  );
}
