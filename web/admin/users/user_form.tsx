import { useState } from "react";
import { unwrap_result } from "@/core/api";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { InlineAlert } from "@/core/views/inline_alert";
import {
  can_submit_user,
  draft_of_user,
  EMPTY_USER_DRAFT,
  MAX_NAME_CHARS,
  OWNER_ROLE,
  phone_input,
  type UserDraft,
} from "./rules";
import type { AdminUser, Role } from "./types";
import { create_user, update_user } from "./users_api";

export type UserFormProps = {
  /** null: a new user. */
  user: AdminUser | null;
  roles: Role[];
  can_write: boolean;
  on_close: () => void;
  on_saved: () => void;
};

/** The inline panel above the users list; mounted afresh for each user it edits. */
export function UserForm({ user, roles, can_write, on_close, on_saved }: UserFormProps) {
  const editing = user !== null;
  // The owner role belongs to the workspace's owner alone; the service refuses giving it.
  const choices = roles.filter((role) => role.code !== OWNER_ROLE);
  const [draft, set_draft] = useState<UserDraft>(() => (user ? draft_of_user(user, choices) : EMPTY_USER_DRAFT));
  const [submitting, set_submitting] = useState(false);
  const change = (patch: Partial<UserDraft>) => set_draft((d) => ({ ...d, ...patch }));
  const enabled = can_submit_user(draft, editing, can_write, submitting);

  const submit = async () => {
    if (!enabled) return;
    set_submitting(true);
    try {
      const nickname = draft.nickname.trim();
      const role_ids = [draft.role_id];
      if (user) {
        unwrap_result(await update_user(user.id, { nickname, role_ids }));
        notify.success("用户已更新");
      } else {
        unwrap_result(await create_user({ phone: draft.phone, nickname, role_ids }));
        notify.success("用户已添加");
      }
      on_saved();
    } catch {
      // unwrap_result has shown the service's message; the form stays as typed.
    } finally {
      set_submitting(false);
    }
  };

  return (
    <Card data-slot="user-form" className="mb-4">
      <CardHeader>
        <CardTitle>{editing ? `编辑用户「${user.nickname || user.phone}」` : "新建用户"}</CardTitle>
      </CardHeader>
      <CardContent>
        <form
          noValidate
          className="grid gap-4 md:grid-cols-3"
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <div className="flex flex-col gap-1.5">
            <label htmlFor="user-form-nickname" className="text-sm font-medium text-fg">
              显示名
            </label>
            <Input
              id="user-form-nickname"
              maxLength={MAX_NAME_CHARS}
              placeholder="如：王小明"
              value={draft.nickname}
              onChange={(event) => change({ nickname: event.target.value })}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="user-form-phone" className="text-sm font-medium text-fg">
              手机号
            </label>
            <Input
              id="user-form-phone"
              inputMode="numeric"
              placeholder="11 位手机号"
              readOnly={editing}
              aria-describedby="user-form-phone-help"
              className={editing ? "bg-muted text-fg-secondary" : undefined}
              value={draft.phone}
              onChange={(event) => {
                if (!editing) change({ phone: phone_input(event.target.value) });
              }}
            />
            <p id="user-form-phone-help" className="text-xs text-fg-muted">
              {editing
                ? "手机号即登录账号，创建后不可修改"
                : "手机号即登录账号：用户以「手机号 + 验证码」登录，无需密码"}
            </p>
          </div>
          <div className="flex flex-col gap-1.5">
            <span id="user-form-role-label" className="text-sm font-medium text-fg">
              角色
            </span>
            <Select
              value={draft.role_id}
              onValueChange={(role_id) => change({ role_id })}
              disabled={choices.length === 0}
            >
              <SelectTrigger aria-label="选择角色" className="w-full data-[placeholder]:text-fg-muted">
                <SelectValue placeholder="请选择角色" />
              </SelectTrigger>
              <SelectContent>
                {choices.map((role) => (
                  <SelectItem key={role.id} value={role.id} trailing={<span className="font-mono">{role.code}</span>}>
                    {role.name}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            {choices.length === 0 ? (
              <p className="text-xs text-fg-muted">暂无可分配的角色，请先在「角色」页创建角色</p>
            ) : null}
          </div>
          {editing && user.roles.length > 1 ? (
            <InlineAlert
              variant="info"
              className="md:col-span-3"
              message="该用户当前持有多个角色，保存后将只保留所选角色"
            />
          ) : null}
          <div className="flex gap-2 md:col-span-3">
            <Button type="submit" disabled={!enabled}>
              {submitting ? "提交中…" : editing ? "保存" : "创建用户"}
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
