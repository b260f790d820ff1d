import { format_number, format_ratio_percent } from "@/core/format";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { channel_label } from "@/leads/channel_labels";
import { content_label } from "./logic";
import type { ChannelRow, ContentRow, TrendRow } from "./types";

function TableCard(props: { title: string; description: string; children: React.ReactNode; label: string }) {
  return (
    <Card className="min-w-0">
      <CardHeader>
        <CardTitle>
          <h2>{props.title}</h2>
        </CardTitle>
        <CardDescription>{props.description}</CardDescription>
      </CardHeader>
      <CardContent data-slot={props.label}>{props.children}</CardContent>
    </Card>
  );
}

const num = (n: number) => <TableCell className="text-right tabular-nums">{format_number(n)}</TableCell>;

export function ContentsCard(props: { rows: ContentRow[]; onOpen: (row: ContentRow) => void }) {
  return (
    <TableCard title="内容效果" description="按点击与留资排序；点击行查看触点事件" label="contents-table">
      {props.rows.length === 0 ? (
        <EmptyState title="暂无内容数据" description="内容发布并产生曝光或点击后展示" />
      ) : (
        <Table className="whitespace-nowrap">
          <TableHeader>
            <TableRow>
              <TableHead>内容</TableHead>
              <TableHead>渠道</TableHead>
              {["曝光", "点击", "留资", "加微", "咨询", "点击率", "留资率"].map((h) => (
                <TableHead key={h} className="text-right">
                  {h}
                </TableHead>
              ))}
            </TableRow>
          </TableHeader>
          <TableBody>
            {props.rows.map((row) => (
              <TableRow
                key={`${row.content_id}\u0000${row.channel}`}
                data-content-id={row.content_id}
                className="cursor-pointer"
                onClick={() => props.onOpen(row)}
              >
                <TableCell className="max-w-72">
                  {/* The row opens by keyboard through its title; the whole row takes the mouse. */}
                  <button
                    type="button"
                    className="block max-w-full truncate text-left text-fg hover:underline focus-visible:underline"
                    title={content_label(row)}
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onOpen(row);
                    }}
                  >
                    {content_label(row)}
                  </button>
                </TableCell>
                <TableCell>{channel_label(row.channel)}</TableCell>
                {num(row.impressions)}
                {num(row.clicks)}
                {num(row.leads)}
                {num(row.wechat_added)}
                {num(row.consultations)}
                <TableCell className="text-right tabular-nums">{format_ratio_percent(row.click_rate)}</TableCell>
                <TableCell className="text-right tabular-nums">{format_ratio_percent(row.lead_rate)}</TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      )}
    </TableCard>
  );
}

export function ChannelsCard({ rows }: { rows: ChannelRow[] }) {
  return (
    <TableCard title="渠道效果" description="按留资占比排序" label="channels-table">
      {rows.length === 0 ? (
        <EmptyState title="暂无渠道数据" description="产生点击或留资后展示" />
      ) : (
        <ChannelTable rows={rows} share_label="留资占比" />
      )}
    </TableCard>
  );
}

/** The channel rows of a report, also drawn by the dashboard with its own share header and precision. */
export function ChannelTable({ rows, share_label, share_digits }: { rows: ChannelRow[]; share_label: string; share_digits?: number }) {
  return (
    <Table className="whitespace-nowrap">
      <TableHeader>
        <TableRow>
          <TableHead>渠道</TableHead>
          {["曝光", "点击", "留资", share_label].map((h) => (
            <TableHead key={h} className="text-right">
              {h}
            </TableHead>
          ))}
        </TableRow>
      </TableHeader>
      <TableBody>
        {rows.map((row) => (
          <TableRow key={row.channel} data-channel={row.channel}>
            <TableCell>{channel_label(row.channel)}</TableCell>
            {num(row.impressions)}
            {num(row.clicks)}
            {num(row.leads)}
            <TableCell className="text-right tabular-nums">{format_ratio_percent(row.share, share_digits)}</TableCell>
          </TableRow>
        ))}
      </TableBody>
    </Table>
  );
}

export function TrendCard({ rows }: { rows: TrendRow[] }) {
  return (
    <TableCard title="趋势" description="按日统计曝光、点击与留资（UTC 切日）" label="trend-table">
      {rows.length === 0 ? (
        <EmptyState title="暂无趋势数据" description="产生埋点事件后展示" />
      ) : (
        <div className="max-h-96 overflow-y-auto" tabIndex={0} role="region" aria-label="每日趋势">
          <Table className="whitespace-nowrap">
            <TableHeader>
              <TableRow>
                <TableHead>日期</TableHead>
                <TableHead className="text-right">曝光</TableHead>
                <TableHead className="text-right">点击</TableHead>
                <TableHead className="text-right">留资</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {rows.map((row) => (
                <TableRow key={row.stat_date}>
                  <TableCell className="tabular-nums">{row.stat_date}</TableCell>
                  {num(row.impressions)}
                  {num(row.clicks)}
                  {num(row.leads)}
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </div>
      )}
    </TableCard>
  );
}
