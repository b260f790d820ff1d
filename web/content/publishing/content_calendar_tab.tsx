import { useCallback, useEffect, useMemo, useState } from "react";
import { ChevronLeftIcon, ChevronRightIcon } from "lucide-react";
import { cn } from "@/core/cn";
import { current_month, format_datetime, format_time } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import type { CalendarEntry, ContentItem, ContentOptions, ContentPageActions } from "../types";
import {
  CELL_ENTRIES,
  entry_platform,
  entry_status,
  entry_title,
  first_of,
  group_by_day,
  is_node,
  month_cells,
  month_heading,
  shanghai_day,
  shanghai_month,
  step_month,
  TOOLTIP_ENTRIES,
} from "./calendar_grid";
import { DateTimePicker } from "./date_time_picker";
import { local_value_to_iso } from "./local_time";
import { add_calendar_entry, cancel_calendar_entry, fetch_calendar } from "./publish_api";

export interface ContentCalendarTabProps {
  items: ContentItem[];
  options: ContentOptions | null;
  actions: ContentPageActions;
}

const WEEK = ["一", "二", "三", "四", "五", "六", "日"];
const LOAD_FAILED = "内容日历加载失败";

type Month = { entries: CalendarEntry[]; loading: boolean; error: string | null };

function use_calendar_month(month: string) {
  const [state, set_state] = useState<Month>({ entries: [], loading: true, error: null });
  const [round, set_round] = useState(0);
  useEffect(() => {
    // An answer for a month no longer shown, or after the tab has gone, is dropped.
    const controller = new AbortController();
    set_state((prev) => ({ ...prev, loading: true }));
    fetch_calendar(month, controller.signal).then(
      (entries) => !controller.signal.aborted && set_state({ entries, loading: false, error: null }),
      (error: unknown) => {
        if (controller.signal.aborted) return;
        const message = error instanceof Error && error.message ? error.message : LOAD_FAILED;
        set_state({ entries: [], loading: false, error: message });
      },
    );
    return () => controller.abort();
  }, [month, round]);
  const reload = useCallback(() => set_round((r) => r + 1), []);
  return { ...state, reload };
}

function EntryLine({ entry }: { entry: CalendarEntry }) {
  return (
    <span
      className={cn(
        "block truncate text-xs",
        entry.status === "published" && "text-success",
        entry.status === "canceled" && "text-fg-muted line-through",
      )}
    >
      {`${format_time(entry.scheduled_at)} ${entry_title(entry)}`}
    </span>
  );
}

