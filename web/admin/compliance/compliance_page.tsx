import { useCallback, useId, useState, type ReactNode } from "react";
import { RefreshCwIcon, ShieldOffIcon } from "lucide-react";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Checkbox } from "@/core/ui/checkbox";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { load_compliance_rules, load_industry_packs, save_compliance_rules } from "./compliance_api";
import {
  add_source,
  compliance_save_state,
  content_form_options,
  draft_of,
  industry_options,
  lists_of,
  source_options,
  toggled,
  type ComplianceDraft,
} from "./compliance_rules";
import type { ComplianceRules, IndustryPackSummary } from "./types";
import { use_document } from "./use_document";

const LOAD_FAILED = "合规规则加载失败";
const NO_PACKS = async (): Promise<IndustryPackSummary[] | null> => null;

/** One ticked-or-not choice: a checkbox with its label (and an optional second line). */
function Choice(props: {
  id: string;
  checked: boolean;
  disabled: boolean;
  on_change: (on: boolean) => void;
  label: ReactNode;
  detail?: ReactNode;
  boxed?: boolean;
}) {
  return (
    <div
      data-slot="compliance-choice"
      className={
        props.boxed
          ? "flex items-start gap-2 rounded-md border border-line bg-page px-3 py-2"
          : "flex items-center gap-2"
      }
    >
      <Checkbox
        id={props.id}
        className={props.boxed ? "mt-0.5" : undefined}
        checked={props.checked}
        disabled={props.disabled}
        onCheckedChange={(value) => props.on_change(value === true)}
      />
      <label htmlFor={props.id} className="flex min-w-0 flex-col">
        <span className="break-all text-sm text-fg">{props.label}</span>
        {props.detail !== undefined && <span className="break-all font-mono text-xs text-fg-muted">{props.detail}</span>}
      </label>
    </div>
  );
}

