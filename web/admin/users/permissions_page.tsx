import { useEffect, useState } from "react";
import { unwrap_result } from "@/core/api";
import { cn } from "@/core/cn";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Checkbox } from "@/core/ui/checkbox";
import { use_session_user } from "@/core/use_resource";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { ActionTip } from "@/core/views/action_tip";
import { holds_everything, module_fully_selected, same_codes, toggle_code, toggle_module } from "./rules";
import type { PermissionModule, Role } from "./types";
import { fetch_permission_catalogue, fetch_roles, save_role_permissions } from "./users_api";

type Loaded = {
  user: string;
  catalogue: PermissionModule[] | null;
  roles: Role[];
  error: string | null;
};

function message_of(reason: unknown): string {
  return reason instanceof Error && reason.message !== "" ? reason.message : "数据加载失败";
}

/** The catalogue and the roles, read together; answers for an earlier user are dropped. */
function use_catalogue_and_roles(): Loaded | null {
  const user = use_session_user();
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  useEffect(() => {
    if (user === null) return;
    let current = true;
    void Promise.allSettled([fetch_permission_catalogue(), fetch_roles()]).then(([catalogue, roles]) => {
      if (!current) return;
      const failed = [catalogue, roles].find((r) => r.status === "rejected");
      set_loaded({
        user,
        catalogue: catalogue.status === "fulfilled" ? catalogue.value : null,
        roles: roles.status === "fulfilled" && Array.isArray(roles.value?.items) ? roles.value.items : [],
        error: failed && failed.status === "rejected" ? message_of(failed.reason) : null,
      });
    });
    return () => {
      current = false;
    };
  }, [user]);
  return loaded !== null && loaded.user === user ? loaded : null;
}

type WorkingSet = { role_id: string; codes: string[] };

