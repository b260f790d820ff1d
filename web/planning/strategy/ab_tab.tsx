import { MISSING, format_datetime, format_number } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { ab_conclusion, ab_status_view, metric_label, p_value_text, percent } from "./logic";
import { evaluate_ab_test } from "./strategy_api";
import type { Runner } from "./suggestion_views";
import type { AbTest } from "./types";

export function AbTab(props: { tests: AbTest[]; runner: Runner; onCreate: () => void }) {
  const busy = props.runner.running !== null;
  return (
    <div className="flex flex-col gap-4">
      <div>
        <Button size="sm" disabled={busy} onClick={props.onCreate}>
          新建 A/B 测试
        </Button>
      </div>
      <Card>
        <CardHeader>
          <CardTitle>
            <h2>A/B 测试</h2>
          </CardTitle>
          <CardDescription>同一选题的两个内容版本；达最小样本（100）且 p &lt; 0.05 才宣布胜出</CardDescription>
        </CardHeader>
        <CardContent>
          {props.tests.length === 0 ? (
            <EmptyState title="还没有 A/B 测试" description="从同一选题的两个内容版本开始，分别观察点击率或留资率" />
          ) : (
            <Table data-slot="ab-table" className="whitespace-nowrap">
              <TableHeader>
                <TableRow>
                  <TableHead>名称</TableHead>
                  <TableHead>指标</TableHead>
                  <TableHead>样本 A / B</TableHead>
                  <TableHead>比率 A / B</TableHead>
                  <TableHead>p 值</TableHead>
                  <TableHead>结论</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {props.tests.map((t) => (
                  <AbRow key={t.id} test={t} runner={props.runner} />
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
    </div>
  );
}

function AbRow({ test, runner }: { test: AbTest; runner: Runner }) {
  const status = ab_status_view(test.status);
  return (
    <TableRow data-ab-test-id={test.id}>
      <TableCell className="max-w-64">
        <span className="block truncate" title={test.name}>
          {test.name}
        </span>
      </TableCell>
      <TableCell>{metric_label(test.metric)}</TableCell>
      <TableCell className="tabular-nums">
        {format_number(test.sample_a)} / {format_number(test.sample_b)}
      </TableCell>
      <TableCell className="tabular-nums">
        {percent(test.rate_a)} / {percent(test.rate_b)}
      </TableCell>
      <TableCell className="tabular-nums">{p_value_text(test.p_value)}</TableCell>
      <TableCell>{ab_conclusion(test)}</TableCell>
      <TableCell>
        <Badge variant={status.variant}>{status.label}</Badge>
      </TableCell>
      <TableCell>
        {test.status === "running" ? (
          <Button
            size="xs"
            variant="outline"
            disabled={runner.running !== null}
            onClick={() => void runner.run(`evaluate:${test.id}`, () => evaluate_ab_test(test.id), "已重新评估 A/B 测试")}
          >
            评估
          </Button>
        ) : (
          <span className="text-fg-muted">{test.ended_at ? format_datetime(test.ended_at) : MISSING}</span>
        )}
      </TableCell>
    </TableRow>
  );
}
