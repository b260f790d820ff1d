import { useState } from "react";
import { Popover as PopoverPrimitive } from "radix-ui";
import { CalendarIcon, ChevronLeftIcon, ChevronRightIcon } from "lucide-react";
import { cn } from "@/core/cn";
import { Button } from "@/core/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import {
  display_local_value,
  is_past_day,
  local_value_of,
  picker_start,
  step_year_month,
  sunday_first_days,
  type LocalParts,
} from "./local_time";

export interface DateTimePickerProps {
  /** yyyy-MM-ddTHH:mm in this computer's zone, or "" for none. */
  value: string;
  onChange: (value: string) => void;
  /** The field's accessible name; the hour and minute selects are named after it. */
  label: string;
  disabled?: boolean;
  className?: string;
}

const WEEKDAYS = ["日", "一", "二", "三", "四", "五", "六"];
const two_digits = (n: number) => String(n).padStart(2, "0");

/** 00 to count − 1. */
function TwoDigitSelect({ label, count, value, onChange }: { label: string; count: number; value: number; onChange: (value: number) => void }) {
  return (
    <Select value={two_digits(value)} onValueChange={(v) => onChange(Number(v))}>
      <SelectTrigger size="sm" aria-label={label} className="w-20">
        <SelectValue />
      </SelectTrigger>
      <SelectContent className="max-h-60">
        {Array.from({ length: count }, (_, i) => (
          <SelectItem key={i} value={two_digits(i)}>
            {two_digits(i)}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

type Draft = LocalParts & { view_year: number; view_month: number };

function draft_from(value: string): Draft {
  const start = picker_start(value, new Date());
  return { ...start, view_year: start.year, view_month: start.month };
}

/**
 * A local date and time for publishing and scheduling. The pop-up closes on a press
 * outside it or Escape; the hour and minute lists are layers of their own, so a press
 * inside an open list does not close it.
 */
export function DateTimePicker({ value, onChange, label, disabled, className }: DateTimePickerProps) {
  const [open, set_open] = useState(false);
  const [draft, set_draft] = useState<Draft>(() => draft_from(value));
  const shown = display_local_value(value);
  const now = new Date();

  const open_change = (next: boolean) => {
    if (next) set_draft(draft_from(value));
    set_open(next);
  };
  const finish = (next: string | null) => {
    if (next !== null) onChange(next);
    set_open(false);
  };
  const view = (delta: number) =>
    set_draft((d) => {
      const next = step_year_month(d.view_year, d.view_month, delta);
      return { ...d, view_year: next.year, view_month: next.month };
    });

  return (
    <PopoverPrimitive.Root open={open} onOpenChange={open_change}>
      <PopoverPrimitive.Trigger asChild disabled={disabled}>
        <Button
          variant="outline"
          aria-label={`${label}：${shown || "选择日期时间"}`}
          data-slot="date-time-picker"
          className={cn("w-52 justify-start font-normal", !shown && "text-fg-muted", className)}
        >
          <CalendarIcon />
          {shown || "选择日期时间"}
        </Button>
      </PopoverPrimitive.Trigger>
      <PopoverPrimitive.Portal>
        <PopoverPrimitive.Content
          aria-label={label}
          align="start"
          sideOffset={6}
          collisionPadding={8}
          data-slot="date-time-popup"
          className="z-50 flex w-72 flex-col gap-3 rounded-md border border-line bg-card p-3 text-fg shadow-lg"
        >
          <div className="flex items-center justify-between">
            <Button variant="ghost" size="icon-sm" aria-label="上一个月" onClick={() => view(-1)}>
              <ChevronLeftIcon />
            </Button>
            <span className="text-sm font-medium" aria-live="polite">
              {`${draft.view_year}年${draft.view_month}月`}
            </span>
            <Button variant="ghost" size="icon-sm" aria-label="下一个月" onClick={() => view(1)}>
              <ChevronRightIcon />
            </Button>
          </div>
          <div className="grid grid-cols-7 gap-1 text-center text-xs" role="group" aria-label="日期">
            {WEEKDAYS.map((day) => (
              <span key={day} className="py-1 text-fg-muted" aria-hidden>
                {day}
              </span>
            ))}
            {sunday_first_days(draft.view_year, draft.view_month).map((day, i) => {
              if (day === null) return <span key={`blank-${i}`} />;
              const chosen = draft.year === draft.view_year && draft.month === draft.view_month && draft.day === day;
              return (
                <button
                  key={day}
                  type="button"
                  aria-label={`${draft.view_year}年${draft.view_month}月${day}日`}
                  aria-pressed={chosen}
                  disabled={is_past_day(draft.view_year, draft.view_month, day, now)}
                  onClick={() => set_draft((d) => ({ ...d, year: d.view_year, month: d.view_month, day }))}
                  className={cn(
                    "h-8 rounded-sm text-sm outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-brand/60 disabled:pointer-events-none disabled:text-fg-disabled",
                    chosen && "bg-brand-solid text-fg hover:bg-brand-solid/90",
                  )}
                >
                  {day}
                </button>
              );
            })}
          </div>
          <div className="flex items-center gap-2 text-sm">
            <span className="text-fg-secondary">时间</span>
            <TwoDigitSelect label={`${label}（小时）`} count={24} value={draft.hour} onChange={(hour) => set_draft((d) => ({ ...d, hour }))} />
            <span aria-hidden>:</span>
            <TwoDigitSelect label={`${label}（分钟）`} count={60} value={draft.minute} onChange={(minute) => set_draft((d) => ({ ...d, minute }))} />
          </div>
          <div className="flex justify-end gap-2">
            <Button variant="ghost" size="sm" onClick={() => finish("")}>
              清除
            </Button>
            <Button variant="outline" size="sm" onClick={() => finish(null)}>
              取消
            </Button>
            <Button size="sm" onClick={() => finish(local_value_of(draft))}>
              确定
            </Button>
          </div>
        </PopoverPrimitive.Content>
      </PopoverPrimitive.Portal>
    </PopoverPrimitive.Root>
  );
}
