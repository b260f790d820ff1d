import { useEffect, useState } from "react";
import { MISSING, format_datetime } from "@/core/format";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { fetch_weight_history } from "./strategy_api";
import type { TopicWeight, WeightVersion } from "./types";

const LOAD_FAILED_TEXT = "权重历史加载失败";

type HistoryLoad = { topic_id: string; versions: WeightVersion[] | null; error: string | null };

/** A topic's weight versions, loaded each time the dialog opens for it. */
export function WeightHistoryDialog({ weight, onClose }: { weight: TopicWeight | null; onClose: () => void }) {
  const [load, set_load] = useState<HistoryLoad | null>(null);
  const topic_id = weight?.topic_id ?? null;

  useEffect(() => {
    if (topic_id === null) return;
    let live = true;
    set_load(null);
    fetch_weight_history(topic_id).then(
      (versions) => live && set_load({ topic_id, versions, error: null }),
      (error: unknown) =>
        live &&
        set_load({
          topic_id,
          versions: null,
          error: error instanceof Error && error.message !== "" ? error.message : LOAD_FAILED_TEXT,
        }),
    );
    return () => {
      live = false;
    };
  }, [topic_id]);

  const current = load !== null && load.topic_id === topic_id ? load : null;
  return (
    <Dialog open={weight !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-3xl">
        <DialogHeader>
          <DialogTitle>权重历史</DialogTitle>
          <DialogDescription>
            {weight ? weight.topic_title || weight.topic_id : ""} · 按版本倒序，最新版为当前生效权重
          </DialogDescription>
        </DialogHeader>
        <div aria-busy={current === null}>
          {current === null ? (
            <SkeletonList rows={4} />
          ) : current.error !== null ? (
            <InlineAlert variant="error" message={current.error} />
          ) : current.versions === null || current.versions.length === 0 ? (
            <EmptyState title="暂无历史版本" />
          ) : (
            <Table data-slot="history-table" className="whitespace-nowrap">
              <TableHeader>
                <TableRow>
                  <TableHead>版本</TableHead>
                  <TableHead>权重</TableHead>
                  <TableHead>维度</TableHead>
                  <TableHead>依据</TableHead>
                  <TableHead>写入时间</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {current.versions.map((v) => (
                  <TableRow key={v.id}>
                    <TableCell className="tabular-nums">v{v.version}</TableCell>
                    <TableCell className="tabular-nums">{v.weight}</TableCell>
                    <TableCell>{v.dimension}</TableCell>
                    <TableCell className="max-w-64">
                      <span className="block truncate" title={v.reason ?? undefined}>
                        {v.reason || MISSING}
                      </span>
                    </TableCell>
                    <TableCell className="tabular-nums">{format_datetime(v.created_at)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            关闭
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
