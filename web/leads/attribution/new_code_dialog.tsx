import { useId, useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { create_code } from "./attribution_api";
import { CODE_CHANNEL_OPTIONS, EMPTY_CODE_DRAFT, PLATFORM_OPTIONS, new_code_body } from "./logic";
import type { NewCodeDraft } from "./types";

/** Binds a new identifier to content, platform and channel; it starts awaiting publication. */
export function NewCodeDialog(props: { open: boolean; onOpenChange: (open: boolean) => void; onCreated: () => void }) {
  const [draft, set_draft] = useState<NewCodeDraft>(EMPTY_CODE_DRAFT);
  const [creating, set_creating] = useState(false);
  const id = useId();
  const body = new_code_body(draft);
  const set = (field: keyof NewCodeDraft) => (value: string) => set_draft((d) => ({ ...d, [field]: value }));

  const create = async () => {
    if (body === null) return;
    set_creating(true);
    const result = await create_code(body);
    set_creating(false);
    if (!result.ok || !result.data) {
      notify.error(result.message || "标识生成失败");
      return;
    }
    notify.success(`标识已生成：${result.data.code}`);
    set_draft(EMPTY_CODE_DRAFT);
    props.onOpenChange(false);
    props.onCreated();
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>新建标识</DialogTitle>
          <DialogDescription>标识生成后与内容 / 平台 / 渠道绑定，发布成功后置为生效</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-3">
          <Field id={`${id}-content`} label="内容 ID（必填）">
            <Input
              id={`${id}-content`}
              placeholder="例如 cnt_001"
              value={draft.content_id}
              onChange={(e) => set("content_id")(e.target.value)}
            />
          </Field>
          <Field id={`${id}-title`} label="内容标题（可选）">
            <Input
              id={`${id}-title`}
              placeholder="用于列表识别"
              value={draft.content_title}
              onChange={(e) => set("content_title")(e.target.value)}
            />
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <ChoiceField id={`${id}-platform`} label="平台" value={draft.platform} options={PLATFORM_OPTIONS} onChange={set("platform")} />
            <ChoiceField id={`${id}-channel`} label="渠道" value={draft.channel} options={CODE_CHANNEL_OPTIONS} onChange={set("channel")} />
          </div>
          <Field id={`${id}-target`} label="目标地址（必填）">
            <Input
              id={`${id}-target`}
              placeholder="https://..."
              value={draft.target_url}
              onChange={(e) => set("target_url")(e.target.value)}
            />
          </Field>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => props.onOpenChange(false)}>
            取消
          </Button>
          <Button disabled={creating || body === null} onClick={() => void create()}>
            生成标识
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function Field(props: { id: string; label: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={props.id} className="text-sm font-medium text-fg">
        {props.label}
      </label>
      {props.children}
    </div>
  );
}

function ChoiceField(props: {
  id: string;
  label: string;
  value: string;
  options: ReadonlyArray<{ value: string; label: string }>;
  onChange: (value: string) => void;
}) {
  return (
    <Field id={props.id} label={props.label}>
      <Select value={props.value} onValueChange={props.onChange}>
        <SelectTrigger id={props.id} className="w-full">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {props.options.map((o) => (
            <SelectItem key={o.value} value={o.value}>
              {o.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </Field>
  );
}
