import { useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { InlineAlert } from "@/core/views/inline_alert";
import { FieldListEditor } from "../field_list_editor";
import {
  STATUS_OPTIONS,
  can_save_credential,
  credential_body,
  credential_form_of,
  new_credential_form,
  preset_hints,
  with_platform,
  type CredentialForm,
} from "./platform_rules";
import { create_credential, update_credential } from "./platforms_api";
import type { CredentialRecord, CredentialStatus, PlatformRecord } from "./types";

export type CredentialDialogProps = {
  /** null: closed; "new": registering; a credential: editing it. */
  target: CredentialRecord | "new" | null;
  platforms: readonly PlatformRecord[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
};

const FIELDS_LABEL = "凭证字段（平台预置的键名只读，可追加自定义字段）";
const EMPTY_HINT = "先在「平台」中选择第三方平台，预置字段会自动带出；未登记字段契约的平台需手动添加字段。";
const FOOTER_HINT =
  "字段名含 key / secret / token / password 时按密钥处理：加密存储、保存后不回显；编辑时留空表示保持原值。预置字段为必填，缺失时保存即报错。";

export function CredentialDialog({ target, platforms, onOpenChange, onSaved }: CredentialDialogProps) {
  return (
    <Dialog open={target !== null} onOpenChange={onOpenChange}>
      {target !== null && (
        <CredentialDialogBody
          key={target === "new" ? "new" : target.id}
          target={target}
          platforms={platforms}
          onOpenChange={onOpenChange}
          onSaved={onSaved}
        />
      )}
    </Dialog>
  );
}

function CredentialDialogBody({
  target,
  platforms,
  onOpenChange,
  onSaved,
}: {
  target: CredentialRecord | "new";
  platforms: readonly PlatformRecord[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const is_new = target === "new";
  const [form, set_form] = useState<CredentialForm>(() =>
    is_new ? new_credential_form() : credential_form_of(target, platforms),
  );
  const [saving, set_saving] = useState(false);
  const set = (patch: Partial<CredentialForm>) => set_form((f) => ({ ...f, ...patch }));
  const third_parties = platforms.filter((p) => p.category === "third_party");
  const presets = platforms.find((p) => p.code === form.platform_code)?.credential_fields ?? [];

  const save = async () => {
    const built = credential_body(form, is_new);
    if (!built.ok) {
      notify.error(built.message);
      return;
    }
    set_saving(true);
    const result = is_new ? await create_credential(built.body) : await update_credential(target.id, built.body);
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    if (is_new) notify.success("凭证已登记");
    else notify.success(result.data?.applied === false ? "已提交审批，通过后生效" : "凭证已更新");
    onOpenChange(false);
    onSaved();
  };

  return (
    <DialogContent className="max-w-2xl" data-slot="credential-dialog">
      <DialogHeader>
        <DialogTitle>{is_new ? "登记凭证" : "编辑凭证"}</DialogTitle>
        <DialogDescription>
          {is_new
            ? "选择平台后按预置字段填写应用凭证；键名由平台决定，密钥类字段自动加密且保存后不回显"
            : `编辑「${target.name}」；密钥类字段留空表示保持原值。轮换密钥或吊销需审批，通过后生效`}
        </DialogDescription>
      </DialogHeader>
      <div className="grid grid-cols-2 gap-4">
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">凭证名称</span>
          <Input placeholder="如：服务商主应用" value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <div className="flex flex-col gap-1.5 text-sm">
          <span id="credential-platform-label" className="font-medium">
            平台
          </span>
          {is_new ? (
            <Select
              value={form.platform_code}
              onValueChange={(code) => set_form((f) => with_platform(f, code, platforms))}
            >
              <SelectTrigger
                aria-labelledby="credential-platform-label"
                className="w-full data-[placeholder]:text-fg-secondary"
              >
                <SelectValue placeholder="请选择平台" />
              </SelectTrigger>
              <SelectContent>
                {third_parties.map((p) => (
                  <SelectItem key={p.code} value={p.code}>
                    {p.name}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          ) : (
            <Input aria-labelledby="credential-platform-label" value={target.platform_name} readOnly />
          )}
        </div>
        {!is_new && (
          <div className="flex flex-col gap-1.5 text-sm">
            <span id="credential-status-label" className="font-medium">
              状态
            </span>
            <Select value={form.status} onValueChange={(status) => set({ status: status as CredentialStatus })}>
              <SelectTrigger aria-labelledby="credential-status-label" className="w-full">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {STATUS_OPTIONS.map((s) => (
                  <SelectItem key={s.value} value={s.value}>
                    {s.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
        )}
      </div>
      {is_new && third_parties.length === 0 && (
        <InlineAlert variant="info" message="暂无第三方平台，请先在「平台」标签页登记（类别选「第三方」）" />
      )}
      <FieldListEditor
        rows={form.fields}
        stored_rows={is_new ? [] : target.fields}
        label={FIELDS_LABEL}
        empty_hint={EMPTY_HINT}
        footer_hint={FOOTER_HINT}
        locked_keys={presets.map((p) => p.key)}
        value_hints={preset_hints(presets)}
        onChange={(fields) => set({ fields })}
      />
      <DialogFooter>
        <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={saving || !can_save_credential(form)} onClick={() => void save()}>
          {saving ? "保存中…" : "保存"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
