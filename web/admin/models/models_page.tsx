import { useCallback, useEffect, useState } from "react";
import { BotIcon, PlusIcon } from "lucide-react";
import { notify } from "@/core/notify";
import { use_signed_in } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { ActionTip } from "@/core/views/action_tip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { ModelDialog } from "./model_dialog";
import {
  capability_text,
  config_value_text,
  default_action,
  provider_label,
  role_label,
  settings_row_kind,
  test_action,
  test_notice,
  type ActionState,
} from "./model_rules";
import { delete_model, load_model_settings, make_default_model, test_model } from "./models_api";
import { ParamsDialog } from "./params_dialog";
import type { ModelProvider, ModelRecord } from "./types";

type Loaded = { models: ModelRecord[]; providers: ModelProvider[] };

/** Models and providers as one load; an answer for an older load is dropped. */
function use_model_settings() {
  const signed_in = use_signed_in();
  const [count, set_count] = useState(0);
  const [state, set_state] = useState<{ count: number; data: Loaded | null; error: string | null } | null>(null);
  useEffect(() => {
    if (!signed_in) return;
    let current = true;
    load_model_settings().then(
      (data) => current && set_state({ count, data, error: null }),
      (error: unknown) =>
        current &&
        set_state({
          count,
          data: null,
          error: error instanceof Error && error.message !== "" ? error.message : "模型配置加载失败",
        }),
    );
    return () => {
      current = false;
    };
  }, [signed_in, count]);
  const reload = useCallback(() => set_count((n) => n + 1), []);
  const fresh = state !== null && state.count === count ? state : null;
  // A reload keeps showing the last lists until the new ones arrive.
  const [last, set_last] = useState<Loaded | null>(null);
  if (fresh?.data && fresh.data !== last) set_last(fresh.data);
  // Nothing of one signed-in user's lists outlives signing out.
  if (!signed_in && last !== null) set_last(null);
  if (!signed_in) return { data: null, loading: false, error: null, reload };
  return { data: fresh?.data ?? last, loading: fresh === null, error: fresh?.error ?? null, reload };
}

function ActionButton({ state, onClick }: { state: ActionState; onClick: () => void }) {
  return (
    <ActionTip tip={state.tooltip} focusable={state.disabled}>
      <Button size="xs" variant="outline" disabled={state.disabled} onClick={onClick}>
        {state.label}
      </Button>
    </ActionTip>
  );
}

const STICKY = "sticky right-0 bg-card shadow-[-8px_0_8px_-8px_rgba(0,0,0,0.35)]";

