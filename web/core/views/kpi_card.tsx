import type { ReactNode } from "react";
import { MinusIcon, TrendingDownIcon, TrendingUpIcon } from "lucide-react";
import { cn } from "@/core/cn";

export type KpiTrend = "up" | "down" | "flat";

export type KpiCardProps = {
  label: ReactNode;
  value: ReactNode;
  suffix?: ReactNode;
  /** A change text such as "+12%"; shown with the trend's icon. */
  change?: ReactNode;
  trend?: KpiTrend;
  hint?: ReactNode;
  className?: string;
};

const TREND_LOOK = {
  up: { Icon: TrendingUpIcon, tone: "text-success" },
  down: { Icon: TrendingDownIcon, tone: "text-danger" },
  flat: { Icon: MinusIcon, tone: "text-fg-muted" },
} as const;

/** One counter: small label, large monospaced value, then an optional change and hint. */
export function KpiCard({ label, value, suffix, change, trend = "flat", hint, className }: KpiCardProps) {
  const { Icon, tone } = TREND_LOOK[trend];
  return (
    <div data-slot="kpi-card" className={cn("flex min-w-0 flex-col gap-1 rounded-lg border border-line bg-card px-4 py-3", className)}>
      <div className="text-xs text-fg-muted">{label}</div>
      <div className="flex items-baseline gap-1">
        <span data-slot="kpi-value" className="font-mono text-2xl font-semibold tabular-nums text-fg">
          {value}
        </span>
        {suffix !== undefined ? <span className="text-sm text-fg-muted">{suffix}</span> : null}
      </div>
      {change !== undefined ? (
        <div data-trend={trend} className={cn("flex items-center gap-1 text-xs", tone)}>
          <Icon className="size-3.5" aria-hidden />
          <span>{change}</span>
        </div>
      ) : null}
      {hint !== undefined ? <div className="truncate text-xs text-fg-muted">{hint}</div> : null}
    </div>
  );
}
