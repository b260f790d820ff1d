import { useState } from "react";
import { KeyRoundIcon, PlusIcon, ServerIcon } from "lucide-react";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { CredentialDialog } from "./credential_dialog";
import { PlatformDialog } from "./platform_dialog";
import { category_label, field_keys_text } from "./platform_rules";
import { delete_credential, delete_platform, load_credentials, load_platforms } from "./platforms_api";
import type { CredentialRecord, PlatformRecord } from "./types";
import { use_list } from "./use_list";

const DESCRIPTION =
  "内容平台 / 承接通道 / 第三方的登记，以及平台侧应用级凭证的维护；账号与凭证只能引用已登记平台";

const CATEGORY_BADGE = { content_platform: "info", catch_channel: "default", third_party: "secondary" } as const;

export default function PlatformsPage() {
  const { has } = use_permissions();
  const can_read_platforms = has("platform:read");
  const can_read_credentials = has("credential:read");
  const [tab, set_tab] = useState<string | null>(null);
  const current = tab ?? (can_read_platforms ? "platforms" : "credentials");
  // The credentials tab offers the registered third parties, so the registry loads for both.
  const platforms = use_list(load_platforms, "平台列表加载失败", can_read_platforms);
  const credentials = use_list(load_credentials, "凭证列表加载失败", can_read_credentials);

  return (
    <div data-slot="platforms-page" className="flex flex-col gap-4">
      <PageHeader title="平台" description={DESCRIPTION} />
      <Tabs value={current} onValueChange={set_tab}>
        <TabsList aria-label="平台与凭证分栏">
          {can_read_platforms ? <TabsTrigger value="platforms">平台</TabsTrigger> : null}
          {can_read_credentials ? <TabsTrigger value="credentials">凭证</TabsTrigger> : null}
        </TabsList>
        {can_read_platforms ? (
          <TabsContent value="platforms">
            <PlatformsTab list={platforms} can_write={has("platform:write")} />
          </TabsContent>
        ) : null}
        {can_read_credentials ? (
          <TabsContent value="credentials">
            <CredentialsTab list={credentials} platforms={platforms.rows ?? []} can_write={has("credential:write")} />
          </TabsContent>
        ) : null}
      </Tabs>
    </div>
  );
}

type ListState<T> = { rows: T[] | null; loading: boolean; error: string | null; reload: () => void };