export default function ModelsPage() {
  const { has } = use_permissions();
  const can_write = has("model:write");
  const { data, loading, error, reload } = use_model_settings();
  const models = data?.models ?? [];
  const providers = data?.providers ?? [];
  const [editing, set_editing] = useState<ModelRecord | "new" | null>(null);
  const [configuring, set_configuring] = useState<ModelRecord | null>(null);
  const [deleting, set_deleting] = useState<ModelRecord | null>(null);
  const [delete_pending, set_delete_pending] = useState(false);
  const [testing_id, set_testing_id] = useState<string | null>(null);
  const [defaulting_id, set_defaulting_id] = useState<string | null>(null);
  const busy = { can_write, testing_id, defaulting_id };
  const show_skeleton = loading && data === null;
  // A failed first load leaves the tables empty under the alert, not claiming "no models".
  const failed = !loading && data === null;

  const open_new = () => {
    if (data === null || providers.length === 0) {
      notify.error("模型提供方目录尚未加载");
      return;
    }
    set_editing("new");
  };

  const run_test = async (m: ModelRecord) => {
    set_testing_id(m.id);
    const result = await test_model(m.id);
    set_testing_id(null);
    if (!result.ok) return notify.error(result.message);
    notify.success(test_notice(result.data));
  };

  const run_default = async (m: ModelRecord) => {
    set_defaulting_id(m.id);
    const result = await make_default_model(m.id);
    set_defaulting_id(null);
    if (!result.ok) return notify.error(result.message);
    notify.success(`已将「${m.name}」设为${role_label(m.model_role)}默认模型`);
    reload();
  };

  const run_delete = async () => {
    if (deleting === null) return;
    set_delete_pending(true);
    const result = await delete_model(deleting.id);
    set_delete_pending(false);
    if (!result.ok) return notify.error(result.message);
    notify.success("模型已删除");
    set_deleting(null);
    reload();
  };

  const distinct_providers = new Set(models.map((m) => m.provider)).size;
  const enabled_count = models.filter((m) => m.enabled).length;

  return (
    <div data-slot="models-page" className="flex flex-col gap-4">
      <PageHeader
        title="模型"
        description="配置 DeepSeek、阿里千问、火山方舟、Cloudflare、Minimax-H3 模型；按角色登记与启用"
        actions={
          <Button disabled={!can_write} onClick={open_new}>
            <PlusIcon />
            登记模型
          </Button>
        }
      />
      {error !== null && <InlineAlert variant="error" message={error} />}
      <div className="grid grid-cols-3 gap-3">
        <KpiCard label="模型总数" value={data === null ? "—" : models.length} hint="已登记的模型数量" />
        <KpiCard
          label="接入提供方"
          value={data === null ? "—" : distinct_providers}
          hint="DeepSeek / 千问 / 方舟 / Cloudflare / MiniMax"
        />
        <KpiCard label="启用模型" value={data === null ? "—" : enabled_count} hint="API Key 与敏感字段加密存储" />
      </div>

      <Card data-slot="model-registry">
        <CardHeader>
          <CardTitle>模型登记</CardTitle>
          <CardDescription>生成底座优先使用「生成」角色的默认模型，未配置或调用失败时回退模板</CardDescription>
        </CardHeader>
        <CardContent>
          {show_skeleton ? (
            <SkeletonList rows={6} />
          ) : failed ? null : models.length === 0 ? (
            <EmptyState
              icon={<BotIcon />}
              title="尚未登记模型"
              description="登记开源模型或火山方舟模型后，生成底座会自动使用默认模型"
              action={
                <Button size="sm" disabled={!can_write} onClick={open_new}>
                  登记第一个模型
                </Button>
              }
            />
          ) : (
            <Table style={{ minWidth: 1100 }}>
              <TableHeader>
                <TableRow>
                  <TableHead>名称</TableHead>
                  <TableHead>提供方</TableHead>
                  <TableHead>模型 ID</TableHead>
                  <TableHead>角色</TableHead>
                  <TableHead>能力</TableHead>
                  <TableHead>密钥</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead className={STICKY}>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {models.map((m) => (
                  <TableRow key={m.id} data-model-id={m.id}>
                    <TableCell>
                      <span className="flex items-center gap-2 font-medium text-fg">
                        <span className="break-all">{m.name}</span>
                        {m.is_default && <Badge variant="success">默认</Badge>}
                      </span>
                    </TableCell>
                    <TableCell className="whitespace-nowrap">{provider_label(m.provider, providers)}</TableCell>
                    <TableCell className="font-mono text-xs break-all">{m.model_id}</TableCell>
                    <TableCell className="whitespace-nowrap">{role_label(m.model_role)}</TableCell>
                    <TableCell className="whitespace-nowrap">{capability_text(m.capabilities)}</TableCell>
                    <TableCell className="whitespace-nowrap">
                      {m.has_api_key ? <Badge variant="success">已配置</Badge> : <Badge variant="secondary">未配置</Badge>}
                    </TableCell>
                    <TableCell className="whitespace-nowrap">
                      {m.enabled ? <Badge variant="info">启用</Badge> : <Badge variant="warning">停用</Badge>}
                    </TableCell>
                    <TableCell className={STICKY}>
                      <div className="flex gap-1">
                        <Button size="xs" variant="outline" disabled={!can_write} onClick={() => set_editing(m)}>
                          编辑
                        </Button>
                        <ActionButton state={test_action(m, busy)} onClick={() => void run_test(m)} />
                        <ActionButton state={default_action(m, busy)} onClick={() => void run_default(m)} />
                        <Button
                          size="xs"
                          variant="ghost"
                          className="text-danger hover:text-danger"
                          disabled={!can_write}
                          onClick={() => set_deleting(m)}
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

      <Card data-slot="model-settings">
        <CardHeader>
          <CardTitle>模型配置</CardTitle>
          <CardDescription>
            按已登记模型的角色与能力调整调用参数；未配置时使用模型默认值。火山方舟生成底座模型的调用参数在会话内 Agent
            编排时选择，不在此处配置。
          </CardDescription>
        </CardHeader>
        <CardContent>
          {show_skeleton ? (
            <SkeletonList rows={4} />
          ) : failed ? null : models.length === 0 ? (
            <p className="py-6 text-center text-sm text-fg-muted">暂无已登记模型，先在上方完成登记后再配置参数。</p>
          ) : (
            <Table style={{ minWidth: 900 }}>
              <TableHeader>
                <TableRow>
                  <TableHead>模型</TableHead>
                  <TableHead>提供方</TableHead>
                  <TableHead>角色</TableHead>
                  <TableHead>温度</TableHead>
                  <TableHead>最大输出 Token</TableHead>
                  <TableHead>深度思考</TableHead>
                  <TableHead>思考工作量</TableHead>
                  <TableHead className={STICKY}>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {models.map((m) => {
                  const kind = settings_row_kind(m);
                  const config = m.config ?? {};
                  const cell = (value: unknown) => (kind === "configurable" ? config_value_text(value) : "—");
                  return (
                    <TableRow key={m.id} data-settings-id={m.id}>
                      <TableCell>
                        <div className="flex flex-col">
                          <span className="font-medium text-fg break-all">{m.name}</span>
                          <span className="font-mono text-xs text-fg-muted break-all">{m.model_id}</span>
                        </div>
                      </TableCell>
                      <TableCell className="whitespace-nowrap">{provider_label(m.provider, providers)}</TableCell>
                      <TableCell className="whitespace-nowrap">{role_label(m.model_role)}</TableCell>
                      <TableCell>{cell(config.temperature)}</TableCell>
                      <TableCell>{cell(config.max_output_tokens)}</TableCell>
                      <TableCell>{cell(config.thinking)}</TableCell>
                      <TableCell>{cell(config.reasoning_effort)}</TableCell>
                      <TableCell className={STICKY}>
                        {kind === "orchestrated" ? (
                          <span className="text-xs text-fg-muted">会话内编排</span>
                        ) : kind === "configurable" ? (
                          <Button size="xs" variant="outline" disabled={!can_write} onClick={() => set_configuring(m)}>
                            配置
                          </Button>
                        ) : (
                          "—"
                        )}
                      </TableCell>
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>

      <ModelDialog
        target={editing}
        providers={providers}
        onOpenChange={(open) => !open && set_editing(null)}
        onSaved={reload}
      />
      <ParamsDialog
        model={configuring}
        providers={providers}
        onOpenChange={(open) => !open && set_configuring(null)}
        onSaved={reload}
      />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && set_deleting(null)}
        title="删除模型"
        description={`确认删除「${deleting?.name ?? ""}」？删除后使用该模型的链路会回退到模板或其它默认模型。`}
        is_pending={delete_pending}
        onConfirm={() => void run_delete()}
      />
    </div>
  );
}