export default function PermissionsPage() {
  const { has } = use_permissions();
  const can_write = has("role:write");
  const loaded = use_catalogue_and_roles();
  const [selected_id, set_selected_id] = useState<string | null>(null);
  const [working, set_working] = useState<WorkingSet | null>(null);
  // What the service holds after a save on this visit, by role id.
  const [saved, set_saved] = useState<Record<string, string[]>>({});
  const [saving, set_saving] = useState(false);

  const roles = loaded?.roles ?? [];
  const catalogue = loaded?.catalogue ?? [];
  const role = roles.find((r) => r.id === selected_id) ?? roles[0] ?? null;
  const stored = role ? (saved[role.id] ?? role.permissions) : [];
  const codes = working && role && working.role_id === role.id ? working.codes : stored;
  const editable = role !== null && !role.is_builtin && can_write;
  const dirty = editable && !same_codes(codes, stored);

  const select_role = (id: string) => {
    set_selected_id(id);
    // Unsaved ticks belong to the role they were made for.
    if (working && working.role_id !== id) set_working(null);
  };
  const change = (next: string[]) => {
    if (role) set_working({ role_id: role.id, codes: next });
  };

  const save = async () => {
    if (!role || !dirty || saving) return;
    set_saving(true);
    try {
      unwrap_result(await save_role_permissions(role.id, codes));
      set_saved((s) => ({ ...s, [role.id]: codes }));
      set_working(null);
      notify.success("权限已保存");
    } catch {
      // The refusal is on screen; the ticks stay as they were.
    } finally {
      set_saving(false);
    }
  };

  const description =
    role === null
      ? "请选择左侧角色"
      : editable
        ? `为「${role.name}」勾选可操作的功能与动作，保存后立即生效`
        : "当前角色的权限不可调整，完整清单如下";

  return (
    <div data-slot="permissions-page" className="flex flex-col">
      <PageHeader title="权限" />
      <div className="grid items-start gap-4 lg:grid-cols-[280px_1fr]">
        <Card data-slot="role-picker">
          <CardHeader>
            <CardTitle>角色</CardTitle>
            <CardDescription>选择角色后为其分配权限</CardDescription>
          </CardHeader>
          <CardContent>
            {loaded === null ? (
              <SkeletonList rows={3} />
            ) : roles.length === 0 ? (
              <p className="text-sm text-fg-muted">暂无角色，请先在「角色」页创建</p>
            ) : (
              <ul className="flex flex-col gap-1">
                {roles.map((r) => {
                  const current = role?.id === r.id;
                  const all = holds_everything({ ...r, permissions: saved[r.id] ?? r.permissions }, catalogue);
                  return (
                    <li key={r.id}>
                      <button
                        type="button"
                        aria-pressed={current}
                        data-role-code={r.code}
                        onClick={() => select_role(r.id)}
                        className={cn(
                          "flex w-full items-center justify-between gap-2 rounded-md border px-3 py-2 text-left outline-none transition-colors focus-visible:ring-2 focus-visible:ring-brand/60",
                          current ? "border-brand bg-brand-soft" : "border-transparent hover:bg-muted",
                        )}
                      >
                        <span className="min-w-0">
                          <span className="block truncate text-sm font-medium text-fg">{r.name}</span>
                          <span className="block truncate font-mono text-xs text-fg-muted">{r.code}</span>
                        </span>
                        {all ? <Badge variant="secondary">全部</Badge> : null}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </CardContent>
        </Card>
        <Card data-slot="permission-grid">
          <CardHeader className="flex-row items-start justify-between gap-3">
            <div className="flex min-w-0 flex-col gap-1">
              <CardTitle>权限配置</CardTitle>
              <CardDescription>{description}</CardDescription>
            </div>
            <ActionTip tip={editable || loaded === null ? null : "当前角色的权限不可调整"}>
              <Button size="sm" disabled={!dirty || saving} onClick={() => void save()}>
                {saving ? "保存中…" : "保存权限"}
              </Button>
            </ActionTip>
          </CardHeader>
          <CardContent className="flex flex-col gap-4">
            {loaded === null ? (
              <SkeletonList rows={6} />
            ) : loaded.error !== null ? (
              <EmptyState title="权限加载失败" description={loaded.error} />
            ) : catalogue.length === 0 ? (
              <EmptyState title="暂无权限点" description="权限点由后端启动时按代码定义 upsert" />
            ) : (
              <>
                {role !== null && !editable ? (
                  <InlineAlert
                    variant="info"
                    message={
                      role.is_builtin
                        ? `内置角色「${role.name}」：权限由后端代码定义并在启动时同步，此处展示完整清单供查阅，不可勾选调整。`
                        : "当前账号没有「角色」写入权限，仅可查看权限清单。"
                    }
                  />
                ) : null}
                <div className="grid items-start gap-3 xl:grid-cols-2">
                  {catalogue.map((module) => (
                    <ModuleBlock
                      key={module.module}
                      module={module}
                      codes={codes}
                      editable={editable}
                      busy={saving}
                      on_change={change}
                    />
                  ))}
                </div>
              </>
            )}
          </CardContent>
        </Card>
      </div>
    </div>
  );
}

function ModuleBlock(props: {
  module: PermissionModule;
  codes: string[];
  editable: boolean;
  busy: boolean;
  on_change: (codes: string[]) => void;
}) {
  const { module, codes, editable, busy, on_change } = props;
  const heading_id = `perm-module-${module.module}`;
  const all_id = `perm-all-${module.module}`;
  return (
    <section
      role="group"
      aria-labelledby={heading_id}
      data-module={module.module}
      className="rounded-md border border-line p-3"
    >
      <div className="mb-2 flex items-center justify-between gap-2">
        <h2 id={heading_id} className="text-sm font-semibold text-fg">
          {module.module_name}
        </h2>
        {editable ? (
          <span className="flex items-center gap-1.5">
            <Checkbox
              id={all_id}
              checked={module_fully_selected(codes, module)}
              disabled={busy}
              onCheckedChange={(value) => on_change(toggle_module(codes, module, value === true))}
            />
            <label htmlFor={all_id} className="text-xs text-fg-secondary">
              全选
            </label>
          </span>
        ) : null}
      </div>
      <div className="grid gap-2 sm:grid-cols-2">
        {module.permissions.map((p) => {
          const id = `perm-${p.code}`;
          return (
            <div key={p.code} className="flex items-start gap-2">
              <Checkbox
                id={id}
                className="mt-0.5"
                checked={codes.includes(p.code)}
                disabled={!editable || busy}
                onCheckedChange={(value) => on_change(toggle_code(codes, p.code, value === true))}
              />
              <label htmlFor={id} className="flex min-w-0 flex-col">
                <span className="text-sm text-fg">{p.name}</span>
                <span className="font-mono text-xs text-fg-muted">{p.code}</span>
              </label>
            </div>
          );
        })}
      </div>
    </section>
  );
}
