import { useState, type ReactNode } from "react";
import { Slider } from "radix-ui";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Switch } from "@/core/ui/switch";
import { Textarea } from "@/core/ui/textarea";
import { EFFORT_OPTIONS, param_config, param_form_of, param_sections, provider_label, type ParamForm } from "./model_rules";
import { save_model_config } from "./models_api";
import type { ModelProvider, ModelRecord } from "./types";

export type ParamsDialogProps = {
  model: ModelRecord | null;
  providers: ModelProvider[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
};

export function ParamsDialog({ model, providers, onOpenChange, onSaved }: ParamsDialogProps) {
  return (
    <Dialog open={model !== null} onOpenChange={onOpenChange}>
      {model !== null && (
        <ParamsDialogBody key={model.id} model={model} providers={providers} onOpenChange={onOpenChange} onSaved={onSaved} />
      )}
    </Dialog>
  );
}

function Field({ id, label, note, children }: { id: string; label: string; note: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <label htmlFor={id} id={`${id}-label`} className="font-medium">
        {label}
      </label>
      {children}
      <p id={`${id}-note`} className="text-xs text-fg-muted">
        {note}
      </p>
    </div>
  );
}

function Section({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-4" aria-label={title}>
      {title !== undefined && <h3 className="border-b border-line pb-1 text-sm font-semibold text-fg">{title}</h3>}
      {children}
    </section>
  );
}

function ChoiceField(props: {
  id: string;
  label: string;
  note: string;
  value: string;
  options: ReadonlyArray<{ value: string; label: string }>;
  disabled?: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <Field id={props.id} label={props.label} note={props.note}>
      <Select value={props.value} onValueChange={props.onChange} disabled={props.disabled}>
        <SelectTrigger id={props.id} aria-describedby={`${props.id}-note`} className="w-full">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {props.options.map((o) => (
            <SelectItem key={o.value} value={o.value}>
              {o.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </Field>
  );
}

function ParamsDialogBody({
  model,
  providers,
  onOpenChange,
  onSaved,
}: {
  model: ModelRecord;
  providers: ModelProvider[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const sections = param_sections(model);
  const [form, set_form] = useState<ParamForm>(() => param_form_of(model.config));
  const [saving, set_saving] = useState(false);
  const set = (patch: Partial<ParamForm>) => set_form((f) => ({ ...f, ...patch }));

  const save = async () => {
    const built = param_config(form, sections);
    if (!built.ok) {
      notify.error(built.message);
      return;
    }
    set_saving(true);
    const result = await save_model_config(model.id, built.config);
    set_saving(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success("模型参数已保存");
    onOpenChange(false);
    onSaved();
  };

  return (
    <DialogContent className="max-w-xl" data-slot="params-dialog">
      <DialogHeader>
        <DialogTitle>模型配置</DialogTitle>
        <DialogDescription>{`${model.name} · ${provider_label(model.provider, providers)} · ${model.model_id}`}</DialogDescription>
      </DialogHeader>
      {sections.text && (
        <Section>
          <Field id="param-temperature" label="采样温度" note="temperature · 采样温度（0–2）：越低越稳定保守，越高越发散多样">
            <div className="flex items-center gap-3">
              <Slider.Root
                className="relative flex h-5 flex-1 touch-none items-center select-none"
                min={0}
                max={2}
                step={0.1}
                value={[form.temperature]}
                onValueChange={([value]) => set({ temperature: value ?? form.temperature })}
              >
                <Slider.Track className="relative h-1.5 grow rounded-full bg-line-strong">
                  <Slider.Range className="absolute h-full rounded-full bg-brand-solid" />
                </Slider.Track>
                <Slider.Thumb
                  id="param-temperature"
                  aria-labelledby="param-temperature-label"
                  aria-describedby="param-temperature-note"
                  className="block size-4 rounded-full border border-line bg-fg shadow outline-none focus-visible:ring-2 focus-visible:ring-brand/50"
                />
              </Slider.Root>
              <span className="w-8 text-right font-mono text-sm">{form.temperature.toFixed(1)}</span>
            </div>
          </Field>
          <Field id="param-max-output" label="最大输出 Token" note="max_output_tokens · 单次生成的最大输出 token 数（可清空交由模型默认）">
            <Input
              id="param-max-output"
              aria-describedby="param-max-output-note"
              inputMode="numeric"
              placeholder="模型默认"
              value={form.max_output_tokens}
              onChange={(e) => set({ max_output_tokens: e.target.value })}
            />
          </Field>
          <Field id="param-thinking" label="深度思考" note="thinking · 开启后模型先深度推理再作答；关闭时思考工作量不生效">
            <Switch
              id="param-thinking"
              aria-describedby="param-thinking-note"
              checked={form.thinking}
              onCheckedChange={(thinking) => set({ thinking })}
            />
          </Field>
          <ChoiceField
            id="param-effort"
            label="思考工作量"
            note="reasoning_effort · none=不指定，minimal / low / medium / high / xhigh / max 递增"
            value={form.reasoning_effort}
            options={EFFORT_OPTIONS}
            disabled={!form.thinking}
            onChange={(reasoning_effort) => set({ reasoning_effort })}
          />
        </Section>
      )}
      {sections.params && (
        <Section title="调用参数（params）">
          <Field id="param-timeout" label="调用超时（秒）" note="timeout_seconds · 单次模型调用超时（秒），超时即快速暴露">
            <Input
              id="param-timeout"
              aria-describedby="param-timeout-note"
              inputMode="decimal"
              value={form.timeout_seconds}
              onChange={(e) => set({ timeout_seconds: e.target.value })}
            />
          </Field>
          <Field
            id="param-max-length"
            label="最大输入 Token"
            note="max_length · 单次输入上限（默认 64000）：媒体编码后的总 token 数，超出即截断"
          >
            <Input
              id="param-max-length"
              aria-describedby="param-max-length-note"
              inputMode="numeric"
              placeholder="8192"
              value={form.max_length}
              onChange={(e) => set({ max_length: e.target.value })}
            />
          </Field>
        </Section>
      )}
      {sections.embeddings && (
        <Section title="向量参数（embeddings）">
          <ChoiceField
            id="param-dimensions"
            label="输出维度"
            note="dimensions · 稠密向量维度，仅 1024 / 2048（默认 2048）"
            value={form.dimensions}
            options={[
              { value: "2048", label: "2048" },
              { value: "1024", label: "1024" },
            ]}
            onChange={(dimensions) => set({ dimensions })}
          />
          <ChoiceField
            id="param-encoding"
            label="编码格式"
            note="encoding_format · float 返回浮点数组，base64 返回编码字符串"
            value={form.encoding_format}
            options={[
              { value: "float", label: "float（默认）" },
              { value: "base64", label: "base64" },
            ]}
            onChange={(encoding_format) => set({ encoding_format })}
          />
          <ChoiceField
            id="param-sparse"
            label="稀疏向量"
            note="sparse_embedding · 开启后同时输出稠密与稀疏向量（仅纯文本输入支持）"
            value={form.sparse_embedding}
            options={[
              { value: "disabled", label: "disabled（仅稠密向量）" },
              { value: "enabled", label: "enabled（稠密 + 稀疏，仅纯文本）" },
            ]}
            onChange={(sparse_embedding) => set({ sparse_embedding })}
          />
          <Field id="param-instructions" label="推理提示词" note="instructions · 可选；不填时按输入模态生成默认提示词">
            <Textarea
              id="param-instructions"
              aria-describedby="param-instructions-note"
              placeholder="可选"
              rows={3}
              value={form.instructions}
              onChange={(e) => set({ instructions: e.target.value })}
            />
          </Field>
        </Section>
      )}
      <p className="rounded-sm bg-muted px-3 py-2 text-xs text-fg-muted">
        {sections.embeddings
          ? "向量化参数按模型规格填写：dimensions 常见 1024 / 2048，稀疏向量通常仅支持纯文本输入。"
          : "深度思考关闭时思考工作量不生效；最大输出 Token 留空表示使用模型默认值。"}
      </p>
      <DialogFooter>
        <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={saving} onClick={() => void save()}>
          {saving ? "保存中…" : "保存"}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
