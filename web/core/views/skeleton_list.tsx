import { cn } from "@/core/cn";
import { Skeleton } from "@/core/ui/skeleton";

/** Grey pulsing bars shown while a list or form loads. */
export function SkeletonList({ rows = 4, className }: { rows?: number; className?: string }) {
  return (
    <div data-slot="skeleton-list" aria-busy="true" className={cn("flex flex-col gap-3", className)}>
      {Array.from({ length: rows }, (_, i) => (
        <Skeleton key={i} className="h-9 w-full" />
      ))}
    </div>
  );
}
