import type { ReactNode } from "react";

/** A section's name on the left, its actions on the right. */
export function SectionHeading({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <h3 className="mr-auto text-sm font-semibold">{title}</h3>
      {children}
    </div>
  );
}
