import { useState } from "react";
import { unwrap_result } from "@/core/api";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import {
  can_submit_role,
  EMPTY_ROLE_DRAFT,
  MAX_DESCRIPTION_CHARS,
  MAX_NAME_CHARS,
  role_code_input,
  role_create_body,
  type RoleDraft,
} from "./rules";
import type { Role } from "./types";
import { create_role, update_role } from "./users_api";

export type RoleFormProps = {
  /** null: a new role. */
  role: Role | null;
  can_write: boolean;
  on_close: () => void;
  on_saved: () => void;
};

/** The inline panel above the roles table; mounted afresh for each role it edits. */
export function RoleForm({ role, can_write, on_close, on_saved }: RoleFormProps) {
  const editing = role !== null;
  const [draft, set_draft] = useState<RoleDraft>(() =>
    role ? { code: role.code, name: role.name, description: role.description ?? "" } : EMPTY_ROLE_DRAFT,
  );
  const [submitting, set_submitting] = useState(false);
  const change = (patch: Partial<RoleDraft>) => set_draft((d) => ({ ...d, ...patch }));
  const enabled = can_submit_role(draft, editing, can_write, submitting);

  const submit = async () => {
    if (!enabled) return;
    set_submitting(true);
    try {
      if (role) {
        unwrap_result(await update_role(role.id, { name: draft.name.trim(), description: draft.description.trim() }));
        notify.success("角色已更新");
      } else {
        unwrap_result(await create_role(role_create_body(draft)));
        notify.success("角色已创建");
      }
      on_saved();
    } catch {
      // unwrap_result has shown the service's message; the form stays as typed.
    } finally {
      set_submitting(false);
    }
  };

  return (
    <Card data-slot="role-form" className="mb-4">
      <CardHeader>
        <CardTitle>{editing ? `编辑角色「${role.name}」` : "新建角色"}</CardTitle>
      </CardHeader>
      <CardContent>
        <form
          noValidate
          className="grid gap-4 md:grid-cols-2"
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <div className="flex flex-col gap-1.5">
            <label htmlFor="role-form-code" className="text-sm font-medium text-fg">
              角色代码
            </label>
            <Input
              id="role-form-code"
              className={editing ? "bg-muted font-mono text-fg-secondary" : "font-mono"}
              maxLength={MAX_NAME_CHARS}
              placeholder="如 custom_role"
              readOnly={editing}
              aria-describedby="role-form-code-help"
              value={draft.code}
              onChange={(event) => {
                if (!editing) change({ code: role_code_input(event.target.value) });
              }}
            />
            <p id="role-form-code-help" className="text-xs text-fg-muted">
              {editing ? "角色代码创建后不可变更" : "仅支持小写字母/数字/下划线，小写字母开头"}
            </p>
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="role-form-name" className="text-sm font-medium text-fg">
              角色名
            </label>
            <Input
              id="role-form-name"
              maxLength={MAX_NAME_CHARS}
              placeholder="如：产品运营"
              value={draft.name}
              onChange={(event) => change({ name: event.target.value })}
            />
          </div>
          <div className="flex flex-col gap-1.5 md:col-span-2">
            <label htmlFor="role-form-description" className="text-sm font-medium text-fg">
              描述
            </label>
            <Textarea
              id="role-form-description"
              rows={3}
              maxLength={MAX_DESCRIPTION_CHARS}
              placeholder="选填，说明该角色的职责范围"
              value={draft.description}
              onChange={(event) => change({ description: event.target.value })}
            />
          </div>
          <div className="flex gap-2 md:col-span-2">
            <Button type="submit" disabled={!enabled}>
              {submitting ? "提交中…" : editing ? "保存" : "创建角色"}
            </Button>
            <Button variant="outline" onClick={on_close} disabled={submitting}>
              取消
            </Button>
          </div>
        </form>
      </CardContent>
    </Card>
  );
}
