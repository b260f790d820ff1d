import { useState } from "react";
import { Popover as PopoverPrimitive } from "radix-ui";
import { CalendarIcon, CheckIcon, ChevronLeftIcon, ChevronRightIcon } from "lucide-react";
import { cn } from "@/core/cn";
import { Button } from "@/core/ui/button";
import {
  PRESET_LABELS,
  PRESET_ORDER,
  begin_custom,
  click_day,
  day_name,
  day_of,
  draft_of,
  month_cells,
  opening_month,
  preset_range,
  range_days_text,
  step_month,
  ymd_of_day,
  type DateRange,
  type RangeDraft,
  type YearMonth,
} from "./date_range";

export interface DateRangePickerProps {
  value: DateRange;
  onChange: (range: DateRange) => void;
  /** The clock deciding "today"; the current time when left out. */
  now?: Date;
}

const WEEKDAYS = ["日", "一", "二", "三", "四", "五", "六"];

function MonthGrid({
  month,
  draft,
  today,
  on_pick,
}: {
  month: YearMonth;
  draft: RangeDraft;
  today: number;
  on_pick: (day: number) => void;
}) {
  const caption = `${month.year}年${month.month}月`;
  const last = draft.end ?? draft.start;
  return (
    <div className="flex w-60 flex-col gap-2" data-slot="range-month">
      <p className="text-center text-sm font-medium">{caption}</p>
      <div className="grid grid-cols-7 gap-y-1 text-center text-xs" role="group" aria-label={caption}>
        {WEEKDAYS.map((name) => (
          <span key={name} className="py-1 text-fg-muted" aria-hidden>
            {name}
          </span>
        ))}
        {month_cells(month).map((day, i) => {
          if (day === null) return <span key={`blank-${i}`} />;
          const is_end = day === draft.start || day === last;
          const between = draft.end !== null && day > draft.start && day < draft.end;
          return (
            <button
              key={day}
              type="button"
              aria-label={day_name(day)}
              aria-pressed={is_end}
              data-in-range={between || undefined}
              disabled={day > today}
              onClick={() => on_pick(day)}
              className={cn(
                "h-8 text-sm outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-brand/60 disabled:pointer-events-none disabled:text-fg-disabled",
                between ? "bg-brand-soft" : "rounded-sm",
                is_end && "rounded-sm bg-brand-solid text-fg hover:bg-brand-solid/90",
              )}
            >
              {ymd_of_day(day).day}
            </button>
          );
        })}
      </div>
    </div>
  );
}

/**
 * The time window of the billing reads: six presets and a custom range picked on two
 * months of UTC days. A preset applies at once; a custom range applies when its
 * second day is clicked. Closing half way (a press outside, Escape) keeps the old range.
 */
export function DateRangePicker({ value, onChange, now }: DateRangePickerProps) {
  const [open, set_open] = useState(false);
  const [draft, set_draft] = useState<RangeDraft>(() => draft_of(value, now));
  const [left, set_left] = useState<YearMonth>(() => opening_month(draft.start, draft.end ?? draft.start));
  const today = day_of(now ?? new Date());

  const open_change = (next: boolean) => {
    if (next) {
      const fresh = draft_of(value, now);
      set_draft(fresh);
      set_left(opening_month(fresh.start, fresh.end ?? fresh.start));
    }
    set_open(next);
  };
  const apply = (range: DateRange) => {
    onChange(range);
    set_open(false);
  };
  const pick = (day: number) => {
    const next = click_day(draft, day);
    set_draft(next.draft);
    if (next.done) apply(next.done);
  };
  const right = step_month(left, 1);

  return (
    <PopoverPrimitive.Root open={open} onOpenChange={open_change}>
      <PopoverPrimitive.Trigger asChild>
        <Button
          variant="outline"
          aria-label={`时间维度 ${PRESET_LABELS[value.preset]} ${range_days_text(value)}`}
          data-slot="date-range-picker"
          className="justify-start font-normal"
        >
          <CalendarIcon />
          <span className="text-fg-muted">时间维度</span>
          <span>{PRESET_LABELS[value.preset]}</span>
          <span className="tabular-nums">{range_days_text(value)}</span>
        </Button>
      </PopoverPrimitive.Trigger>
      <PopoverPrimitive.Portal>
        <PopoverPrimitive.Content
          aria-label="时间维度"
          align="start"
          sideOffset={6}
          collisionPadding={8}
          data-slot="date-range-popup"
          className="z-50 flex gap-4 rounded-md border border-line bg-card p-3 text-fg shadow-lg"
        >
          <div className="flex w-24 flex-col gap-1 border-r border-line pr-3" role="group" aria-label="快捷时间">
            {PRESET_ORDER.map((preset) => {
              const current = draft.preset === preset;
              return (
                <Button
                  key={preset}
                  variant="ghost"
                  size="sm"
                  aria-pressed={current}
                  className={cn("justify-between px-2", current && "text-fg")}
                  onClick={() => apply(preset_range(preset, now ?? new Date()))}
                >
                  {PRESET_LABELS[preset]}
                  {current && <CheckIcon aria-hidden className="text-brand-accent" />}
                </Button>
              );
            })}
            <Button
              variant="ghost"
              size="sm"
              aria-pressed={draft.preset === "custom"}
              className={cn("justify-between px-2", draft.preset === "custom" && "text-fg")}
              onClick={() => set_draft(begin_custom(draft))}
            >
              {PRESET_LABELS.custom}
              {draft.preset === "custom" && <CheckIcon aria-hidden className="text-brand-accent" />}
            </Button>
          </div>
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between">
              <Button variant="ghost" size="icon-sm" aria-label="上一个月" onClick={() => set_left(step_month(left, -1))}>
                <ChevronLeftIcon />
              </Button>
              <Button variant="ghost" size="icon-sm" aria-label="下一个月" onClick={() => set_left(step_month(left, 1))}>
                <ChevronRightIcon />
              </Button>
            </div>
            <div className="flex gap-4">
              <MonthGrid month={left} draft={draft} today={today} on_pick={pick} />
              <MonthGrid month={right} draft={draft} today={today} on_pick={pick} />
            </div>
            <p className="min-h-4 text-xs text-fg-muted" aria-live="polite">
              {draft.end === null ? "请选择结束日期" : ""}
            </p>
          </div>
        </PopoverPrimitive.Content>
      </PopoverPrimitive.Portal>
    </PopoverPrimitive.Root>
  );
}
