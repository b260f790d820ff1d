import { useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Checkbox } from "@/core/ui/checkbox";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Switch } from "@/core/ui/switch";
import { FieldListEditor } from "../field_list_editor";
import {
  CAPABILITY_OPTIONS,
  ROLE_OPTIONS,
  can_save_registration,
  new_registration,
  registration_body,
  registration_of,
  with_provider,
  type RegistrationForm,
} from "./model_rules";
import { create_model, update_model } from "./models_api";
import type { ModelProvider, ModelRecord, ModelRole } from "./types";

export type ModelDialogProps = {
  /** null: closed; "new": registering; a model: editing it. */
  target: ModelRecord | "new" | null;
  providers: ModelProvider[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
};

const EMPTY_HINT =
  "配置字段为选填：开源 / 本地部署模型可不填；需要时点击「添加字段」填写 base_url、api_key 等，不填 base_url 时使用提供方默认接口地址。";
const FOOTER_HINT =
  "填字段名与值，如 api_key、base_url、app_secret、access_key_id…；密钥类字段（含 key / secret / token 等）保存后不回显，base_url 等非敏感字段可回显。";

export function ModelDialog({ target, providers, onOpenChange, onSaved }: ModelDialogProps) {
  return (
    <Dialog open={target !== null} onOpenChange={onOpenChange}>
      {target !== null && (
        <ModelDialogBody
          key={target === "new" ? "new" : target.id}
          target={target}
          providers={providers}
          onOpenChange={onOpenChange}
          onSaved={onSaved}
        />
      )}
    </Dialog>
  );
}

function ModelDialogBody({
  target,
  providers,
  onOpenChange,
  onSaved,
}: {
  target: ModelRecord | "new";
  providers: ModelProvider[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const is_new = target === "new";
  const [form, set_form] = useState<RegistrationForm>(() => (is_new ? new_registration(providers) : registration_of(target)));
  const [saving, set_saving] = useState(false);
  const set = (patch: Partial<RegistrationForm>) => set_form((f) => ({ ...f, ...patch }));

  const save = async () => {
    const built = registration_body(form, is_new);
    if (!built.ok) {
      notify.error(built.message);
      return;
    }
    set_saving(true);
    const result = is_new ? await create_model(built.body) : await update_model(target.id, built.body);
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(is_new ? "模型已登记" : "模型已更新");
    onOpenChange(false);
    onSaved();
  };

  return (
    <DialogContent className="max-w-2xl" data-slot="model-dialog">
      <DialogHeader>
        <DialogTitle>{is_new ? "登记模型" : "编辑模型"}</DialogTitle>
        <DialogDescription>
          {is_new
            ? "选择提供方并填写模型 ID 与角色；配置字段选填，密钥类字段会自动加密"
            : `编辑「${target.name}」；密钥类字段留空表示保持原值`}
        </DialogDescription>
      </DialogHeader>
      <div className="grid grid-cols-2 gap-4">
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">展示名称</span>
          <Input placeholder="如：豆包 Pro 32K" value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <div className="flex flex-col gap-1.5 text-sm">
          <span id="model-provider-label" className="font-medium">
            提供方
          </span>
          <Select value={form.provider} onValueChange={(provider) => set_form((f) => with_provider(f, provider))}>
            <SelectTrigger aria-labelledby="model-provider-label" className="w-full">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {providers.map((p) => (
                <SelectItem key={p.provider} value={p.provider}>
                  {p.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">模型 ID</span>
          <Input
            className="font-mono"
            placeholder="如 deepseek-chat 或 ep-20261019-xxxx"
            value={form.model_id}
            onChange={(e) => set({ model_id: e.target.value })}
          />
        </label>
        <div className="flex flex-col gap-1.5 text-sm">
          <span id="model-role-label" className="font-medium">
            模型角色
          </span>
          <Select value={form.model_role} onValueChange={(role) => set({ model_role: role as ModelRole })}>
            <SelectTrigger aria-labelledby="model-role-label" className="w-full data-[placeholder]:text-fg-muted">
              <SelectValue placeholder="请选择模型角色" />
            </SelectTrigger>
            <SelectContent>
              {ROLE_OPTIONS.map((r) => (
                <SelectItem key={r.value} value={r.value}>
                  {r.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
      </div>
      <FieldListEditor
        rows={form.fields}
        stored_rows={is_new ? [] : target.extra_fields}
        label="配置字段（选填，同一提供方的一组字段）"
        empty_hint={EMPTY_HINT}
        footer_hint={FOOTER_HINT}
        onChange={(fields) => set({ fields })}
      />
      <div className="flex flex-col gap-2 text-sm">
        <span className="font-medium" id="model-capabilities-label">
          能力
        </span>
        <div role="group" aria-labelledby="model-capabilities-label" className="flex flex-wrap gap-4">
          {CAPABILITY_OPTIONS.map((option) => (
            <label key={option.value} className="flex items-center gap-2">
              <Checkbox
                checked={form.capabilities.includes(option.value)}
                onCheckedChange={(checked) =>
                  set_form((f) => ({
                    ...f,
                    capabilities:
                      checked === true
                        ? [...f.capabilities.filter((c) => c !== option.value), option.value]
                        : f.capabilities.filter((c) => c !== option.value),
                  }))
                }
              />
              {option.label}
            </label>
          ))}
        </div>
      </div>
      <label className="flex items-center gap-2 text-sm">
        <Switch checked={form.enabled} onCheckedChange={(enabled) => set({ enabled })} />
        启用
      </label>
      <DialogFooter>
        <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={saving || !can_save_registration(form)} onClick={() => void save()}>
          {saving ? "保存中…" : "保存"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
