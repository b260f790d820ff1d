import { useRef, useState, type ReactNode } from "react";
import { FileWarningIcon, PlusIcon, RefreshCwIcon, Trash2Icon } from "lucide-react";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Checkbox } from "@/core/ui/checkbox";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { load_platforms, load_publish_policies, save_publish_policies } from "./compliance_api";
import {
  ANY,
  can_save_policies,
  CONTENT_TYPE_CHOICES,
  duplicate_keys,
  new_row,
  platform_choices,
  policy_label,
  RISK_CHOICES,
  rows_of,
  rows_to_save,
  type DraftRow,
} from "./policy_rules";
import type { PlatformSummary, PublishPolicyDocument } from "./types";
import { use_document } from "./use_document";

function Choose(props: {
  label: string;
  value: string;
  choices: readonly { value: string; label: string }[];
  disabled: boolean;
  on_change: (value: string) => void;
}) {
  return (
    <Select value={props.value} disabled={props.disabled} onValueChange={props.on_change}>
      <SelectTrigger size="sm" aria-label={props.label} className="w-full min-w-24">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {props.choices.map((c) => (
          <SelectItem key={c.value} value={c.value}>
            {c.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

export default function PublishPoliciesPage() {
  const { has } = use_permissions();
  const can_write = has("publish_policy:write");
  const doc = use_document<PublishPolicyDocument>(load_publish_policies, "发布策略加载失败");
  const platforms = use_document<PlatformSummary[]>(load_platforms, "平台列表加载失败");
  const [draft, set_draft] = useState<DraftRow[] | null>(null);
  const [saving, set_saving] = useState(false);
  const next_key = useRef(0);

  const stored = doc.data;
  const rows = draft ?? (stored ? rows_of(stored) : []);
  const duplicates = duplicate_keys(rows);
  const locked = !can_write || saving;
  const platform_list = platforms.loaded ? (platforms.data ?? []) : null;
  const save_enabled = can_save_policies({
    can_write,
    saving,
    loaded: stored !== null,
    edited: draft !== null,
    duplicates: duplicates.size,
  });

  const refresh = () => {
    set_draft(null);
    doc.reload();
    platforms.reload();
  };

  const edit = (change: (rows: DraftRow[]) => DraftRow[]) => {
    if (stored === null) return;
    set_draft((d) => change(d ?? rows_of(stored)));
  };
  const edit_row = (key: string, change: Partial<DraftRow>) =>
    edit((list) => list.map((r) => (r.key === key ? { ...r, ...change } : r)));

  const add_row = () => {
    next_key.current += 1;
    const key = `new-${next_key.current}`;
    edit((list) => [...list, new_row(key)]);
  };

  const run_save = async () => {
    if (draft === null) return;
    set_saving(true);
    try {
      const saved = await save_publish_policies(rows_to_save(draft));
      doc.replace(saved);
      set_draft(null);
      notify.success("发布策略已保存，后续发布按新矩阵判定");
    } catch {
      // The service's refusal was shown as a notice; the working copy stays.
    } finally {
      set_saving(false);
    }
  };

  let body: ReactNode;
  if (doc.loading && stored === null) {
    body = <SkeletonList rows={6} />;
  } else if (doc.error !== null) {
    body = null;
  } else if (stored === null) {
    body = (
      <Card>
        <CardContent>
          <EmptyState
            icon={<FileWarningIcon />}
            title="发布策略不可用"
            description="读取失败时发布按最严口径执行（全部场景需人工确认），请刷新后重试"
          />
        </CardContent>
      </Card>
    );
  } else {
    body = (
      <>
        <div data-slot="policy-status" className="flex flex-wrap items-center gap-3 text-sm text-fg-secondary">
          <span className="font-medium text-fg">默认策略：{policy_label(stored.default_policy)}</span>
          <span>已配置 {stored.rules.length} 条场景</span>
          <span>
            最近更新：{format_datetime(stored.updated_at)} · {stored.updated_by ?? MISSING}
          </span>
        </div>
        <InlineAlert
          variant="info"
          message="未命中任何场景时走默认策略（一次确认后直发）；需要更严格时按场景加一条「升级为审批单」。发布仍要过合规门禁、锁定内容快照并写全量审计。"
        />
        {duplicates.size > 0 && (
          <InlineAlert variant="error" message="存在维度完全相同的策略行：请先合并或删除，否则无法保存" />
        )}
        <Card data-slot="policy-matrix">
          <CardHeader className="flex-row flex-wrap items-start justify-between gap-3">
            <div className="flex min-w-0 flex-col gap-1">
              <CardTitle>场景矩阵</CardTitle>
              <CardDescription>
                维度填 <code className="font-mono">*</code> 表示不限；判定取最具体的一行。 平台维度只能选择已登记的内容平台。
              </CardDescription>
            </div>
            {can_write && (
              <Button size="sm" variant="outline" disabled={saving} onClick={add_row}>
                <PlusIcon />
                新增场景
              </Button>
            )}
          </CardHeader>
          <CardContent>
            {rows.length === 0 ? (
              <EmptyState
                title="尚未配置任何场景"
                description="当前全部平台与内容形态都需人工确认；新增行只登记场景与命中版本，不会放开免确认直发"
              />
            ) : (
              <Table style={{ minWidth: 960 }}>
                <TableHeader>
                  <TableRow>
                    <TableHead>平台</TableHead>
                    <TableHead>内容形态</TableHead>
                    <TableHead>渠道</TableHead>
                    <TableHead>账号风险</TableHead>
                    <TableHead>策略</TableHead>
                    <TableHead>启用</TableHead>
                    <TableHead>操作</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {rows.map((row) => (
                    <TableRow
                      key={row.key}
                      data-slot="policy-row"
                      data-duplicate={duplicates.has(row.key) ? "true" : undefined}
                    >
                      <TableCell className="min-w-40">
                        <Choose
                          label="平台"
                          value={row.platform_code}
                          choices={platform_choices(platform_list, row.platform_code)}
                          disabled={locked}
                          on_change={(v) => edit_row(row.key, { platform_code: v })}
                        />
                      </TableCell>
                      <TableCell className="min-w-28">
                        <Choose
                          label="内容形态"
                          value={row.content_type}
                          choices={
                            CONTENT_TYPE_CHOICES.some((c) => c.value === row.content_type)
                              ? CONTENT_TYPE_CHOICES
                              : [...CONTENT_TYPE_CHOICES, { value: row.content_type, label: row.content_type }]
                          }
                          disabled={locked}
                          on_change={(v) => edit_row(row.key, { content_type: v })}
                        />
                      </TableCell>
                      <TableCell className="min-w-36">
                        <Input
                          aria-label="渠道"
                          className="h-8 font-mono"
                          value={row.channel}
                          disabled={locked}
                          onChange={(e) => edit_row(row.key, { channel: e.target.value })}
                          onBlur={() => {
                            if (row.channel.trim() === "") edit_row(row.key, { channel: ANY });
                          }}
                        />
                      </TableCell>
                      <TableCell className="min-w-24">
                        <Choose
                          label="账号风险"
                          value={row.account_risk}
                          choices={
                            RISK_CHOICES.some((c) => c.value === row.account_risk)
                              ? RISK_CHOICES
                              : [...RISK_CHOICES, { value: row.account_risk, label: row.account_risk }]
                          }
                          disabled={locked}
                          on_change={(v) => edit_row(row.key, { account_risk: v })}
                        />
                      </TableCell>
                      <TableCell>
                        <Badge variant={row.policy === "approval" ? "warning" : "info"}>{policy_label(row.policy)}</Badge>
                      </TableCell>
                      <TableCell>
                        <Checkbox
                          aria-label="启用"
                          checked={row.enabled}
                          disabled={locked}
                          onCheckedChange={(v) => edit_row(row.key, { enabled: v === true })}
                        />
                      </TableCell>
                      <TableCell>
                        <Button
                          size="icon-sm"
                          variant="ghost"
                          aria-label="删除该行"
                          className="text-danger hover:text-danger"
                          disabled={locked}
                          onClick={() => edit((list) => list.filter((r) => r.key !== row.key))}
                        >
                          <Trash2Icon />
                        </Button>
                      </TableCell>
                    </TableRow>
                  ))}
                </TableBody>
              </Table>
            )}
          </CardContent>
        </Card>
        <div
          data-slot="policy-footer"
          className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-line bg-card px-5 py-3"
        >
          <p className="text-sm text-fg-muted">
            保存为全量替换：矩阵一并写入、行内版本递增并写审计；未保存的修改不会影响当前判定。
          </p>
          <Button disabled={!save_enabled} onClick={() => void run_save()}>
            {saving ? "保存中…" : "保存"}
          </Button>
        </div>
      </>
    );
  }

  return (
    <div data-slot="publish-policies-page" className="flex flex-col gap-4">
      <PageHeader
        title="发布策略"
        description="按平台 × 内容形态 × 渠道 × 账号风险登记发布场景：内容发布一律需人工确认（确认卡），不提供免确认直发"
        actions={
          <Button variant="outline" onClick={refresh}>
            <RefreshCwIcon />
            刷新
          </Button>
        }
      />
      {doc.error !== null && <InlineAlert variant="error" message="发布策略加载失败" />}
      {platforms.error !== null && <InlineAlert variant="error" message={platforms.error} />}
      {body}
    </div>
  );
}

