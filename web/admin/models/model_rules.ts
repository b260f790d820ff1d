import { MISSING } from "@/core/format";
import { first_duplicate_key, rows_to_send, type FieldRow } from "../field_list_editor_rules";
import type { ModelConfig, ModelProvider, ModelRecord, ModelRole } from "./types";

export const PROVIDER_LABELS: Record<string, string> = {
  deepseek: "DeepSeek",
  qwen: "阿里千问",
  volcengine_ark: "火山方舟",
  cloudflare: "Cloudflare",
  minimax: "Minimax-H3",
};

export const ROLE_OPTIONS: ReadonlyArray<{ value: ModelRole; label: string }> = [
  { value: "main", label: "主脑" },
  { value: "generation", label: "生成底座" },
  { value: "embedding", label: "向量化" },
];

export const CAPABILITY_OPTIONS = [
  { value: "multimodal", label: "多模态" },
  { value: "image", label: "生图" },
  { value: "video", label: "生视频" },
  { value: "embedding", label: "向量" },
] as const;

const CAPABILITY_LABELS: Record<string, string> = {
  multimodal: "多模态",
  text: "多模态",
  vision: "多模态",
  image: "生图",
  video: "生视频",
  embedding: "向量",
};

export function provider_label(provider: string, providers: readonly ModelProvider[] = []): string {
  return providers.find((p) => p.provider === provider)?.label ?? PROVIDER_LABELS[provider] ?? provider;
}

export function role_label(role: string): string {
  return ROLE_OPTIONS.find((r) => r.value === role)?.label ?? role;
}

/** The distinct capability labels joined by " / ", or the missing mark. */
export function capability_text(capabilities: readonly string[]): string {
  const labels: string[] = [];
  for (const cap of capabilities) {
    const label = CAPABILITY_LABELS[cap];
    if (label !== undefined && !labels.includes(label)) labels.push(label);
  }
  return labels.length === 0 ? MISSING : labels.join(" / ");
}

export const is_embedding_model = (m: Pick<ModelRecord, "capabilities">) => m.capabilities.includes("embedding");
export const is_text_model = (m: Pick<ModelRecord, "capabilities">) =>
  !m.capabilities.some((c) => c === "image" || c === "video" || c === "embedding");
const is_untestable_kind = (m: ModelRecord) => m.capabilities.some((c) => c === "image" || c === "video" || c === "embedding");

export function is_orchestrated(m: Pick<ModelRecord, "provider" | "model_role">): boolean {
  return m.provider === "volcengine_ark" && m.model_role === "generation";
}

export type SettingsRowKind = "orchestrated" | "configurable" | "none";

export function settings_row_kind(m: ModelRecord): SettingsRowKind {
  if (is_orchestrated(m)) return "orchestrated";
  if (is_text_model(m) || is_embedding_model(m) || !m.has_api_key) return "configurable";
  return "none";
}

/** A stored parameter as the settings table shows it. */
export function config_value_text(value: unknown): string {
  if (value === undefined || value === null) return "默认";
  if (typeof value === "boolean") return value ? "开启" : "关闭";
  return String(value);
}

export type ActionState = { disabled: boolean; tooltip: string | null; label: string };

export type BusyState = { can_write: boolean; testing_id: string | null; defaulting_id: string | null };

export function test_action(m: ModelRecord, busy: BusyState): ActionState {
  const running = busy.testing_id === m.id;
  const untestable = is_untestable_kind(m);
  const tooltip = untestable
    ? "生图 / 生视频 / 向量化模型不支持连通性测试"
    : m.enabled
      ? "真实调用一次，验证接口地址与密钥"
      : "停用的模型不能测试";
  return {
    disabled: !busy.can_write || !m.enabled || busy.testing_id !== null || untestable,
    tooltip,
    label: running ? "测试中…" : "测试",
  };
}

export function default_action(m: ModelRecord, busy: BusyState): ActionState {
  const tooltip = m.is_default
    ? "已是该角色的默认模型"
    : m.enabled
      ? "设为该角色默认模型（同角色其他模型的默认标记会取消）"
      : "停用的模型不能设为默认";
  return {
    disabled: !busy.can_write || !m.enabled || m.is_default || busy.defaulting_id !== null,
    tooltip,
    label: busy.defaulting_id === m.id ? "设置中…" : "设为默认",
  };
}

export function test_notice(data: { latency_ms?: unknown; reply_preview?: unknown } | undefined): string {
  const preview = typeof data?.reply_preview === "string" && data.reply_preview !== "" ? data.reply_preview : "（空回复）";
  return `连通正常（${String(data?.latency_ms ?? 0)} ms）：${preview}`;
}

// ---- registration form ----

export type RegistrationForm = {
  name: string;
  provider: string;
  model_id: string;
  model_role: ModelRole | "";
  fields: FieldRow[];
  capabilities: string[];
  enabled: boolean;
};

export function new_registration(providers: readonly ModelProvider[]): RegistrationForm {
  return {
    name: "",
    provider: providers[0]?.provider ?? "",
    model_id: "",
    model_role: "",
    fields: [],
    capabilities: [],
    enabled: true,
  };
}

export function registration_of(m: ModelRecord): RegistrationForm {
  const capabilities: string[] = [];
  for (const cap of m.capabilities) {
    // The older text and vision read as multimodal, which a save then stores.
    const known = cap === "text" || cap === "vision" ? "multimodal" : cap;
    if (CAPABILITY_OPTIONS.some((o) => o.value === known) && !capabilities.includes(known)) capabilities.push(known);
  }
  return {
    name: m.name,
    provider: m.provider,
    model_id: m.model_id,
    model_role: m.model_role,
    fields: m.extra_fields.map((f) => ({ key: f.key, value: f.secret ? "" : (f.value ?? ""), secret: f.secret })),
    capabilities,
    enabled: m.enabled,
  };
}

