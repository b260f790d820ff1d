import type { ComponentProps } from "react";
import { cn } from "@/core/cn";

export function Skeleton({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="skeleton" className={cn("animate-pulse rounded-sm bg-muted", className)} {...props} />;
}
