import { useEffect, useState } from "react";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { notify } from "@/core/notify";
import type { PublishRecord } from "../types";
import { set_platform_post_id } from "./publish_api";
import { post_id_description } from "./record_labels";

export function PostIdDialog({
  record,
  onOpenChange,
  onSaved,
}: {
  record: PublishRecord | null;
  onOpenChange: (open: boolean) => void;
  onSaved: () => Promise<void>;
}) {
  const [value, set_value] = useState("");
  const [saving, set_saving] = useState(false);
  useEffect(() => {
    if (record) set_value(record.platform_post_id ?? "");
  }, [record]);

  const save = async () => {
    if (!record) return;
    const trimmed = value.trim();
    set_saving(true);
    const result = await set_platform_post_id(record.id, trimmed === "" ? null : trimmed);
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(trimmed === "" ? "已清空作品 ID" : "作品 ID 已登记");
    onOpenChange(false);
    await onSaved();
  };

  return (
    <Dialog open={record !== null} onOpenChange={(open) => !saving && onOpenChange(open)}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>登记平台作品 ID</DialogTitle>
          <DialogDescription>
            {record && post_id_description(record)}
            平台曝光 / 互动按作品 ID 对账，未登记时该记录不参与平台数据回传。
          </DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-2 text-sm">
          <label htmlFor="platform-post-id" className="font-medium">
            平台作品 ID
          </label>
          <Input
            id="platform-post-id"
            value={value}
            placeholder="平台发布后返回的作品 ID（如推文 ID、文章 msgid）"
            onChange={(event) => set_value(event.target.value)}
          />
          {record?.publish_url && <p className="break-all text-fg-secondary">{`发布链接：${record.publish_url}`}</p>}
          <p className="text-xs text-fg-muted">留空保存即清空；变更会写入审计。</p>
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
            取消
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? "保存中…" : "保存"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