export function with_provider(form: RegistrationForm, provider: string): RegistrationForm {
  if (provider === form.provider) return form;
  return { ...form, provider, model_id: "", fields: [] };
}

export function can_save_registration(form: RegistrationForm): boolean {
  return form.name.trim() !== "" && form.model_id.trim() !== "" && form.model_role !== "";
}

export type RegistrationBody = {
  name: string;
  provider: string;
  model_id: string;
  model_role: ModelRole;
  extra_fields: FieldRow[];
  capabilities: string[];
  enabled: boolean;
  is_default?: false;
};

/** The body to send, or the message that stops the save. */
export function registration_body(
  form: RegistrationForm,
  is_new: boolean,
): { ok: true; body: RegistrationBody } | { ok: false; message: string } {
  const extra_fields = rows_to_send(form.fields);
  const duplicate = first_duplicate_key(extra_fields);
  if (duplicate !== null) return { ok: false, message: `配置字段重复：${duplicate}` };
  const body: RegistrationBody = {
    name: form.name.trim(),
    provider: form.provider,
    model_id: form.model_id.trim(),
    model_role: form.model_role as ModelRole,
    extra_fields,
    capabilities: CAPABILITY_OPTIONS.map((o) => o.value).filter((c) => form.capabilities.includes(c)),
    enabled: form.enabled,
  };
  if (is_new) body.is_default = false;
  return { ok: true, body };
}

// ---- parameter dialog ----

export const EFFORT_OPTIONS = [
  { value: "none", label: "none（不指定）" },
  { value: "minimal", label: "minimal" },
  { value: "low", label: "low" },
  { value: "medium", label: "medium" },
  { value: "high", label: "high" },
  { value: "xhigh", label: "xhigh" },
  { value: "max", label: "max" },
] as const;

export type ParamSections = { text: boolean; params: boolean; embeddings: boolean };

export function param_sections(m: ModelRecord): ParamSections {
  return { text: is_text_model(m), params: !m.has_api_key, embeddings: is_embedding_model(m) };
}

export type ParamForm = {
  temperature: number;
  max_output_tokens: string;
  thinking: boolean;
  reasoning_effort: string;
  timeout_seconds: string;
  max_length: string;
  dimensions: string;
  encoding_format: string;
  sparse_embedding: string;
  instructions: string;
};

const number_text = (value: unknown, fallback: string) =>
  typeof value === "number" && Number.isFinite(value) ? String(value) : fallback;

export function param_form_of(config: ModelConfig | null): ParamForm {
  const c: ModelConfig = config ?? {};
  const effort = EFFORT_OPTIONS.some((o) => o.value === c.reasoning_effort) ? (c.reasoning_effort as string) : "medium";
  let max_output = "4096";
  if ("max_output_tokens" in c) max_output = c.max_output_tokens === null ? "" : number_text(c.max_output_tokens, "4096");
  const temperature = typeof c.temperature === "number" && Number.isFinite(c.temperature) ? c.temperature : 1;
  return {
    temperature,
    max_output_tokens: max_output,
    thinking: c.thinking === true,
    reasoning_effort: effort,
    timeout_seconds: number_text(c.timeout_seconds, "120"),
    max_length: number_text(c.max_length, "8192"),
    dimensions: c.dimensions === 1024 ? "1024" : "2048",
    encoding_format: c.encoding_format === "base64" ? "base64" : "float",
    sparse_embedding: c.sparse_embedding === "enabled" ? "enabled" : "disabled",
    instructions: typeof c.instructions === "string" ? c.instructions : "",
  };
}

function positive_integer(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/** The `config` to save for the shown sections, or the first failing rule's message. */
export function param_config(
  form: ParamForm,
  sections: ParamSections,
): { ok: true; config: ModelConfig } | { ok: false; message: string } {
  const config: ModelConfig = {};
  if (sections.text) {
    const t = form.temperature;
    if (typeof t !== "number" || !Number.isFinite(t) || t < 0 || t > 2) return { ok: false, message: "采样温度需在 0 ~ 2 之间" };
    config.temperature = Math.round(t * 10) / 10;
    if (form.max_output_tokens.trim() === "") {
      config.max_output_tokens = null;
    } else {
      const n = positive_integer(form.max_output_tokens);
      if (n === null) return { ok: false, message: "最大输出 Token 需为正整数" };
      config.max_output_tokens = n;
    }
    config.thinking = form.thinking;
    if (form.thinking) config.reasoning_effort = form.reasoning_effort;
  }
  if (sections.params) {
    const text = form.timeout_seconds.trim();
    const timeout = text === "" ? Number.NaN : Number(text);
    if (!Number.isFinite(timeout) || timeout <= 0) return { ok: false, message: "调用超时需为大于 0 的秒数" };
    config.timeout_seconds = timeout;
    if (form.max_length.trim() !== "") {
      const n = positive_integer(form.max_length);
      if (n === null) return { ok: false, message: "最大输入 Token 需为正整数" };
      config.max_length = n;
    }
  }
  if (sections.embeddings) {
    if (form.dimensions !== "1024" && form.dimensions !== "2048") return { ok: false, message: "输出维度仅支持 1024 / 2048" };
    config.dimensions = Number(form.dimensions);
    config.encoding_format = form.encoding_format;
    config.sparse_embedding = form.sparse_embedding;
    const instructions = form.instructions.trim();
    if (instructions !== "") config.instructions = instructions;
  }
  return { ok: true, config };
}
