import { MISSING, format_decimal, format_number } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { basis_records_text, basis_text, latest_of_type, pdca_stage_label } from "./logic";
import { SuggestionCard, type Runner } from "./suggestion_views";
import type { PdcaDetail, RhythmDetail, Suggestion } from "./types";

type TabProps = { suggestions: Suggestion[]; runner: Runner; onGenerate: () => void };

function NoSuggestion({ title, description }: { title: string; description: string }) {
  return (
    <Card>
      <CardContent>
        <EmptyState title={title} description={description} />
      </CardContent>
    </Card>
  );
}

export function RhythmTab({ suggestions, runner, onGenerate }: TabProps) {
  const latest = latest_of_type(suggestions, "rhythm");
  const detail = (latest?.detail ?? {}) as Partial<RhythmDetail>;
  const weekdays = Array.isArray(detail.weekdays) ? detail.weekdays : [];
  return (
    <div className="flex flex-col gap-4">
      <div>
        <Button size="sm" disabled={runner.running !== null} onClick={onGenerate}>
          生成节奏建议
        </Button>
      </div>
      {latest === null ? (
        <NoSuggestion title="还没有节奏建议" description="发布记录积累到 2 条以上后，按窗口生成周几与频次建议" />
      ) : (
        <SuggestionCard suggestion={latest} subtitle={`近 ${detail.range_days ?? MISSING} 天发布记录与效果`} runner={runner}>
          {detail.note ? <InlineAlert variant="info" message={detail.note} /> : null}
          {weekdays.length === 0 ? (
            <EmptyState title="暂无发布记录" description="完成一次发布后再生成节奏建议" />
          ) : (
            <Table data-slot="rhythm-table" className="whitespace-nowrap">
              <TableHeader>
                <TableRow>
                  <TableHead>周几（UTC）</TableHead>
                  <TableHead>发布条数</TableHead>
                  <TableHead>点击</TableHead>
                  <TableHead>留资</TableHead>
                  <TableHead>每条留资</TableHead>
                  <TableHead>每条点击</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {weekdays.map((d) => (
                  <TableRow key={d.weekday}>
                    <TableCell>{d.label}</TableCell>
                    <TableCell className="tabular-nums">{format_number(d.publish_count)}</TableCell>
                    <TableCell className="tabular-nums">{format_number(d.clicks)}</TableCell>
                    <TableCell className="tabular-nums">{format_number(d.leads)}</TableCell>
                    <TableCell className="tabular-nums">{format_decimal(d.leads_per_publish)}</TableCell>
                    <TableCell className="tabular-nums">{format_decimal(d.clicks_per_publish)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
          <p className="text-sm text-fg-secondary" data-slot="rhythm-basis">
            依据记录：{basis_records_text(detail.basis?.records)}
          </p>
        </SuggestionCard>
      )}
    </div>
  );
}

export function PdcaTab({ suggestions, runner, onGenerate }: TabProps) {
  const latest = latest_of_type(suggestions, "pdca");
  const detail = (latest?.detail ?? {}) as Partial<PdcaDetail>;
  const items = Array.isArray(detail.items) ? detail.items : [];
  return (
    <div className="flex flex-col gap-4">
      <div>
        <Button size="sm" disabled={runner.running !== null} onClick={onGenerate}>
          生成 PDCA 建议
        </Button>
      </div>
      {latest === null ? (
        <NoSuggestion title="还没有 PDCA 建议" description="生成建议后按计划 / 执行 / 检查 / 处理四类动作推进" />
      ) : (
        <SuggestionCard
          suggestion={latest}
          subtitle={`近 ${detail.range_days ?? MISSING} 天的选题、发布与 A/B 事实`}
          runner={runner}
        >
          {items.map((item, index) => (
            <div key={`${item.stage}-${index}`} className="flex flex-col gap-1.5 rounded-md border border-line p-3" data-slot="pdca-item">
              <div className="flex items-center gap-2">
                <Badge variant="secondary">{pdca_stage_label(item.stage)}</Badge>
                <span className="font-medium text-fg">{item.title}</span>
              </div>
              <p className="text-sm text-fg-secondary">{item.detail}</p>
              <p className="text-xs text-fg-muted">依据：{basis_text(item.basis)}</p>
            </div>
          ))}
        </SuggestionCard>
      )}
    </div>
  );
}
