import type { ComponentProps } from "react";
import { cn } from "@/core/cn";

export function Input({ className, type, ...props }: ComponentProps<"input">) {
  return (
    <input
      type={type}
      data-slot="input"
      className={cn(
        "h-9 w-full min-w-0 rounded-sm border border-line bg-page px-3 py-1 text-sm text-fg outline-none transition-colors placeholder:text-fg-disabled focus-visible:border-brand focus-visible:ring-2 focus-visible:ring-brand/30 disabled:cursor-not-allowed disabled:opacity-50 aria-invalid:border-danger file:border-0 file:bg-transparent file:text-sm file:text-fg",
        className,
      )}
      {...props}
    />
  );
}
