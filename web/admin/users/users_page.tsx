import { useCallback, useEffect, useRef, useState } from "react";
import { PlusIcon } from "lucide-react";
import { unwrap_result } from "@/core/api";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { use_paged_list } from "@/core/use_resource";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { ActionTip } from "@/core/views/action_tip";
import { display_name, is_owner, KEYWORD_DELAY_MS, user_row_actions } from "./rules";
import type { AdminUser, Role, UserStatus } from "./types";
import { UserForm } from "./user_form";
import { delete_user, fetch_roles, fetch_users, set_user_status } from "./users_api";

const ALL = "all";

type FormState = { user: AdminUser | null; key: number } | null;

export default function UsersPage() {
  const { has } = use_permissions();
  const can_write = has("user:write");
  const [typed, set_typed] = useState("");
  const [keyword, set_keyword] = useState("");
  const [status, set_status] = useState<string>(ALL);
  const [form, set_form] = useState<FormState>(null);
  const [status_running, set_status_running] = useState<string | null>(null);
  const [deleting, set_deleting] = useState<AdminUser | null>(null);
  const [delete_pending, set_delete_pending] = useState(false);

  const status_filter = status === ALL ? null : (status as UserStatus);
  const fetch_page = useCallback(
    (page: number, page_size: number) => fetch_users({ page, page_size, keyword, status: status_filter }),
    [keyword, status_filter],
  );
  const list = use_paged_list(fetch_page, { filter_key: JSON.stringify([keyword, status_filter]) });
  const { set_page } = list;

  // The roles are read once and quietly: without them the form has nothing to offer
  // and the role column falls back to the codes.
  const roles_list = use_paged_list(fetch_roles, { page_size: 100 });
  const roles: Role[] = roles_list.error_message === null ? roles_list.items : [];
  const role_names = new Map(roles.map((role) => [role.code, role.name]));

  // The box shows each keystroke; the list follows 300 ms after the last one.
  const applied = useRef(keyword);
  useEffect(() => {
    const next = typed.trim();
    if (next === applied.current) return;
    const timer = setTimeout(() => {
      applied.current = next;
      set_keyword(next);
      set_page(1);
    }, KEYWORD_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed, set_page]);

  const open_form = (user: AdminUser | null) => set_form((f) => ({ user, key: (f?.key ?? 0) + 1 }));

  const toggle_status = async (user: AdminUser) => {
    const next: UserStatus = user.status === "active" ? "disabled" : "active";
    set_status_running(user.id);
    try {
      unwrap_result(await set_user_status(user.id, next));
      notify.success(next === "disabled" ? "已停用该用户" : "已启用该用户");
      list.reload();
    } catch {
      // The service's message is already on screen.
    } finally {
      set_status_running(null);
    }
  };

  const confirm_delete = async () => {
    if (!deleting) return;
    set_delete_pending(true);
    try {
      unwrap_result(await delete_user(deleting.id));
      notify.success("用户已删除");
      set_deleting(null);
      if (form?.user?.id === deleting.id) set_form(null);
      list.reload();
    } catch {
      // The dialog stays open with the refusal shown as a notice.
    } finally {
      set_delete_pending(false);
    }
  };

  return (
    <div data-slot="users-page" className="flex flex-col">
      <PageHeader
        title="用户"
        actions={
          <Button disabled={!can_write} onClick={() => open_form(null)}>
            <PlusIcon />
            新建用户
          </Button>
        }
      />
      {form ? (
        <UserForm
          key={form.key}
          user={form.user}
          roles={roles}
          can_write={can_write}
          on_close={() => set_form(null)}
          on_saved={() => {
            set_form(null);
            list.reload();
          }}
        />
      ) : null}
      <div className="mb-3 flex flex-wrap items-center gap-2">
        <Input
          aria-label="按昵称或手机号检索"
          placeholder="按昵称或手机号检索"
          className="w-64"
          value={typed}
          onChange={(event) => set_typed(event.target.value)}
        />
        <Select
          value={status}
          onValueChange={(value) => {
            set_status(value);
            set_page(1);
          }}
        >
          <SelectTrigger aria-label="状态筛选" className="w-32">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value={ALL}>全部状态</SelectItem>
            <SelectItem value="active">启用</SelectItem>
            <SelectItem value="disabled">停用</SelectItem>
          </SelectContent>
        </Select>
      </div>
      {list.error_message !== null ? (
        <EmptyState title="用户加载失败" description={list.error_message} />
      ) : list.is_loading ? (
        <SkeletonList rows={5} />
      ) : list.items.length === 0 ? (
        <EmptyState title="没有匹配的用户" description="换个关键词或调整状态筛选试试" />
      ) : (
        <div className="overflow-x-auto rounded-md border border-line">
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>用户</TableHead>
                <TableHead>手机号</TableHead>
                <TableHead>角色</TableHead>
                <TableHead>状态</TableHead>
                <TableHead>创建时间</TableHead>
                <TableHead>操作</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {list.items.map((user) => {
                const actions = user_row_actions(user, can_write, status_running === user.id);
                return (
                  <TableRow key={user.id} data-user-id={user.id}>
                    <TableCell>
                      <span className="inline-flex items-center gap-2">
                        <span className="text-fg" dir="auto">
                          {display_name(user)}
                        </span>
                        {is_owner(user) ? (
                          <Badge variant="default">所有者</Badge>
                        ) : user.is_protected ? (
                          <Badge variant="info">系统管理员</Badge>
                        ) : null}
                      </span>
                    </TableCell>
                    <TableCell className="whitespace-nowrap font-mono text-xs">{user.phone}</TableCell>
                    <TableCell>
                      {user.roles.length === 0 ? (
                        <span className="text-fg-muted">未分配</span>
                      ) : (
                        <span className="flex flex-wrap gap-1">
                          {user.roles.map((code) => (
                            <Badge key={code} variant="secondary" title={code}>
                              {role_names.get(code) ?? code}
                            </Badge>
                          ))}
                        </span>
                      )}
                    </TableCell>
                    <TableCell>
                      {user.status === "active" ? (
                        <Badge variant="success">启用</Badge>
                      ) : (
                        <Badge variant="danger">停用</Badge>
                      )}
                    </TableCell>
                    <TableCell className="whitespace-nowrap">{format_datetime(user.created_at)}</TableCell>
                    <TableCell>
                      <div className="flex items-center gap-1">
                        <ActionTip tip={actions.edit.disabled ? actions.edit.tip : null}>
                          <Button size="xs" variant="outline" disabled={actions.edit.disabled} onClick={() => open_form(user)}>
                            编辑
                          </Button>
                        </ActionTip>
                        <ActionTip tip={actions.status.disabled ? actions.status.tip : null}>
                          <Button
                            size="xs"
                            variant="outline"
                            disabled={actions.status.disabled}
                            onClick={() => void toggle_status(user)}
                          >
                            {user.status === "active" ? "停用" : "启用"}
                          </Button>
                        </ActionTip>
                        <ActionTip tip={actions.remove.disabled ? actions.remove.tip : null}>
                          <Button
                            size="xs"
                            variant="ghost"
                            className="text-danger hover:text-danger"
                            disabled={actions.remove.disabled}
                            onClick={() => set_deleting(user)}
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
      <ListPagination list={list} className="mt-3" />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => {
          if (!open) set_deleting(null);
        }}
        title="删除用户"
        description={
          deleting
            ? `确认删除用户「${display_name(deleting)}」？其验证码记录与角色绑定将一并清理，该操作不可撤销。`
            : ""
        }
        is_pending={delete_pending}
        onConfirm={() => void confirm_delete()}
      />
    </div>
  );
}
