import { useState } from "react";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { AbTab } from "./ab_tab";
import { FeedbackTab } from "./feedback_tab";
import { WeightHistoryDialog } from "./history_dialog";
import { DEFAULT_RANGE, RANGE_OPTIONS } from "./logic";
import { NewAbTestDialog } from "./new_ab_dialog";
import { RecordsTab } from "./records_tab";
import { PdcaTab, RhythmTab } from "./rhythm_pdca_tabs";
import { generate_suggestion, type GenerationType } from "./strategy_api";
import type { RangeDays, TopicWeight } from "./types";
import { use_strategy } from "./use_strategy";

const GENERATED: Readonly<Record<GenerationType, string>> = {
  feedback: "反哺建议已生成",
  rhythm: "节奏建议已生成",
  pdca: "PDCA 建议已生成",
};

/** Content performance fed back into topics and rhythm; every suggestion waits for a person. */
export default function StrategyPage() {
  const strategy = use_strategy();
  const { lists, loading, error_message } = strategy;
  const [range_days, set_range_days] = useState<RangeDays>(DEFAULT_RANGE);
  const [tab, set_tab] = useState("feedback");
  const [history_of, set_history_of] = useState<TopicWeight | null>(null);
  const [creating, set_creating] = useState(false);

  const generate = (type: GenerationType) =>
    void strategy.run(type, () => generate_suggestion(type, range_days), GENERATED[type]);

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        className="pb-0"
        title="策略"
        description="把内容效果反哺到下一轮选题与发布节奏；建议人工采纳后生效，可回退"
        actions={
          <Select value={String(range_days)} onValueChange={(v) => set_range_days(Number(v) as RangeDays)}>
            <SelectTrigger aria-label="统计窗口" className="w-32">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {RANGE_OPTIONS.map((o) => (
                <SelectItem key={o.value} value={String(o.value)}>
                  {o.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        }
      />
      {error_message ? <InlineAlert variant="error" message={error_message} /> : null}
      {loading ? (
        <SkeletonList rows={6} />
      ) : (
        <Tabs value={tab} onValueChange={set_tab}>
          <TabsList aria-label="策略视图">
            <TabsTrigger value="feedback">反哺</TabsTrigger>
            <TabsTrigger value="ab">A/B</TabsTrigger>
            <TabsTrigger value="rhythm">节奏</TabsTrigger>
            <TabsTrigger value="pdca">PDCA</TabsTrigger>
            <TabsTrigger value="records">采纳记录</TabsTrigger>
          </TabsList>
          <TabsContent value="feedback">
            <FeedbackTab
              weights={lists.weights}
              suggestions={lists.suggestions}
              runner={strategy}
              onGenerate={() => generate("feedback")}
              onHistory={set_history_of}
            />
          </TabsContent>
          <TabsContent value="ab">
            <AbTab tests={lists.ab_tests} runner={strategy} onCreate={() => set_creating(true)} />
          </TabsContent>
          <TabsContent value="rhythm">
            <RhythmTab suggestions={lists.suggestions} runner={strategy} onGenerate={() => generate("rhythm")} />
          </TabsContent>
          <TabsContent value="pdca">
            <PdcaTab suggestions={lists.suggestions} runner={strategy} onGenerate={() => generate("pdca")} />
          </TabsContent>
          <TabsContent value="records">
            <RecordsTab suggestions={lists.suggestions} runner={strategy} />
          </TabsContent>
        </Tabs>
      )}
      <NewAbTestDialog
        open={creating}
        onOpenChange={set_creating}
        options={lists.content_options}
        range_days={range_days}
        runner={strategy}
      />
      <WeightHistoryDialog weight={history_of} onClose={() => set_history_of(null)} />
    </div>
  );
}
