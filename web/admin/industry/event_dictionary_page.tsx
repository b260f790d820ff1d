import { BookOpenIcon, RefreshCwIcon } from "lucide-react";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_loaded_list } from "../generation/use_loaded_list";
import { DICTIONARY_PATH } from "./industry_api";
import { split_events, versions_text } from "./industry_rules";
import type { EventDefinition, EventDictionary } from "./types";

const DESCRIPTION =
  "六类内容事件覆盖曝光、点击、留资、加微、咨询与邮件触达；事件只增不改，信封版本不受支持即拒绝写入";

function EventTable({ events }: { events: EventDefinition[] }) {
  return (
    <Table style={{ minWidth: 760 }}>
      <TableHeader>
        <TableRow>
          <TableHead>事件</TableHead>
          <TableHead>event_type</TableHead>
          <TableHead>适用行业</TableHead>
          <TableHead>关键字段</TableHead>
          <TableHead>用途</TableHead>
        </TableRow>
      </TableHeader>
      <TableBody>
        {events.map((e) => (
          <TableRow key={e.code} data-event-code={e.code}>
            <TableCell className="whitespace-nowrap font-medium text-fg">{e.name}</TableCell>
            <TableCell className="font-mono text-xs break-all">{e.code}</TableCell>
            <TableCell>
              <div className="flex flex-wrap gap-1">
                {e.category === "base" ? (
                  <Badge variant="info">全行业</Badge>
                ) : (
                  e.industry_names.map((n) => (
                    <Badge key={n} variant="secondary">
                      {n}
                    </Badge>
                  ))
                )}
              </div>
            </TableCell>
            <TableCell>
              <div className="flex flex-wrap gap-1">
                {e.key_fields.map((f) => (
                  <Badge key={f} variant="outline" className="font-mono">
                    {f}
                  </Badge>
                ))}
              </div>
            </TableCell>
            <TableCell className="min-w-48 text-fg-secondary">{e.description}</TableCell>
          </TableRow>
        ))}
      </TableBody>
    </Table>
  );
}

function Stat({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex flex-col gap-1 rounded-md border border-line p-3">
      <span className="text-xs text-fg-muted">{label}</span>
      <span className="text-lg font-semibold text-fg">{value}</span>
    </div>
  );
}

export default function EventDictionaryPage() {
  const loaded = use_loaded_list<EventDictionary | null>(DICTIONARY_PATH, "事件字典加载失败");
  const dictionary = loaded.data;
  const events = Array.isArray(dictionary?.events) ? dictionary.events : [];
  const { base, industry } = split_events(events);

  let body;
  if (loaded.is_loading && dictionary === null) body = <SkeletonList rows={6} />;
  else if (loaded.error_message !== null) body = null;
  else if (dictionary === null || events.length === 0)
    body = <EmptyState icon={<BookOpenIcon />} title="暂无事件字典" description="后端返回字典后可在此查看事件定义" />;
  else
    body = (
      <>
        <Card data-slot="envelope-version">
          <CardHeader>
            <CardTitle>信封版本</CardTitle>
            <CardDescription>事件结构变更时递增版本；网关只接受受支持版本，未登记事件与过旧版本一律拒绝写入</CardDescription>
          </CardHeader>
          <CardContent className="grid grid-cols-3 gap-3">
            <Stat label="当前版本" value={`v${dictionary.schema_version}`} />
            <Stat label="受支持版本" value={versions_text(dictionary.supported_schema_versions ?? [])} />
            <Stat label="事件数量" value={`${base.length} 基础 / ${industry.length} 行业扩展`} />
          </CardContent>
        </Card>
        <Card data-slot="base-events">
          <CardHeader>
            <CardTitle>基础事件</CardTitle>
            <CardDescription>对全部内容生效，构成曝光 → 点击 → 留资 / 加微 / 咨询的内容漏斗</CardDescription>
          </CardHeader>
          <CardContent>
            {base.length === 0 ? (
              <EmptyState title="暂无基础事件" description="字典缺少基础事件时请检查后端配置" />
            ) : (
              <EventTable events={base} />
            )}
          </CardContent>
        </Card>
        <Card data-slot="industry-events">
          <CardHeader>
            <CardTitle>行业扩展</CardTitle>
            <CardDescription>当前版本不再登记交易类扩展事件</CardDescription>
          </CardHeader>
          <CardContent>
            {industry.length === 0 ? (
              <EmptyState title="暂无行业扩展事件" description="当前行业包未声明扩展事件" />
            ) : (
              <EventTable events={industry} />
            )}
          </CardContent>
        </Card>
      </>
    );

  return (
    <div data-slot="event-dictionary-page" className="flex flex-col gap-4">
      <PageHeader
        title="事件字典"
        description={DESCRIPTION}
        actions={
          <Button variant="outline" disabled={loaded.is_loading} onClick={loaded.reload}>
            <RefreshCwIcon />
            刷新
          </Button>
        }
      />
      {loaded.error_message !== null && <InlineAlert variant="error" message={loaded.error_message} />}
      {body}
    </div>
  );
}