export default function CompliancePage() {
  const { has } = use_permissions();
  const can_write = has("compliance:write");
  const can_read_packs = has("industry:read");
  const id = useId();
  const rules = use_document<ComplianceRules>(load_compliance_rules, LOAD_FAILED);
  const packs = use_document<IndustryPackSummary[]>(can_read_packs ? load_industry_packs : NO_PACKS, "行业包加载失败");
  const [draft, set_draft] = useState<ComplianceDraft | null>(null);
  const [new_source, set_new_source] = useState("");
  const [saving, set_saving] = useState(false);

  const stored = rules.data;
  const shown = draft ?? (stored ? draft_of(stored) : null);
  const save = compliance_save_state({ can_write, saving, draft, stored });
  const locked = !can_write || saving;

  const refresh = () => {
    set_draft(null);
    set_new_source("");
    rules.reload();
    packs.reload();
  };

  const edit = useCallback(
    (change: (d: ComplianceDraft) => ComplianceDraft) => {
      if (stored === null) return;
      set_draft((d) => change(d ?? draft_of(stored)));
    },
    [stored],
  );

  const add = () => {
    edit((d) => add_source(d, new_source));
    set_new_source("");
  };

  const run_save = async () => {
    if (draft === null) return;
    set_saving(true);
    try {
      const saved = await save_compliance_rules(lists_of(draft));
      rules.replace(saved);
      set_draft(null);
      notify.success("合规规则已保存，内容门禁按新版本执行");
    } catch {
      // The service's refusal was shown as a notice; the working copy stays.
    } finally {
      set_saving(false);
    }
  };

  let body: ReactNode;
  if (rules.loading && stored === null) {
    body = <SkeletonList rows={8} />;
  } else if (rules.error !== null) {
    body = null;
  } else if (stored === null || shown === null) {
    body = (
      <Card>
        <CardContent>
          <EmptyState
            icon={<ShieldOffIcon />}
            title="合规规则不可用"
            description="后端未初始化合规规则时，内容门禁与发布一律拒绝；请先完成初始化后刷新"
          />
        </CardContent>
      </Card>
    );
  } else {
    const sources = source_options(stored.allowed_media_sources, draft);
    const ai_forms = content_form_options(stored.ai_label_required_types, shown.ai_types);
    const review_forms = content_form_options(stored.manual_content_types, shown.manual_types);
    const industries = industry_options(
      can_read_packs && packs.loaded ? (packs.data ?? []) : null,
      [...stored.manual_industries, ...shown.manual_industries],
    );
    body = (
      <>
        <div data-slot="compliance-status" className="flex flex-wrap items-center gap-3 text-sm text-fg-secondary">
          <span className="font-medium text-fg">规则版本 v{stored.version}</span>
          {stored.enabled ? <Badge variant="success">已启用</Badge> : <Badge variant="danger">已停用</Badge>}
          <span>
            最近更新：{format_datetime(stored.updated_at)} · {stored.updated_by ?? MISSING}
          </span>
        </div>
        {!stored.enabled && (
          <InlineAlert
            variant="error"
            message="合规规则当前为停用状态：内容门禁与发布会被直接拒绝，保存修改不会自动启用"
          />
        )}

        <Card data-slot="ad-law-card">
          <CardHeader>
            <CardTitle>广告法绝对化用语</CardTitle>
            <CardDescription>
              每行一条正则，逐条编译；任一条非法即拒绝保存。命中即硬拦，不因模型置信度高而跳过。
            </CardDescription>
          </CardHeader>
          <CardContent className="flex flex-col gap-2">
            <Textarea
              aria-label="广告法绝对化用语正则"
              rows={14}
              className="font-mono"
              value={shown.patterns_text}
              disabled={locked}
              onChange={(e) => {
                const text = e.target.value;
                edit((d) => ({ ...d, patterns_text: text }));
              }}
            />
            {save.pattern_count > 0 ? (
              <p className="text-xs text-fg-muted">共 {save.pattern_count} 条规则</p>
            ) : (
              <p className="text-xs text-danger">至少保留一条规则，否则无法保存</p>
            )}
          </CardContent>
        </Card>

        <Card data-slot="source-card">
          <CardHeader>
            <CardTitle>素材来源白名单</CardTitle>
            <CardDescription>
              生成链只允许使用白名单内的来源；白名单外或来源不明的素材在门禁被拦，必须至少保留一项。
            </CardDescription>
          </CardHeader>
          <CardContent className="flex flex-col gap-3">
            <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
              {sources.map((s, i) => (
                <Choice
                  key={s.code}
                  id={`${id}-source-${i}`}
                  boxed
                  checked={shown.sources.includes(s.code)}
                  disabled={locked}
                  on_change={(on) => edit((d) => ({ ...d, sources: toggled(d.sources, s.code, on) }))}
                  label={s.name ?? s.code}
                  detail={s.name === null ? undefined : s.code}
                />
              ))}
            </div>
            {can_write && (
              <div className="flex max-w-xl items-center gap-2">
                <Input
                  aria-label="新增来源码"
                  placeholder="新增来源码（如 ugc），与生成链下发的枚举保持一致"
                  value={new_source}
                  disabled={saving}
                  onChange={(e) => set_new_source(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                      e.preventDefault();
                      if (new_source.trim() !== "") add();
                    }
                  }}
                />
                <Button variant="outline" disabled={saving || new_source.trim() === ""} onClick={add}>
                  添加
                </Button>
              </div>
            )}
          </CardContent>
        </Card>

        <Card data-slot="ai-label-card">
          <CardHeader>
            <CardTitle>AI 标注</CardTitle>
            <CardDescription>命中必标形态的内容必须带 AI 标注；勾选形态为空时不做形态校验。</CardDescription>
          </CardHeader>
          <CardContent className="flex flex-col gap-4">
            <fieldset className="flex flex-col gap-2">
              <legend className="mb-2 text-sm font-medium text-fg">必须标注的内容形态</legend>
              <div className="flex flex-wrap gap-5">
                {ai_forms.map((f, i) => (
                  <Choice
                    key={f.code}
                    id={`${id}-ai-${i}`}
                    checked={shown.ai_types.includes(f.code)}
                    disabled={locked}
                    on_change={(on) => edit((d) => ({ ...d, ai_types: toggled(d.ai_types, f.code, on) }))}
                    label={f.label}
                  />
                ))}
              </div>
            </fieldset>
            <div className="flex flex-col gap-2">
              <label htmlFor={`${id}-terms`} className="text-sm font-medium text-fg">
                正文必须包含的标注文案（每行一条）
              </label>
              <Textarea
                id={`${id}-terms`}
                rows={4}
                placeholder="留空表示只按「是否 AI 生成」判定，不校验具体文案"
                value={shown.terms_text}
                disabled={locked}
                onChange={(e) => {
                  const text = e.target.value;
                  edit((d) => ({ ...d, terms_text: text }));
                }}
              />
            </div>
          </CardContent>
        </Card>

        <Card data-slot="manual-review-card">
          <CardHeader>
            <CardTitle>事实性转人工</CardTitle>
            <CardDescription>命中的内容不自动放行：转人工复核并留痕，不得由模型单独判定通过。</CardDescription>
          </CardHeader>
          <CardContent className="flex flex-col gap-4">
            <fieldset className="flex flex-col gap-2">
              <legend className="mb-2 text-sm font-medium text-fg">内容形态</legend>
              <div className="flex flex-wrap gap-5">
                {review_forms.map((f, i) => (
                  <Choice
                    key={f.code}
                    id={`${id}-review-${i}`}
                    checked={shown.manual_types.includes(f.code)}
                    disabled={locked}
                    on_change={(on) => edit((d) => ({ ...d, manual_types: toggled(d.manual_types, f.code, on) }))}
                    label={f.label}
                  />
                ))}
              </div>
            </fieldset>
            <fieldset className="flex flex-col gap-2">
              <legend className="mb-2 text-sm font-medium text-fg">行业包</legend>
              {!can_read_packs && (
                <p className="text-xs text-fg-muted">当前账号无行业包查看权限，只能取消已选项</p>
              )}
              {can_read_packs && packs.error !== null && <InlineAlert variant="error" message="行业包加载失败" />}
              {industries.length === 0 ? (
                <p className="text-sm text-fg-muted">{MISSING}</p>
              ) : (
                <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
                  {industries.map((p, i) => (
                    <Choice
                      key={p.code}
                      id={`${id}-industry-${i}`}
                      boxed
                      checked={shown.manual_industries.includes(p.code)}
                      disabled={locked}
                      on_change={(on) =>
                        edit((d) => ({ ...d, manual_industries: toggled(d.manual_industries, p.code, on) }))
                      }
                      label={p.name ?? (p.unregistered ? "未登记行业包" : p.code)}
                      detail={p.name === null && !p.unregistered ? undefined : p.code}
                    />
                  ))}
                </div>
              )}
            </fieldset>
          </CardContent>
        </Card>

        <div
          data-slot="compliance-footer"
          className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-line bg-card px-5 py-3"
        >
          <p className="text-sm text-fg-muted">
            保存为全量替换：四项口径一并写入，版本递增并写审计；未保存的修改不会影响当前门禁。
          </p>
          <Button disabled={!save.enabled} onClick={() => void run_save()}>
            {saving ? "保存中…" : "保存"}
          </Button>
        </div>
      </>
    );
  }

  return (
    <div data-slot="compliance-page" className="flex flex-col gap-4">
      <PageHeader
        title="合规"
        description="内容门禁的确定性口径：模型只做语义召回，词库与阈值由规则代码精确硬拦；任一命中即阻断"
        actions={
          <Button variant="outline" onClick={refresh}>
            <RefreshCwIcon />
            刷新
          </Button>
        }
      />
      {rules.error !== null && <InlineAlert variant="error" message={LOAD_FAILED} />}
      {body}
    </div>
  );
}