function PlatformsTab({ list, can_write }: { list: ListState<PlatformRecord>; can_write: boolean }) {
  const [editing, set_editing] = useState<PlatformRecord | "new" | null>(null);
  const [deleting, set_deleting] = useState<PlatformRecord | null>(null);
  const [delete_pending, set_delete_pending] = useState(false);
  const rows = list.rows ?? [];

  const run_delete = async () => {
    if (deleting === null) return;
    set_delete_pending(true);
    const result = await delete_platform(deleting.id);
    set_delete_pending(false);
    if (!result.ok) return notify.error(result.message);
    notify.success("平台已删除");
    set_deleting(null);
    list.reload();
  };

  return (
    <div className="flex flex-col gap-4">
      {list.error !== null && <InlineAlert variant="error" message={list.error} />}
      <Card data-slot="platform-registry">
        <CardHeader className="flex flex-row items-start justify-between gap-4">
          <div className="flex flex-col gap-1.5">
          <CardTitle>平台</CardTitle>
          <CardDescription>内容平台 / 承接通道 / 第三方的登记；账号与凭证只能引用已登记平台；第三方仅用于凭证管理</CardDescription>
          </div>
          <div className="shrink-0">
            <Button disabled={!can_write} onClick={() => set_editing("new")}>
              <PlusIcon />
              登记平台
            </Button>
          </div>
        </CardHeader>
        <CardContent>
          {list.loading && list.rows === null ? (
            <SkeletonList rows={6} />
          ) : list.rows === null ? null : rows.length === 0 ? (
            <EmptyState
              icon={<ServerIcon />}
              title="尚未登记平台"
              description="登记平台后，账号与凭证才能选择对应平台"
              action={
                <Button size="sm" disabled={!can_write} onClick={() => set_editing("new")}>
                  登记第一个平台
                </Button>
              }
            />
          ) : (
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>名称</TableHead>
                  <TableHead>代码</TableHead>
                  <TableHead>类别</TableHead>
                  <TableHead>展示顺序</TableHead>
                  <TableHead>更新时间</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {rows.map((p) => (
                  <TableRow key={p.id} data-platform-id={p.id}>
                    <TableCell className="font-medium text-fg break-all">{p.name}</TableCell>
                    <TableCell className="font-mono text-xs break-all">{p.code}</TableCell>
                    <TableCell className="whitespace-nowrap">
                      <Badge variant={CATEGORY_BADGE[p.category] ?? "outline"}>{category_label(p.category)}</Badge>
                    </TableCell>
                    <TableCell>{p.sort_order}</TableCell>
                    <TableCell className="whitespace-nowrap">{format_datetime(p.updated_at)}</TableCell>
                    <TableCell>
                      <div className="flex gap-1">
                        <Button size="xs" variant="outline" disabled={!can_write} onClick={() => set_editing(p)}>
                          编辑
                        </Button>
                        <Button
                          size="xs"
                          variant="ghost"
                          className="text-danger hover:text-danger"
                          disabled={!can_write}
                          onClick={() => set_deleting(p)}
                        >
                          删除
                        </Button>
                      </div>
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
      <PlatformDialog target={editing} onOpenChange={(open) => !open && set_editing(null)} onSaved={list.reload} />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && set_deleting(null)}
        title="删除平台"
        description={`确认物理删除「${deleting?.name ?? ""}」？删除后不可恢复，历史任务与 Profile 保留原站点代码。`}
        is_pending={delete_pending}
        onConfirm={() => void run_delete()}
      />
    </div>
  );
}

function CredentialsTab({
  list,
  platforms,
  can_write,
}: {
  list: ListState<CredentialRecord>;
  platforms: readonly PlatformRecord[];
  can_write: boolean;
}) {
  const [editing, set_editing] = useState<CredentialRecord | "new" | null>(null);
  const [deleting, set_deleting] = useState<CredentialRecord | null>(null);
  const [delete_pending, set_delete_pending] = useState(false);
  const rows = list.rows ?? [];

  const run_delete = async () => {
    if (deleting === null) return;
    set_delete_pending(true);
    const result = await delete_credential(deleting.id);
    set_delete_pending(false);
    if (!result.ok) return notify.error(result.message);
    notify.success("已提交审批，通过后删除");
    set_deleting(null);
    list.reload();
  };

  return (
    <div className="flex flex-col gap-4">
      {list.error !== null && <InlineAlert variant="error" message={list.error} />}
      <Card data-slot="credential-registry">
        <CardHeader className="flex flex-row items-start justify-between gap-4">
          <div className="flex flex-col gap-1.5">
          <CardTitle>凭证</CardTitle>
          <CardDescription>平台侧应用级凭证（服务商 / 开放平台）；字段值加密存储，保存后不回显</CardDescription>
          </div>
          <div className="shrink-0">
            <Button disabled={!can_write} onClick={() => set_editing("new")}>
              <PlusIcon />
              登记凭证
            </Button>
          </div>
        </CardHeader>
        <CardContent>
          {list.loading && list.rows === null ? (
            <SkeletonList rows={5} />
          ) : list.rows === null ? null : rows.length === 0 ? (
            <EmptyState
              icon={<KeyRoundIcon />}
              title="尚未登记凭证"
              description="选择第三方平台后按预置字段登记应用凭证（如微信第三方平台 app_id / app_secret / verify_token / aes_key / redirect_uri），适配器才能代调用平台接口"
            />
          ) : (
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>名称</TableHead>
                  <TableHead>平台</TableHead>
                  <TableHead>字段</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>最近轮换</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {rows.map((c) => (
                  <TableRow key={c.id} data-credential-id={c.id}>
                    <TableCell className="font-medium text-fg break-all">{c.name}</TableCell>
                    <TableCell className="whitespace-nowrap">{c.platform_name}</TableCell>
                    <TableCell className="font-mono text-xs break-all">{field_keys_text(c)}</TableCell>
                    <TableCell className="whitespace-nowrap">
                      <span className="flex items-center gap-1">
                        {c.status === "active" ? (
                          <Badge variant="success">启用</Badge>
                        ) : (
                          <Badge variant="secondary">已吊销</Badge>
                        )}
                        {c.pending_change ? <Badge variant="outline">审批中</Badge> : null}
                      </span>
                    </TableCell>
                    <TableCell className="whitespace-nowrap">
                      {c.rotated_at ? format_datetime(c.rotated_at) : "—"}
                    </TableCell>
                    <TableCell>
                      <div className="flex gap-1">
                        <Button size="xs" variant="outline" disabled={!can_write} onClick={() => set_editing(c)}>
                          编辑
                        </Button>
                        <Button
                          size="xs"
                          variant="ghost"
                          className="text-danger hover:text-danger"
                          disabled={!can_write}
                          onClick={() => set_deleting(c)}
                        >
                          删除
                        </Button>
                      </div>
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
      <CredentialDialog
        target={editing}
        platforms={platforms}
        onOpenChange={(open) => !open && set_editing(null)}
        onSaved={list.reload}
      />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && set_deleting(null)}
        title="删除凭证"
        description={`确认删除「${deleting?.name ?? ""}」？删除后将提交审批，通过后平台调用立即失效且不可恢复。`}
        is_pending={delete_pending}
        onConfirm={() => void run_delete()}
      />
    </div>
  );
}
