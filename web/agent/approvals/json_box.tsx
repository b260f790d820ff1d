import { cn } from "@/core/cn";
import { approval_json } from "./types";

/**
 * A before / after / rollback value as indented JSON in a box that scrolls past its
 * height. It takes the keyboard focus so its overflow can be read without a mouse.
 */
export function JsonBox({ label, value, className }: { label: string; value: unknown; className?: string }) {
  return (
    <figure className="flex min-w-0 flex-col gap-1">
      <figcaption className="text-xs font-medium text-fg-muted">{label}</figcaption>
      <pre
        tabIndex={0}
        aria-label={label}
        className={cn(
          "overflow-auto rounded-sm border border-line bg-muted/50 px-2.5 py-2 font-mono text-xs leading-5 text-fg outline-none focus-visible:ring-2 focus-visible:ring-brand/40",
          className,
        )}
      >
        {approval_json(value)}
      </pre>
    </figure>
  );
}
