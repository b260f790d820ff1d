import { useState, type ReactElement } from "react";
import { SendIcon } from "lucide-react";
import { api_origin } from "@/core/api";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import type { ContentPageActions, PublishRecord } from "../types";
import { PostIdDialog } from "./post_id_dialog";
import { read_back_metrics, revoke_record } from "./publish_api";
import { batch_read_back } from "./publish_flow";
import { BadgeWithTip } from "./record_badge";
import { can_act_on, metrics_lines, mode_label, record_status_label, short_content_id } from "./record_labels";

export interface PublishRecordsTabProps {
  records: PublishRecord[];
  loading: boolean;
  actions: ContentPageActions;
}

const COLUMNS: Array<[string, number]> = [
  ["内容 ID", 150],
  ["平台", 110],
  ["标识", 300],
  ["短链", 360],
  ["作品 ID", 160],
  ["来源", 110],
  ["快照", 110],
  ["状态", 100],
  ["平台数据", 240],
  ["发布时间 / 计划", 160],
  ["操作", 150],
];

async function copy_short_link(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    notify.success("短链已复制");
  } catch {
    notify.error("复制失败，请手动选择链接");
  }
}

function WithTip({ tip, children }: { tip: string; children: ReactElement }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent>{tip}</TooltipContent>
    </Tooltip>
  );
}

