import { useState } from "react";
import { format_number, MISSING } from "@/core/format";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { PageHeader } from "@/layout/page_header";
import { ChannelsTab, SequencesTab } from "../followup";
import { AssetsTab } from "./assets_tab";
import { LeadPoolTab } from "./lead_pool_tab";
import { use_catch_data } from "./use_catch_data";

/** Where prospects are caught (capture assets) and worked (the lead pool). */
export default function CatchPage() {
  const data = use_catch_data();
  const [tab, set_tab] = useState("leads");
  const s = data.summary;
  const count = (n: number | undefined) => (n === undefined ? MISSING : format_number(n));

  return (
    <div className="flex min-w-0 flex-col gap-4">
      <PageHeader className="pb-0" title="获客" description="私域、落地页与线索池的统一管理" />
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <KpiCard label="线索总数" value={count(s?.leads_total)} hint={`承接资产 ${s?.assets ?? 0} 个`} />
        <KpiCard label="新线索" value={count(s?.leads_new)} hint="待首次跟进" />
        <KpiCard label="跟进中" value={count(s?.leads_following)} />
        <KpiCard label="已转化" value={count(s?.leads_converted)} />
      </div>
      {data.error_message !== null ? <InlineAlert variant="error" message={data.error_message} /> : null}
      <Tabs value={tab} onValueChange={set_tab}>
        <TabsList aria-label="获客视图">
          <TabsTrigger value="leads">线索池</TabsTrigger>
          <TabsTrigger value="assets">承接资产</TabsTrigger>
          <TabsTrigger value="dm">私信账号</TabsTrigger>
          <TabsTrigger value="followup">自动跟进</TabsTrigger>
        </TabsList>
        <TabsContent value="leads">
          <LeadPoolTab on_saved={data.reload} />
        </TabsContent>
        <TabsContent value="assets">
          <AssetsTab data={data} />
        </TabsContent>
        <TabsContent value="dm">
          <ChannelsTab />
        </TabsContent>
        <TabsContent value="followup">
          <SequencesTab />
        </TabsContent>
      </Tabs>
    </div>
  );
}
