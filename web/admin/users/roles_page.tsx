import { useState } from "react";
import { PlusIcon } from "lucide-react";
import { unwrap_result } from "@/core/api";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { use_paged_list } from "@/core/use_resource";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { ActionTip } from "@/core/views/action_tip";
import { RoleForm } from "./role_form";
import type { Role } from "./types";
import { delete_role, fetch_roles } from "./users_api";

type FormState = { role: Role | null; key: number } | null;

export default function RolesPage() {
  const { has } = use_permissions();
  const can_write = has("role:write");
  const list = use_paged_list(fetch_roles, { page_size: 100 });
  const [form, set_form] = useState<FormState>(null);
  const [deleting, set_deleting] = useState<Role | null>(null);
  const [delete_pending, set_delete_pending] = useState(false);

  const open_form = (role: Role | null) => set_form((f) => ({ role, key: (f?.key ?? 0) + 1 }));

  const confirm_delete = async () => {
    if (!deleting) return;
    set_delete_pending(true);
    try {
      unwrap_result(await delete_role(deleting.id));
      notify.success("角色已删除");
      if (form?.role?.id === deleting.id) set_form(null);
      set_deleting(null);
      list.reload();
    } catch {
      // A role still held by users is refused; the notice says so and the dialog stays.
    } finally {
      set_delete_pending(false);
    }
  };

  return (
    <div data-slot="roles-page" className="flex flex-col">
      <PageHeader
        title="角色"
        description="角色是用户权限归属的唯一来源（用户按角色获得权限）；角色代码创建后不可变更，内置角色由代码定义、不可修改与删除。"
        className="[&_p]:whitespace-normal"
        actions={
          <Button disabled={!can_write} onClick={() => open_form(null)}>
            <PlusIcon />
            新建角色
          </Button>
        }
      />
      {form ? (
        <RoleForm
          key={form.key}
          role={form.role}
          can_write={can_write}
          on_close={() => set_form(null)}
          on_saved={() => {
            set_form(null);
            list.reload();
          }}
        />
      ) : null}
      {list.error_message !== null ? (
        <EmptyState title="角色加载失败" description={list.error_message} />
      ) : list.is_loading ? (
        <SkeletonList rows={4} />
      ) : list.items.length === 0 ? (
        <EmptyState title="暂无角色" description="点击右上角「新建角色」添加" />
      ) : (
        <div className="overflow-x-auto rounded-md border border-line">
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>代码</TableHead>
                <TableHead>角色名</TableHead>
                <TableHead>描述</TableHead>
                <TableHead>创建时间</TableHead>
                <TableHead>操作</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {list.items.map((role) => {
                const locked = !can_write || role.is_builtin;
                return (
                  <TableRow key={role.id} data-role-code={role.code}>
                    <TableCell>
                      <Badge variant="outline" className="font-mono">
                        {role.code}
                      </Badge>
                    </TableCell>
                    <TableCell className="whitespace-nowrap text-fg">{role.name}</TableCell>
                    <TableCell className="max-w-md text-fg-secondary">{role.description || MISSING}</TableCell>
                    <TableCell className="whitespace-nowrap">{format_datetime(role.created_at)}</TableCell>
                    <TableCell>
                      <div className="flex items-center gap-1">
                        <ActionTip tip={role.is_builtin ? "内置角色由代码定义，不可修改" : null}>
                          <Button size="xs" variant="outline" disabled={locked} onClick={() => open_form(role)}>
                            编辑
                          </Button>
                        </ActionTip>
                        <ActionTip tip={role.is_builtin ? "内置角色由代码定义，不可删除" : null}>
                          <Button
                            size="xs"
                            variant="ghost"
                            className="text-danger hover:text-danger"
                            disabled={locked}
                            onClick={() => set_deleting(role)}
                          >
                            删除
                          </Button>
                        </ActionTip>
                      </div>
                    </TableCell>
                  </TableRow>
                );
              })}
            </TableBody>
          </Table>
        </div>
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => {
          if (!open) set_deleting(null);
        }}
        title="删除角色"
        description={
          deleting ? `确认删除角色「${deleting.name}」？该操作不可撤销；仍被用户引用的角色需先解绑用户。` : ""
        }
        is_pending={delete_pending}
        onConfirm={() => void confirm_delete()}
      />
    </div>
  );
}
