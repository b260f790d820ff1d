import { useMemo, useState } from "react";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { MISSING } from "@/core/format";
import { PageHeader } from "@/layout/page_header";
import { ContentTab } from "./content_tab";
import { ContentDetailDialog } from "./detail_dialog";
import { ContentCalendarTab } from "./publishing/content_calendar_tab";
import { PublishRecordsTab } from "./publishing/publish_records_tab";
import { TopicTab } from "./topic_tab";
import type { ContentOverview, ContentPageActions } from "./types";
import { use_content_snapshot } from "./use_content_snapshot";

const KPI_CARDS: ReadonlyArray<{ key: keyof ContentOverview; label: string; hint?: string }> = [
  { key: "topics", label: "选题" },
  { key: "contents", label: "内容" },
  { key: "pending_review", label: "待审核", hint: "合规类门禁 fail-closed" },
  { key: "published_records", label: "发布记录", hint: "每条记录含平台作品 ID 对账键" },
];

const NO_PLATFORM_TEXT = "未登记内容平台：请先在「配置 → 平台」登记内容平台，之后才能生成内容与创建排期";

/** The content pipeline: topics, items and their review, publish records and the calendar. */
export default function ContentPage() {
  const { snapshot, loading, reload } = use_content_snapshot();
  const [busy, set_busy] = useState(false);
  const [tab, set_tab] = useState("topics");
  const [detail_id, set_detail_id] = useState<string | null>(null);
  const actions = useMemo<ContentPageActions>(() => ({ busy, set_busy, reload }), [busy, reload]);
  const { overview, options } = snapshot;

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        className="pb-0"
        title="内容"
        description="从选题到发布的内容生产流水线：生成与门禁在会话内，页面负责查看、审核与发布"
      />
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-slot="content-kpis">
        {KPI_CARDS.map((card) => (
          <KpiCard key={card.key} label={card.label} value={overview ? overview[card.key] : MISSING} hint={card.hint} />
        ))}
      </div>
      {options && options.platforms.length === 0 ? <InlineAlert variant="error" message={NO_PLATFORM_TEXT} /> : null}
      {snapshot.error_message ? <InlineAlert variant="error" message={snapshot.error_message} /> : null}
      <Tabs value={tab} onValueChange={set_tab}>
        <TabsList aria-label="内容视图">
          <TabsTrigger value="topics">选题库</TabsTrigger>
          <TabsTrigger value="items">内容</TabsTrigger>
          <TabsTrigger value="records">发布记录</TabsTrigger>
          <TabsTrigger value="calendar">内容日历</TabsTrigger>
        </TabsList>
        <TabsContent value="topics">
          <TopicTab topics={snapshot.topics} loading={loading} actions={actions} />
        </TabsContent>
        <TabsContent value="items">
          <ContentTab items={snapshot.items} options={options} loading={loading} onOpen={set_detail_id} />
        </TabsContent>
        <TabsContent value="records">
          <PublishRecordsTab records={snapshot.records} loading={loading} actions={actions} />
        </TabsContent>
        <TabsContent value="calendar">
          <ContentCalendarTab items={snapshot.items} options={options} actions={actions} />
        </TabsContent>
      </Tabs>
      <ContentDetailDialog
        item_id={detail_id}
        items={snapshot.items}
        options={options}
        actions={actions}
        onClose={() => set_detail_id(null)}
      />
    </div>
  );
}
