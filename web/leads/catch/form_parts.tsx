import type { ReactNode } from "react";
import { cn } from "@/core/cn";
import { Input } from "@/core/ui/input";

/** A labelled text input of the catch page's dialogs. */
export function TextField(props: {
  label: string;
  value: string;
  on_change: (value: string) => void;
  placeholder?: string;
  mono?: boolean;
  hint?: ReactNode;
  className?: string;
  max_length?: number;
}) {
  return (
    <label className={cn("flex min-w-0 flex-col gap-1.5", props.className)}>
      <span className="font-medium text-fg">{props.label}</span>
      <Input
        value={props.value}
        placeholder={props.placeholder}
        maxLength={props.max_length}
        className={props.mono ? "font-mono" : undefined}
        onChange={(event) => props.on_change(event.target.value)}
      />
      {props.hint ? <span className="text-xs text-fg-muted">{props.hint}</span> : null}
    </label>
  );
}
