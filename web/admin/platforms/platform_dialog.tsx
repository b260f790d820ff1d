import { useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import {
  CATEGORY_OPTIONS,
  can_save_platform,
  new_platform_form,
  platform_body,
  platform_form_of,
  type PlatformForm,
} from "./platform_rules";
import { create_platform, update_platform } from "./platforms_api";
import type { PlatformCategory, PlatformRecord } from "./types";

export type PlatformDialogProps = {
  /** null: closed; "new": registering; a platform: editing it. */
  target: PlatformRecord | "new" | null;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
};

export function PlatformDialog({ target, onOpenChange, onSaved }: PlatformDialogProps) {
  return (
    <Dialog open={target !== null} onOpenChange={onOpenChange}>
      {target !== null && (
        <PlatformDialogBody
          key={target === "new" ? "new" : target.id}
          target={target}
          onOpenChange={onOpenChange}
          onSaved={onSaved}
        />
      )}
    </Dialog>
  );
}

function PlatformDialogBody({
  target,
  onOpenChange,
  onSaved,
}: {
  target: PlatformRecord | "new";
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const is_new = target === "new";
  const [form, set_form] = useState<PlatformForm>(() => (is_new ? new_platform_form() : platform_form_of(target)));
  const [saving, set_saving] = useState(false);
  const set = (patch: Partial<PlatformForm>) => set_form((f) => ({ ...f, ...patch }));

  const save = async () => {
    const built = platform_body(form);
    if (!built.ok) {
      notify.error(built.message);
      return;
    }
    set_saving(true);
    const result = is_new ? await create_platform(built.body) : await update_platform(target.id, built.body);
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(is_new ? "平台已登记" : "平台已更新");
    onOpenChange(false);
    onSaved();
  };

  return (
    <DialogContent className="max-w-lg" data-slot="platform-dialog">
      <DialogHeader>
        <DialogTitle>{is_new ? "登记平台" : "编辑平台"}</DialogTitle>
        <DialogDescription>
          {is_new
            ? "登记平台后，账号与凭证才能选择该平台"
            : `编辑「${target.name}」；修改代码后需同步调整账号与凭证引用`}
        </DialogDescription>
      </DialogHeader>
      <div className="grid grid-cols-2 gap-4">
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">平台名称</span>
          <Input placeholder="如：小红书" value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">平台代码</span>
          <Input
            className="py-0 font-mono leading-9"
            placeholder="如：xiaohongshu"
            value={form.code}
            onChange={(e) => set({ code: e.target.value })}
          />
        </label>
        <div className="flex flex-col gap-1.5 text-sm">
          <span id="platform-category-label" className="font-medium">
            类别
          </span>
          <Select value={form.category} onValueChange={(category) => set({ category: category as PlatformCategory })}>
            <SelectTrigger aria-labelledby="platform-category-label" className="w-full">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {CATEGORY_OPTIONS.map((c) => (
                <SelectItem key={c.value} value={c.value}>
                  {c.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">展示顺序</span>
          <Input
            type="number"
            inputMode="numeric"
            min={0}
            step={1}
            value={form.sort_order}
            onChange={(e) => set({ sort_order: e.target.value })}
          />
        </label>
      </div>
      <DialogFooter>
        <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={saving || !can_save_platform(form)} onClick={() => void save()}>
          {saving ? "保存中…" : "保存"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