export function PublishRecordsTab({ records, loading, actions }: PublishRecordsTabProps) {
  const [post_id_of, set_post_id_of] = useState<PublishRecord | null>(null);
  const [revoking, set_revoking] = useState<PublishRecord | null>(null);
  const { busy, set_busy, reload } = actions;

  const read_back = async (record: PublishRecord) => {
    set_busy(true);
    const result = await read_back_metrics(record.id);
    set_busy(false);
    if (!result.ok) return notify.error(result.message);
    notify.success("平台数据已回读");
    await reload();
  };

  const revoke = async () => {
    if (!revoking) return;
    set_busy(true);
    const result = await revoke_record(revoking.id);
    set_busy(false);
    if (!result.ok) return notify.error(result.message);
    notify.success("已撤回，短链已失效");
    set_revoking(null);
    await reload();
  };

  return (
    <Card data-slot="publish-records">
      <CardHeader className="flex flex-row items-start justify-between gap-4">
        <div className="flex flex-col gap-1.5">
          <CardTitle>发布记录</CardTitle>
          <CardDescription>指定了承接目标的发布可查看短链，点击与留资回流内容效果</CardDescription>
        </div>
        <WithTip tip="按平台作品 ID 批量回读曝光与互动（异步任务，逐条失败不阻断其余）">
          <Button
            size="sm"
            variant="outline"
            disabled={busy || records.length === 0}
            onClick={() => void batch_read_back(set_busy, reload)}
          >
            批量回读
          </Button>
        </WithTip>
      </CardHeader>
      <CardContent>
        {loading && records.length === 0 ? (
          <SkeletonList rows={4} />
        ) : records.length === 0 ? (
          <EmptyState icon={<SendIcon />} title="暂无发布记录" description="审核通过并发布后会生成记录与短链" />
        ) : (
          <Table className="table-fixed" style={{ minWidth: 1950 }}>
            <colgroup>
              {COLUMNS.map(([name, width]) => (
                <col key={name} style={{ width }} />
              ))}
            </colgroup>
            <TableHeader>
              <TableRow>
                {COLUMNS.map(([name]) => (
                  <TableHead key={name}>{name}</TableHead>
                ))}
              </TableRow>
            </TableHeader>
            <TableBody>
              {records.map((record) => {
                const mode = mode_label(record.publish_mode);
                const status = record_status_label(record.status);
                const lines = metrics_lines(record.metrics);
                const actable = can_act_on(record) && !busy;
                const full_link = record.short_link ? `${api_origin}${record.short_link}` : null;
                return (
                  <TableRow key={record.id} data-record-id={record.id}>
                    <TableCell className="font-mono text-xs" title={record.content_id}>
                      {short_content_id(record.content_id)}
                    </TableCell>
                    <TableCell>{record.platform}</TableCell>
                    <TableCell className="break-all font-mono text-xs">{record.unique_code || MISSING}</TableCell>
                    <TableCell>
                      {full_link === null ? (
                        <span className="text-fg-muted">未生成标识</span>
                      ) : (
                        <WithTip tip="点击复制完整短链">
                          <Button
                            variant="link"
                            size="xs"
                            className="h-auto max-w-full justify-start px-0 font-mono break-all whitespace-normal"
                            onClick={() => void copy_short_link(full_link)}
                          >
                            {full_link}
                          </Button>
                        </WithTip>
                      )}
                    </TableCell>
                    <TableCell>
                      <WithTip tip="登记 / 修改平台作品 ID（平台数据回传对账键）">
                        <Button
                          variant="link"
                          size="xs"
                          className="h-auto max-w-full justify-start px-0 break-all whitespace-normal"
                          onClick={() => set_post_id_of(record)}
                        >
                          {record.platform_post_id || "未登记"}
                        </Button>
                      </WithTip>
                    </TableCell>
                    <TableCell>
                      <BadgeWithTip variant={mode.badge} label={mode.label} tip={null} />
                    </TableCell>
                    <TableCell>
                      {record.snapshot_version === null ? (
                        <span className="text-fg-muted">未绑定</span>
                      ) : (
                        <BadgeWithTip variant="outline" label={`v${record.snapshot_version}`} tip={record.snapshot_artifact_id} />
                      )}
                    </TableCell>
                    <TableCell>
                      <BadgeWithTip variant={status.badge} label={status.label} tip={record.last_error} />
                    </TableCell>
                    <TableCell className="text-xs">
                      {lines === null ? (
                        <span className="text-fg-muted">未回读</span>
                      ) : (
                        <div className="flex flex-col gap-0.5">
                          <span>{lines[0]}</span>
                          <span>{lines[1]}</span>
                          <span className="text-fg-muted">{lines[2]}</span>
                        </div>
                      )}
                    </TableCell>
                    <TableCell className="text-xs">
                      <div className="flex flex-col gap-0.5">
                        <span>{format_datetime(record.publish_time)}</span>
                        {record.scheduled_at && <span className="text-fg-muted">{`计划 ${format_datetime(record.scheduled_at)}`}</span>}
                      </div>
                    </TableCell>
                    <TableCell>
                      <div className="flex gap-1">
                        <WithTip tip="按平台作品 ID 回读曝光与互动">
                          <span tabIndex={actable ? undefined : 0}>
                            <Button size="xs" variant="outline" disabled={!actable} onClick={() => void read_back(record)}>
                              回读
                            </Button>
                          </span>
                        </WithTip>
                        <WithTip tip="删除平台作品并让短链失效，不可恢复">
                          <span tabIndex={actable ? undefined : 0}>
                            <Button
                              size="xs"
                              variant="ghost"
                              className="text-danger hover:text-danger"
                              disabled={!actable}
                              onClick={() => set_revoking(record)}
                            >
                              撤回
                            </Button>
                          </span>
                        </WithTip>
                      </div>
                    </TableCell>
                  </TableRow>
                );
              })}
            </TableBody>
          </Table>
        )}
      </CardContent>
      <PostIdDialog record={post_id_of} onOpenChange={(open) => !open && set_post_id_of(null)} onSaved={reload} />
      <ConfirmDialog
        open={revoking !== null}
        onOpenChange={(open) => !open && set_revoking(null)}
        title="撤回已发布内容"
        description="将从平台删除该作品，短链立即失效、内容回到已审核；此操作不可恢复。"
        confirm_label="确认撤回"
        is_pending={busy}
        onConfirm={() => void revoke()}
      />
    </Card>
  );
}
