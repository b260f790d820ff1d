import { format_datetime, MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import { CONTENT_TYPE_LABELS, content_status_view, gate_summary, industry_pack_name, label_of, platform_name } from "./labels";
import type { ContentItem, ContentOptions } from "./types";

export type ContentTabProps = {
  items: ContentItem[];
  options: ContentOptions | null;
  loading: boolean;
  onOpen: (id: string) => void;
};

/** The items in the service's order: no paging or sorting of its own. */
export function ContentTab({ items, options, loading, onOpen }: ContentTabProps) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>
          <h2>内容</h2>
        </CardTitle>
        <CardDescription>查看会话内生成的物料，逐条审核与发布</CardDescription>
      </CardHeader>
      <CardContent>
        {loading ? (
          <SkeletonList rows={5} />
        ) : items.length === 0 ? (
          <EmptyState title="暂无内容" description="在会话里按选题生成内容，产物会落到这里" />
        ) : (
          <Table className="whitespace-nowrap">
            <TableHeader>
              <TableRow>
                <TableHead>标题</TableHead>
                <TableHead>平台</TableHead>
                <TableHead>形态</TableHead>
                <TableHead>行业包</TableHead>
                <TableHead>状态</TableHead>
                <TableHead>门禁</TableHead>
                <TableHead>创建时间</TableHead>
                <TableHead>操作</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {items.map((item) => {
                const status = content_status_view(item.status);
                const gate = gate_summary(item.gate_report);
                return (
                  <TableRow key={item.id} data-content-id={item.id}>
                    <TableCell className="max-w-72">
                      <span className="block truncate" title={item.title}>
                        {item.title}
                      </span>
                    </TableCell>
                    <TableCell>{platform_name(options, item.platform_code)}</TableCell>
                    <TableCell>{label_of(CONTENT_TYPE_LABELS, item.content_type)}</TableCell>
                    <TableCell>{item.industry_pack_code ? industry_pack_name(options, item.industry_pack_code) : MISSING}</TableCell>
                    <TableCell>
                      <Badge variant={status.variant}>{status.label}</Badge>
                    </TableCell>
                    <TableCell>
                      <Badge variant={gate.variant}>{gate.label}</Badge>
                    </TableCell>
                    <TableCell className="tabular-nums">{format_datetime(item.created_at)}</TableCell>
                    <TableCell>
                      <Button variant="link" size="xs" className="px-0" onClick={() => onOpen(item.id)}>
                        查看
                      </Button>
                    </TableCell>
                  </TableRow>
                );
              })}
            </TableBody>
          </Table>
        )}
      </CardContent>
    </Card>
  );
}
