import { format_datetime } from "@/core/format";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { Badge } from "@/core/ui/badge";
import { suggestion_status_view, suggestion_type_label } from "./logic";
import { SuggestionControls, type Runner } from "./suggestion_views";
import type { Suggestion } from "./types";

export function RecordsTab({ suggestions, runner }: { suggestions: Suggestion[]; runner: Runner }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>
          <h2>采纳记录</h2>
        </CardTitle>
        <CardDescription>建议状态与回退入口；每次采纳 / 回退 / 忽略都写审计</CardDescription>
      </CardHeader>
      <CardContent>
        {suggestions.length === 0 ? (
          <EmptyState title="暂无建议" description="生成反哺 / 节奏 / PDCA 建议后展示" />
        ) : (
          <Table data-slot="records-table" className="whitespace-nowrap">
            <TableHeader>
              <TableRow>
                <TableHead>类型</TableHead>
                <TableHead>标题</TableHead>
                <TableHead>状态</TableHead>
                <TableHead>创建时间</TableHead>
                <TableHead>采纳时间</TableHead>
                <TableHead>回退时间</TableHead>
                <TableHead>操作</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {suggestions.map((s) => (
                <TableRow key={s.id} data-suggestion-id={s.id}>
                  <TableCell>{suggestion_type_label(s.type)}</TableCell>
                  <TableCell className="max-w-80">
                    <span className="block truncate" title={s.title}>
                      {s.title}
                    </span>
                  </TableCell>
                  <TableCell>
                    <Badge variant={suggestion_status_view(s.status).variant}>{suggestion_status_view(s.status).label}</Badge>
                  </TableCell>
                  <TableCell className="tabular-nums">{format_datetime(s.created_at)}</TableCell>
                  <TableCell className="tabular-nums">{format_datetime(s.adopted_at)}</TableCell>
                  <TableCell className="tabular-nums">{format_datetime(s.rolled_back_at)}</TableCell>
                  <TableCell>
                    <SuggestionControls suggestion={s} runner={runner} badge={false} />
                  </TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        )}
      </CardContent>
    </Card>
  );
}
