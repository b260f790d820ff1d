import { useId, useState, type ReactNode } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import { InlineAlert } from "@/core/views/inline_alert";
import { save_preset } from "./industry_api";
import { check_preset, preset_form_of, type PresetErrors, type PresetField, type PresetForm } from "./industry_rules";
import type { IndustryPack } from "./types";

export type PresetDialogProps = {
  /** The pack being edited; null keeps the dialog closed. */
  pack: IndustryPack | null;
  onOpenChange: (open: boolean) => void;
  onSaved: (pack: IndustryPack) => void;
  /** Tells the page this pack has a change running (or no longer). */
  onBusyChange: (code: string, busy: boolean) => void;
};

export function PresetDialog({ pack, onOpenChange, onSaved, onBusyChange }: PresetDialogProps) {
  const [saving, set_saving] = useState(false);
  return (
    <Dialog
      open={pack !== null}
      onOpenChange={(open) => {
        // A save in flight finishes before the dialog may go.
        if (!open && saving) return;
        onOpenChange(open);
      }}
    >
      {pack !== null && (
        <PresetDialogBody
          key={`${pack.code}:${pack.version}`}
          pack={pack}
          saving={saving}
          set_saving={(value) => {
            set_saving(value);
            onBusyChange(pack.code, value);
          }}
          onOpenChange={onOpenChange}
          onSaved={onSaved}
        />
      )}
    </Dialog>
  );
}

function Field({
  label,
  error,
  children,
}: {
  label: string;
  error: string | undefined;
  children: (ids: { id: string; error_id: string }) => ReactNode;
}) {
  const id = useId();
  const error_id = `${id}-error`;
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <label htmlFor={id} className="font-medium">
        {label}
      </label>
      {children({ id, error_id })}
      {error !== undefined && (
        <p id={error_id} className="text-xs text-danger">
          {error}
        </p>
      )}
    </div>
  );
}

const LIST_FIELDS: { field: PresetField; label: string }[] = [
  { field: "content_forms", label: "内容形态（一行一项）" },
  { field: "catch_channels", label: "承接方式（一行一项）" },
  { field: "compliance_focus", label: "合规重点（一行一项）" },
  { field: "core_metrics", label: "核心指标（一行一项）" },
];

function PresetDialogBody({
  pack,
  saving,
  set_saving,
  onOpenChange,
  onSaved,
}: {
  pack: IndustryPack;
  saving: boolean;
  set_saving: (saving: boolean) => void;
  onOpenChange: (open: boolean) => void;
  onSaved: (pack: IndustryPack) => void;
}) {
  const [form, set_form] = useState<PresetForm>(() => preset_form_of(pack));
  const [errors, set_errors] = useState<PresetErrors>({});
  const [failure, set_failure] = useState<string | null>(null);

  const set = (field: PresetField, value: string) => {
    set_form((f) => ({ ...f, [field]: value }));
    // An error stays until the field it speaks of is edited.
    if (errors[field] !== undefined) set_errors((e) => ({ ...e, [field]: undefined }));
  };

  const save = async () => {
    const checked = check_preset(form, pack);
    if (!checked.ok) {
      set_errors(checked.errors);
      return;
    }
    set_errors({});
    set_failure(null);
    set_saving(true);
    const result = await save_preset(pack.code, checked.body);
    set_saving(false);
    if (!result.ok || !result.data) {
      const message = result.message || "预设保存失败";
      notify.error(message);
      set_failure(message);
      return;
    }
    notify.success(`已保存「${result.data.name}」（v${result.data.version}）`);
    onSaved(result.data);
    onOpenChange(false);
  };

  const text_props = (field: PresetField, ids: { id: string; error_id: string }) => ({
    id: ids.id,
    value: form[field],
    "aria-invalid": errors[field] !== undefined ? true : undefined,
    "aria-describedby": errors[field] !== undefined ? ids.error_id : undefined,
    onChange: (e: { target: { value: string } }) => set(field, e.target.value),
  });

  return (
    <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto" data-slot="preset-dialog">
      <DialogHeader>
        <DialogTitle>修改行业包预设</DialogTitle>
        <DialogDescription>
          保存后版本号 +1，已创建的内容项目与已发布记录仍按各自固化版本统计；启用状态下修改会重新校验适配器
        </DialogDescription>
      </DialogHeader>
      {failure !== null && <InlineAlert variant="error" message={failure} on_close={() => set_failure(null)} />}
      <div className="grid grid-cols-2 gap-4">
        <Field label="名称" error={errors.name}>
          {(ids) => <Input {...text_props("name", ids)} />}
        </Field>
        <Field label="归因重点" error={errors.attribution_focus}>
          {(ids) => <Input {...text_props("attribution_focus", ids)} />}
        </Field>
        <div className="col-span-2">
          <Field label="描述" error={errors.description}>
            {(ids) => <Textarea rows={2} className="min-h-0" {...text_props("description", ids)} />}
          </Field>
        </div>
        {LIST_FIELDS.map(({ field, label }) => (
          <Field key={field} label={label} error={errors[field]}>
            {(ids) => <Textarea rows={3} className="min-h-0" {...text_props(field, ids)} />}
          </Field>
        ))}
        <Field label="统计窗口（天）" error={errors.window}>
          {(ids) => <Input inputMode="numeric" {...text_props("window", ids)} />}
        </Field>
      </div>
      <p className="text-xs text-fg-muted">
        已接入适配器：{pack.required_adapters.map((a) => a.key).join(" / ") || "—"}（由平台注册表推导，不在本处编辑）
      </p>
      <DialogFooter>
        <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={saving} onClick={() => void save()}>
          {saving ? "保存中…" : "保存"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
