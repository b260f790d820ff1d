import { useState } from "react";
import { use_resource } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { CHANNELS_PATH, SEQUENCES_PATH, set_sequence_status } from "./api";
import { CardTop, report_action } from "./parts";
import { SequenceEditor } from "./sequence_editor";
import { SEQUENCE_STATUS, trigger_text, type ChannelOverview, type Sequence, type SequenceStatus } from "./types";

/** The "自动跟进" tab: the user's sequences, their editor and the pause / enable switch. */
export function SequencesTab() {
  const sequences = use_resource<Sequence[]>(SEQUENCES_PATH);
  const overview = use_resource<ChannelOverview>(CHANNELS_PATH);
  const [editing, set_editing] = useState<Sequence | "new" | null>(null);
  const list = sequences.data ?? [];

  return (
    <div className="flex flex-col gap-4" data-slot="sequences-tab">
      {sequences.error_message ? (
        <InlineAlert variant="error" message={sequences.error_message || "序列加载失败"} />
      ) : null}
      <Card>
        <CardTop
          title="自动化序列"
          description="线索创建或状态变更时按序列跟进；每一步触达仍按发布策略执行"
          action={<Button onClick={() => set_editing("new")}>新建序列</Button>}
        />
        <CardContent className="flex flex-col gap-3">
          {sequences.is_loading && !sequences.data ? (
            <SkeletonList rows={3} />
          ) : list.length === 0 ? (
            <EmptyState title="暂无自动化序列" description="新建序列并启用后，符合条件的线索会自动入组并按步骤触达" />
          ) : (
            <Table data-slot="sequences-table">
              <TableHeader>
                <TableRow>
                  <TableHead>名称</TableHead>
                  <TableHead>触发</TableHead>
                  <TableHead>步骤</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {list.map((s) => {
                  const look = SEQUENCE_STATUS[s.status as SequenceStatus];
                  return (
                    <TableRow key={s.id} data-sequence={s.id}>
                      <TableCell className="max-w-72 truncate" title={s.name}>
                        {s.name}
                      </TableCell>
                      <TableCell>{trigger_text(s.dsl.trigger)}</TableCell>
                      <TableCell>共 {s.dsl.steps.length} 步</TableCell>
                      <TableCell>
                        <Badge variant={look?.badge ?? "secondary"}>{look?.label ?? s.status}</Badge>
                      </TableCell>
                      <TableCell>
                        <div className="flex gap-1">
                          <Button size="xs" variant="outline" onClick={() => set_editing(s)}>
                            编辑
                          </Button>
                          <Button size="xs" variant="ghost" onClick={() =>
                              void report_action(
                                set_sequence_status(s.id, s.status === "active" ? "paused" : "active"),
                                s.status === "active" ? "序列已暂停" : "序列已启用",
                                sequences.reload,
                              )
                            }>
                            {s.status === "active" ? "暂停" : "启用"}
                          </Button>
                        </div>
                      </TableCell>
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          )}
          <p className="text-xs text-fg-muted">
            退出条件：线索转为「已转化」或「已流失」时自动终止；触达失败也会终止实例。
            已入组实例沿用入组时的序列版本，编辑不会改变进行中的计划。
          </p>
        </CardContent>
      </Card>
      <SequenceEditor
        target={editing}
        bindings={overview.data?.bindings ?? []}
        onClose={() => set_editing(null)}
        onSaved={sequences.reload}
      />
    </div>
  );
}
