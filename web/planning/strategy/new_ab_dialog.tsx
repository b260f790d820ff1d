import { useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { METRIC_OPTIONS, MIN_SAMPLE, b_options, content_option_label } from "./logic";
import { create_ab_test } from "./strategy_api";
import type { Runner } from "./suggestion_views";
import type { ContentOption, Metric, RangeDays } from "./types";

const MISSING_FIELDS_TEXT = "请填写测试名称并选择两个内容版本";

type Draft = { name: string; a: string; b: string; metric: Metric };
const EMPTY_DRAFT: Draft = { name: "", a: "", b: "", metric: "click_rate" };

export function NewAbTestDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  options: ContentOption[];
  range_days: RangeDays;
  runner: Runner;
}) {
  const [draft, set_draft] = useState<Draft>(EMPTY_DRAFT);
  const choices_b = b_options(props.options, draft.a);
  const busy = props.runner.running !== null;

  const choose_a = (a: string) =>
    // B stays only while it is still one of A's choices.
    set_draft((d) => ({ ...d, a, b: b_options(props.options, a).some((o) => o.content_id === d.b) ? d.b : "" }));

  const create = async () => {
    const name = draft.name.trim();
    if (name === "" || draft.a === "" || draft.b === "") {
      notify.error(MISSING_FIELDS_TEXT);
      return;
    }
    const created = await props.runner.run(
      "create-ab",
      () =>
        create_ab_test({
          name,
          variant_a_content_id: draft.a,
          variant_b_content_id: draft.b,
          metric: draft.metric,
          range_days: props.range_days,
          min_sample: MIN_SAMPLE,
        }),
      "A/B 测试已创建",
    );
    if (created) {
      set_draft(EMPTY_DRAFT);
      props.onOpenChange(false);
    }
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>新建 A/B 测试</DialogTitle>
          <DialogDescription>选择同一选题的两个内容版本；样本不足或差异不显著不会宣布胜出</DialogDescription>
        </DialogHeader>
        <form
          className="flex flex-col gap-3 text-sm"
          onSubmit={(event) => {
            event.preventDefault();
            void create();
          }}
        >
          <label className="flex flex-col gap-1.5">
            <span className="font-medium text-fg">测试名称</span>
            <Input
              value={draft.name}
              placeholder="例如：标题对比"
              maxLength={60}
              onChange={(event) => set_draft((d) => ({ ...d, name: event.target.value }))}
            />
          </label>
          <VariantSelect label="A 版本" placeholder="选择 A 版本内容" value={draft.a} options={props.options} onChange={choose_a} />
          <VariantSelect
            label="B 版本"
            placeholder="选择 B 版本内容"
            value={draft.b}
            options={choices_b}
            onChange={(b) => set_draft((d) => ({ ...d, b }))}
          />
          <div className="flex flex-col gap-1.5">
            <span className="font-medium text-fg" id="ab-metric-label">
              对比指标
            </span>
            <Select value={draft.metric} onValueChange={(metric) => set_draft((d) => ({ ...d, metric: metric as Metric }))}>
              <SelectTrigger aria-labelledby="ab-metric-label" className="w-full">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {METRIC_OPTIONS.map((m) => (
                  <SelectItem key={m.value} value={m.value}>
                    {m.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <p className="text-xs text-fg-muted">
            最小样本 {MIN_SAMPLE}；统计窗口跟随页面右上角选择（当前 {props.range_days} 天）。
          </p>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => props.onOpenChange(false)}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              创建
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

function VariantSelect(props: {
  label: string;
  placeholder: string;
  value: string;
  options: ContentOption[];
  onChange: (value: string) => void;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      <span className="font-medium text-fg">{props.label}</span>
      <Select value={props.value} onValueChange={props.onChange}>
        <SelectTrigger
          aria-label={props.label}
          className="w-full data-[placeholder]:text-fg-muted *:data-[slot=select-value]:block *:data-[slot=select-value]:truncate"
        >
          <SelectValue placeholder={props.placeholder} />
        </SelectTrigger>
        <SelectContent>
          {props.options.map((o) => (
            <SelectItem key={o.content_id} value={o.content_id}>
              {content_option_label(o)}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}
