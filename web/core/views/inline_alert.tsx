import type { ReactNode } from "react";
import { CircleAlertIcon, CircleCheckIcon, InfoIcon, XIcon } from "lucide-react";
import { cn } from "@/core/cn";

export type InlineAlertProps = {
  variant: "error" | "success" | "info";
  message: ReactNode;
  on_close?: () => void;
  className?: string;
};

const LOOK = {
  error: { box: "border-danger/40 bg-danger/10 text-danger", Icon: CircleAlertIcon },
  success: { box: "border-success/40 bg-success/10 text-success", Icon: CircleCheckIcon },
  info: { box: "border-line bg-card text-fg-secondary", Icon: InfoIcon },
} as const;

export function InlineAlert({ variant, message, on_close, className }: InlineAlertProps) {
  const { box, Icon } = LOOK[variant];
  return (
    <div
      data-slot="inline-alert"
      data-variant={variant}
      role={variant === "error" ? "alert" : "status"}
      className={cn("flex items-start gap-2 rounded-md border px-3 py-2 text-sm", box, className)}
    >
      <Icon className="mt-0.5 size-4 shrink-0" />
      <div className="min-w-0 flex-1 break-words">{message}</div>
      {on_close && (
        <button
          type="button"
          aria-label="关闭提示"
          onClick={on_close}
          className="shrink-0 rounded-sm p-0.5 opacity-70 hover:opacity-100"
        >
          <XIcon className="size-4" />
        </button>
      )}
    </div>
  );
}