export function ContentCalendarTab({ items, options, actions }: ContentCalendarTabProps) {
  const [month, set_month] = useState(() => current_month());
  const [selected, set_selected] = useState<string | null>(null);
  const [content_id, set_content_id] = useState("");
  const [time, set_time] = useState("");
  const [cancelling, set_cancelling] = useState<CalendarEntry | null>(null);
  const [pending_id, set_pending_id] = useState<string | null>(null);
  const calendar = use_calendar_month(month);
  const days = useMemo(() => group_by_day(calendar.entries), [calendar.entries]);
  const today = shanghai_day(new Date().toISOString());

  const go = (next: string) => {
    set_month(next);
    set_selected(null);
  };

  const add = async () => {
    const item = items.find((i) => i.id === content_id);
    const scheduled_at = local_value_to_iso(time);
    if (!item || !scheduled_at) return;
    actions.set_busy(true);
    const result = await add_calendar_entry({
      content_id: item.id,
      title: item.title,
      platform_code: item.platform_code,
      scheduled_at,
    });
    actions.set_busy(false);
    if (!result.ok) return notify.error(result.message);
    set_time("");
    notify.success("排期已创建");
    const target = shanghai_month(scheduled_at) ?? month;
    if (target !== month) go(target);
    else calendar.reload();
  };

  const cancel = async () => {
    if (!cancelling) return;
    set_pending_id(cancelling.id);
    const result = await cancel_calendar_entry(cancelling.id);
    set_pending_id(null);
    if (!result.ok) return notify.error(result.message);
    notify.success("排期已取消");
    set_cancelling(null);
    calendar.reload();
  };

  const selected_entries = selected ? (days.get(selected) ?? []) : [];

  return (
    <Card data-slot="content-calendar">
      <CardHeader>
        <CardTitle>内容日历</CardTitle>
        <CardDescription>按计划时间排期，发布后状态更新；按本地日期检索与切换月份</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <div className="flex flex-wrap items-center gap-3" role="group" aria-label="新增排期">
          <Select value={content_id} onValueChange={set_content_id}>
            <SelectTrigger aria-label="排期内容" className="w-72 data-[placeholder]:text-fg-muted">
              <SelectValue placeholder="选择内容" />
            </SelectTrigger>
            <SelectContent>
              {items.map((item) => (
                <SelectItem key={item.id} value={item.id}>
                  {item.title}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <DateTimePicker label="排期时间" value={time} onChange={set_time} />
          <Button disabled={actions.busy || !content_id || !time} onClick={() => void add()}>
            新增排期
          </Button>
        </div>

        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-base font-medium">{month_heading(month, calendar.entries.length)}</h3>
          <div className="flex gap-2">
            <Button size="sm" variant="outline" onClick={() => go(step_month(month, -1))}>
              <ChevronLeftIcon />
              上月
            </Button>
            <Button size="sm" variant="outline" onClick={() => go(current_month())}>
              今天
            </Button>
            <Button size="sm" variant="outline" onClick={() => go(step_month(month, 1))}>
              下月
              <ChevronRightIcon />
            </Button>
          </div>
        </div>

        {calendar.error !== null && <InlineAlert variant="error" message={calendar.error} />}
        {calendar.loading ? (
          <SkeletonList rows={4} />
        ) : (
          <div className="grid grid-cols-7 gap-1" data-slot="calendar-grid" data-month={month}>
            {WEEK.map((day) => (
              <div key={day} className="py-1 text-center text-xs text-fg-muted">
                {day}
              </div>
            ))}
            {month_cells(month).map((date, index) => {
              if (date === null) return <div key={`blank-${index}`} data-slot="calendar-blank" />;
              const list = days.get(date) ?? [];
              const cell = first_of(list, CELL_ENTRIES);
              const is_selected = selected === date;
              const button = (
                <button
                  type="button"
                  data-date={date}
                  aria-pressed={is_selected}
                  onClick={() => set_selected(is_selected ? null : date)}
                  className={cn(
                    "flex h-24 w-full min-w-0 flex-col gap-0.5 overflow-hidden rounded-sm border border-line p-1.5 text-left outline-none hover:bg-muted/50 focus-visible:ring-2 focus-visible:ring-brand/60",
                    date === today && "border-brand",
                    is_selected && "border-brand-accent bg-brand-soft",
                  )}
                >
                  <span className="text-xs font-medium text-fg">{Number(date.slice(8))}</span>
                  {cell.shown.map((entry) => (
                    <EntryLine key={entry.id} entry={entry} />
                  ))}
                  {cell.more > 0 && <span className="text-xs text-fg-muted">{`还有 ${cell.more} 条`}</span>}
                </button>
              );
              if (list.length === 0) return <div key={date}>{button}</div>;
              const tip = first_of(list, TOOLTIP_ENTRIES);
              return (
                <Tooltip key={date} delayDuration={200}>
                  <TooltipTrigger asChild>{button}</TooltipTrigger>
                  <TooltipContent className="flex max-w-sm flex-col gap-0.5" data-slot="calendar-tip">
                    <span className="font-medium">{date}</span>
                    {tip.shown.map((entry) => (
                      <span key={entry.id}>
                        {[format_time(entry.scheduled_at), entry_title(entry), entry_platform(entry, options), entry_status(entry).label].join(" · ")}
                      </span>
                    ))}
                    {tip.more > 0 && <span className="text-fg-muted">{`还有 ${tip.more} 条，点击查看全部`}</span>}
                  </TooltipContent>
                </Tooltip>
              );
            })}
          </div>
        )}

        {selected !== null && (
          <section aria-label={`${selected} 排期`} className="flex flex-col gap-2 rounded-md border border-line p-3" data-slot="calendar-day">
            <div className="flex items-center justify-between">
              <h4 className="text-sm font-medium">{`${selected} 排期（${selected_entries.length}）`}</h4>
              <Button size="sm" variant="ghost" onClick={() => set_selected(null)}>
                收起
              </Button>
            </div>
            {selected_entries.length === 0 ? (
              <p className="text-sm text-fg-muted">当天没有排期，可在上方表单新增。</p>
            ) : (
              <Table>
                <TableHeader>
                  <TableRow>
                    <TableHead>时间</TableHead>
                    <TableHead>内容</TableHead>
                    <TableHead>平台</TableHead>
                    <TableHead>状态</TableHead>
                    <TableHead>操作</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {selected_entries.map((entry) => {
                    const status = entry_status(entry);
                    return (
                      <TableRow key={entry.id}>
                        <TableCell>{format_time(entry.scheduled_at)}</TableCell>
                        <TableCell>{entry_title(entry)}</TableCell>
                        <TableCell>{entry_platform(entry, options)}</TableCell>
                        <TableCell>
                          <Badge variant={status.badge}>{status.label}</Badge>
                        </TableCell>
                        <TableCell>
                          {entry.status === "planned" ? (
                            <Button
                              size="xs"
                              variant="ghost"
                              className="text-danger hover:text-danger"
                              disabled={pending_id === entry.id}
                              onClick={() => set_cancelling(entry)}
                            >
                              {is_node(entry) ? "取消节点" : "取消排期"}
                            </Button>
                          ) : (
                            "—"
                          )}
                        </TableCell>
                      </TableRow>
                    );
                  })}
                </TableBody>
              </Table>
            )}
          </section>
        )}
      </CardContent>
      <ConfirmDialog
        open={cancelling !== null}
        onOpenChange={(open) => !open && set_cancelling(null)}
        title="取消排期"
        description={
          cancelling
            ? `${format_datetime(cancelling.scheduled_at)} · ${entry_title(cancelling)}；取消后保留历史记录，但不再作为待发布计划。`
            : ""
        }
        confirm_label="确认取消"
        is_pending={pending_id !== null}
        onConfirm={() => void cancel()}
      />
    </Card>
  );
}
