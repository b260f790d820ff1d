import { useEffect, useState } from "react";
import { Button } from "@/core/ui/button";
import { Checkbox } from "@/core/ui/checkbox";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { InlineAlert } from "@/core/views/inline_alert";
import { create_asset, update_asset, type AssetPatch } from "./catch_api";
import { TextField } from "./form_parts";
import { ASSET_STATUS_ORDER, ASSET_STATUSES } from "./labels";
import {
  build_landing_asset,
  build_landing_config,
  normalise_slug,
  read_landing_config,
  SLUG_RULE_TEXT,
  toggle_field,
  type Built,
  type LandingForm,
} from "./rules";
import type { CaptureAsset, LandingCatalog } from "./types";
import { use_asset_write } from "./use_asset_write";

const EMPTY_NEW = { name: "", slug: "", content_id: "" };

export function NewLandingDialog(props: { open: boolean; on_close: () => void; on_created: () => void }) {
  const [form, set_form] = useState(EMPTY_NEW);
  const { error, saving, write } = use_asset_write();

  const create = async () => {
    if (!(await write(build_landing_asset(form.name, form.slug, form.content_id), create_asset, "落地页已创建"))) return;
    set_form(EMPTY_NEW);
    props.on_close();
    props.on_created();
  };

  return (
    <Dialog
      open={props.open}
      onOpenChange={(open) => {
        if (!open) props.on_close();
      }}
    >
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>新建落地页</DialogTitle>
          <DialogDescription>公开路径用于接收官网表单提交，需与官网 LANDING_SLUG 保持一致，例如 website。</DialogDescription>
        </DialogHeader>
        {error !== null ? <InlineAlert variant="error" message={error} /> : null}
        <form
          className="flex flex-col gap-3 text-sm"
          onSubmit={(event) => {
            event.preventDefault();
            void create();
          }}
        >
          <TextField
            label="资产名称"
            placeholder="官网需求表单"
            max_length={60}
            value={form.name}
            on_change={(name) => set_form((f) => ({ ...f, name }))}
          />
          <TextField
            label="公开路径（slug）"
            placeholder="website"
            mono
            value={form.slug}
            on_change={(slug) => set_form((f) => ({ ...f, slug }))}
          />
          <TextField
            label="绑定内容 ID（可选）"
            placeholder="无标识提交时用于归因"
            value={form.content_id}
            on_change={(content_id) => set_form((f) => ({ ...f, content_id }))}
          />
          <DialogFooter>
            <Button type="button" variant="outline" onClick={props.on_close}>
              取消
            </Button>
            <Button type="submit" disabled={saving}>
              {saving ? "创建中…" : "创建"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

type EditState = { name: string; slug: string; status: string; form: LandingForm };

// The checks in the order the user meets them: name, public path, then the config's own.
function build_landing_edit(state: EditState, current: Record<string, unknown>): Built<AssetPatch> {
  const name = state.name.trim();
  if (name === "") return { ok: false, message: "请填写资产名称" };
  const slug = normalise_slug(state.slug);
  if (slug === null) return { ok: false, message: SLUG_RULE_TEXT };
  const config = build_landing_config(state.form, current);
  if (!config.ok) return config;
  return { ok: true, value: { name, slug, status: state.status, config: config.value } };
}

function edit_state_of(asset: CaptureAsset): EditState {
  return { name: asset.name, slug: asset.slug ?? "", status: asset.status, form: read_landing_config(asset.config) };
}

export function EditLandingDialog(props: {
  asset: CaptureAsset | null;
  catalog: LandingCatalog | null;
  on_close: () => void;
  on_saved: () => void;
}) {
  const { asset, catalog } = props;
  const [state, set_state] = useState<EditState | null>(null);
  const { error, saving, write, clear_error } = use_asset_write();

  useEffect(() => {
    set_state(asset ? edit_state_of(asset) : null);
    clear_error();
  }, [asset, clear_error]);

  const set_form = (change: Partial<LandingForm>) =>
    set_state((s) => (s === null ? s : { ...s, form: { ...s.form, ...change } }));

  const save = async () => {
    if (asset === null || state === null) return;
    const built = build_landing_edit(state, asset.config);
    if (!(await write(built, (patch) => update_asset(asset.id, patch), "落地页已保存"))) return;
    props.on_close();
    props.on_saved();
  };

  const form = state?.form;
  return (
    <Dialog
      open={asset !== null}
      onOpenChange={(open) => {
        if (!open) props.on_close();
      }}
    >
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>编辑落地页</DialogTitle>
          <DialogDescription>
            模板、字段与 A/B 由后端词表校验；保存后官网 / 活动页按同一公开路径提交即生效。
          </DialogDescription>
        </DialogHeader>
        {error !== null ? <InlineAlert variant="error" message={error} /> : null}
        {state !== null && form !== undefined ? (
          <form
            className="flex min-w-0 flex-col gap-4 text-sm"
            onSubmit={(event) => {
              event.preventDefault();
              void save();
            }}
          >
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
              <TextField
                label="资产名称"
                max_length={60}
                value={state.name}
                on_change={(name) => set_state({ ...state, name })}
              />
              <TextField
                label="公开路径（slug）"
                mono
                value={state.slug}
                on_change={(slug) => set_state({ ...state, slug })}
              />
              <div className="flex flex-col gap-1.5">
                <span className="font-medium text-fg" id="landing-status-label">
                  状态
                </span>
                <Select value={state.status} onValueChange={(status) => set_state({ ...state, status })}>
                  <SelectTrigger aria-labelledby="landing-status-label" className="w-full">
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    {ASSET_STATUS_ORDER.map((s) => (
                      <SelectItem key={s} value={s}>
                        {ASSET_STATUSES[s].label}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              </div>
              <div className="flex flex-col gap-1.5">
                <span className="font-medium text-fg" id="landing-template-label">
                  模板
                </span>
                <Select
                  value={catalog ? form.template : ""}
                  disabled={catalog === null}
                  onValueChange={(template) => set_form({ template })}
                >
                  <SelectTrigger aria-labelledby="landing-template-label" className="w-full">
                    <SelectValue placeholder={catalog ? "选择模板" : "模板加载中…"} />
                  </SelectTrigger>
                  <SelectContent>
                    {(catalog?.templates ?? []).map((t) => (
                      <SelectItem key={t.key} value={t.key}>
                        {t.label}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              </div>
            </div>

            <fieldset className="flex flex-col gap-2">
              <legend className="mb-1.5 font-medium text-fg">表单字段（手机号与验证码由服务端强制）</legend>
              {catalog === null ? (
                <p className="text-fg-muted">字段词表加载中…</p>
              ) : (
                <div className="flex flex-wrap gap-x-4 gap-y-2">
                  {catalog.fields.map((f) => (
                    <div key={f.key} className="flex items-center gap-1.5">
                      <Checkbox
                        id={`landing-field-${f.key}`}
                        checked={form.fields.includes(f.key)}
                        onCheckedChange={(checked) => set_form({ fields: toggle_field(form.fields, f.key, checked === true) })}
                      />
                      <label htmlFor={`landing-field-${f.key}`}>{f.label}</label>
                    </div>
                  ))}
                </div>
              )}
            </fieldset>

            <div className="flex items-center gap-2">
              <Checkbox
                id="landing-sms"
                checked={form.sms_required}
                onCheckedChange={(checked) => set_form({ sms_required: checked === true })}
              />
              <label htmlFor="landing-sms">提交前校验短信验证码</label>
            </div>

            <TextField
              label="绑定内容 ID（可选，无标识提交时用于归因）"
              value={form.content_id}
              on_change={(content_id) => set_form({ content_id })}
            />

            <div className="flex flex-col gap-3 rounded-md border border-line p-3">
              <div className="flex items-center gap-2">
                <Checkbox
                  id="landing-ab"
                  checked={form.ab_enabled}
                  onCheckedChange={(checked) => set_form({ ab_enabled: checked === true })}
                />
                <label htmlFor="landing-ab">启用 A/B 两个版本（按权重分流并写入留资归因）</label>
              </div>
              {form.ab_enabled ? (
                <>
                  <div className="grid grid-cols-[1fr_6rem] gap-2">
                    <TextField label="A 版名称" placeholder="A 版名称" value={form.a_name} on_change={(a_name) => set_form({ a_name })} />
                    <TextField label="A 版权重" placeholder="权重" value={form.a_weight} on_change={(a_weight) => set_form({ a_weight })} />
                    <TextField label="B 版名称" placeholder="B 版名称" value={form.b_name} on_change={(b_name) => set_form({ b_name })} />
                    <TextField label="B 版权重" placeholder="权重" value={form.b_weight} on_change={(b_weight) => set_form({ b_weight })} />
                  </div>
                  <p className="text-xs text-fg-muted">权重为 1–100 的相对值；同一手机号稳定落到同一版本，对比可复算。</p>
                </>
              ) : null}
            </div>

            <DialogFooter>
              <Button type="button" variant="outline" onClick={props.on_close}>
                取消
              </Button>
              <Button type="submit" disabled={saving}>
                {saving ? "保存中…" : "保存"}
              </Button>
            </DialogFooter>
          </form>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
