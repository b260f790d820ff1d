import { MISSING } from "@/core/format";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { EmptyState } from "@/core/views/empty_state";
import { latest_of_type, percent } from "./logic";
import { SuggestionCard, type Runner } from "./suggestion_views";
import type { FeedbackDetail, Suggestion, TopicWeight } from "./types";

export function FeedbackTab(props: {
  weights: TopicWeight[];
  suggestions: Suggestion[];
  runner: Runner;
  onGenerate: () => void;
  onHistory: (weight: TopicWeight) => void;
}) {
  const latest = latest_of_type(props.suggestions, "feedback");
  const busy = props.runner.running !== null;
  return (
    <div className="flex flex-col gap-4">
      <Card>
        <CardHeader className="flex-row flex-wrap items-start justify-between gap-3">
          <div className="min-w-0">
            <CardTitle>
              <h2>当前选题权重</h2>
            </CardTitle>
            <CardDescription>按效果归一计算的 0–100 分，按权重倒序；无数据选题维持 50</CardDescription>
          </div>
          <Button size="sm" disabled={busy} onClick={props.onGenerate}>
            生成反哺建议
          </Button>
        </CardHeader>
        <CardContent>
          {props.weights.length === 0 ? (
            <EmptyState title="暂无权重" description="生成反哺建议并采纳后，选题权重会写版本并展示在这里" />
          ) : (
            <Table data-slot="weights-table">
              <TableHeader>
                <TableRow>
                  <TableHead>选题</TableHead>
                  <TableHead>权重</TableHead>
                  <TableHead>版本</TableHead>
                  <TableHead>依据</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {props.weights.map((w) => (
                  <TableRow key={w.id} data-topic-id={w.topic_id}>
                    <TableCell className="max-w-72">
                      <span className="block truncate" title={w.topic_title || w.topic_id}>
                        {w.topic_title || w.topic_id}
                      </span>
                    </TableCell>
                    <TableCell className="tabular-nums">{w.weight}</TableCell>
                    <TableCell className="tabular-nums">v{w.version}</TableCell>
                    <TableCell className="max-w-96">
                      <span className="block truncate" title={w.reason ?? undefined}>
                        {w.reason || MISSING}
                      </span>
                    </TableCell>
                    <TableCell>
                      <Tooltip>
                        <TooltipTrigger asChild>
                          <Button size="xs" variant="outline" onClick={() => props.onHistory(w)}>
                            历史
                          </Button>
                        </TooltipTrigger>
                        <TooltipContent>查看该选题的权重版本历史</TooltipContent>
                      </Tooltip>
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
      {latest ? (
        <FeedbackSuggestion suggestion={latest} runner={props.runner} />
      ) : (
        <Card>
          <CardContent>
            <EmptyState title="还没有反哺建议" description="先积累曝光 / 点击 / 留资数据，再按窗口生成权重建议" />
          </CardContent>
        </Card>
      )}
    </div>
  );
}

function FeedbackSuggestion({ suggestion, runner }: { suggestion: Suggestion; runner: Runner }) {
  const detail = (suggestion.detail ?? {}) as Partial<FeedbackDetail>;
  const rows = Array.isArray(detail.weights) ? detail.weights : [];
  return (
    <SuggestionCard
      suggestion={suggestion}
      subtitle={`近 ${detail.range_days ?? MISSING} 天 · ${detail.topic_count ?? rows.length} 个选题`}
      runner={runner}
    >
      <Table data-slot="feedback-table">
        <TableHeader>
          <TableRow>
            <TableHead>选题</TableHead>
            <TableHead>权重</TableHead>
            <TableHead>采纳前</TableHead>
            <TableHead>点击率</TableHead>
            <TableHead>留资率</TableHead>
            <TableHead>咨询率</TableHead>
            <TableHead>依据</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.map((w) => (
            <TableRow key={w.topic_id} data-topic-id={w.topic_id}>
              <TableCell className="max-w-64">
                <span className="block truncate" title={w.topic_title || w.topic_id}>
                  {w.topic_title || w.topic_id}
                </span>
              </TableCell>
              <TableCell className="tabular-nums">{w.weight}</TableCell>
              <TableCell className="tabular-nums">{w.previous_weight ?? MISSING}</TableCell>
              <TableCell className="tabular-nums">{percent(w.click_rate)}</TableCell>
              <TableCell className="tabular-nums">{percent(w.lead_rate)}</TableCell>
              <TableCell className="tabular-nums">{percent(w.consultation_rate)}</TableCell>
              <TableCell className="max-w-80">
                <span className="block truncate" title={w.reason}>
                  {w.reason || MISSING}
                </span>
              </TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </SuggestionCard>
  );
}
