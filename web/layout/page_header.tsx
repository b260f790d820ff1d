import type { ReactNode } from "react";
import { cn } from "@/core/cn";

/** Title, optional one-line description, optional 32 px action row on the right. */
export function PageHeader(props: { title: ReactNode; description?: ReactNode; actions?: ReactNode; className?: string }) {
  return (
    <div data-slot="page-header" className={cn("flex flex-wrap items-start justify-between gap-3 pb-4 pt-1", props.className)}>
      <div className="min-w-0">
        <h1 className="text-xl font-semibold text-fg">{props.title}</h1>
        {props.description ? <p className="mt-1 truncate text-sm text-fg-muted">{props.description}</p> : null}
      </div>
      {props.actions ? (
        <div className="flex items-center gap-2 [&_button]:h-8 [&_input]:h-8 [&_[data-slot=select-trigger]]:h-8">{props.actions}</div>
      ) : null}
    </div>
  );
}
