import { describe, expect, it } from "vitest";
import {
  can_save_registration,
  capability_text,
  config_value_text,
  default_action,
  new_registration,
  param_config,
  param_form_of,
  param_sections,
  registration_body,
  registration_of,
  settings_row_kind,
  test_action,
  test_notice,
  with_provider,
  type ParamForm,
} from "./model_rules";
import type { ModelRecord } from "./types";

function model(over: Partial<ModelRecord> = {}): ModelRecord {
  return {
    id: "m1",
    name: "DeepSeek V3",
    provider: "deepseek",
    model_id: "deepseek-chat",
    model_role: "main",
    capabilities: [],
    enabled: true,
    is_default: false,
    has_api_key: true,
    extra_fields: [],
    config: {},
    ...over,
  };
}

const idle = { can_write: true, testing_id: null, defaulting_id: null };

describe("row actions", () => {
  it.each([
    ["enabled text model", model(), idle, false, "真实调用一次，验证接口地址与密钥"],
    ["image model", model({ capabilities: ["image"] }), idle, true, "生图 / 生视频 / 向量化模型不支持连通性测试"],
    ["embedding model", model({ capabilities: ["embedding"] }), idle, true, "生图 / 生视频 / 向量化模型不支持连通性测试"],
    ["disabled model", model({ enabled: false }), idle, true, "停用的模型不能测试"],
    ["another test running", model(), { ...idle, testing_id: "m2" }, true, "真实调用一次，验证接口地址与密钥"],
    ["without model:write", model(), { ...idle, can_write: false }, true, "真实调用一次，验证接口地址与密钥"],
  ])("test: %s", (_, m, busy, disabled, tooltip) => {
    const state = test_action(m, busy);
    expect(state.disabled).toBe(disabled);
    expect(state.tooltip).toBe(tooltip);
  });

  it("test shows its running label only on the model under test", () => {
    expect(test_action(model(), { ...idle, testing_id: "m1" }).label).toBe("测试中…");
    expect(test_action(model({ id: "m2" }), { ...idle, testing_id: "m1" }).label).toBe("测试");
  });

  it.each([
    ["default already", model({ is_default: true }), idle, true, "已是该角色的默认模型"],
    ["enabled", model(), idle, false, "设为该角色默认模型（同角色其他模型的默认标记会取消）"],
    ["disabled", model({ enabled: false }), idle, true, "停用的模型不能设为默认"],
    ["another change running", model(), { ...idle, defaulting_id: "m9" }, true, "设为该角色默认模型（同角色其他模型的默认标记会取消）"],
  ])("make default: %s", (_, m, busy, disabled, tooltip) => {
    const state = default_action(m, busy);
    expect(state.disabled).toBe(disabled);
    expect(state.tooltip).toBe(tooltip);
  });

  it("test notice names an empty reply", () => {
    expect(test_notice({ latency_ms: 312, reply_preview: "你好" })).toBe("连通正常（312 ms）：你好");
    expect(test_notice({ latency_ms: 40, reply_preview: "" })).toBe("连通正常（40 ms）：（空回复）");
  });
});

describe("table texts", () => {
  it("joins distinct capability labels, older values as multimodal", () => {
    expect(capability_text(["text", "vision", "image"])).toBe("多模态 / 生图");
    expect(capability_text([])).toBe("—");
  });

  it.each([
    [undefined, "默认"],
    [null, "默认"],
    [true, "开启"],
    [false, "关闭"],
    [0.7, "0.7"],
    ["high", "high"],
  ])("config value %s → %s", (value, text) => {
    expect(config_value_text(value)).toBe(text);
  });

  it.each([
    ["ark generation", model({ provider: "volcengine_ark", model_role: "generation" }), "orchestrated"],
    ["ark main", model({ provider: "volcengine_ark" }), "configurable"],
    ["text", model(), "configurable"],
    ["embedding with key", model({ capabilities: ["embedding"] }), "configurable"],
    ["image with key", model({ capabilities: ["image"] }), "none"],
    ["video without key", model({ capabilities: ["video"], has_api_key: false }), "configurable"],
  ])("settings row: %s", (_, m, kind) => {
    expect(settings_row_kind(m)).toBe(kind);
  });
});

describe("registration form", () => {
  const providers = [
    { provider: "deepseek", label: "DeepSeek" },
    { provider: "qwen", label: "阿里千问" },
  ];

  it("starts with the first provider, enabled, and saves only with name, model id and role", () => {
    const form = new_registration(providers);
    expect(form).toMatchObject({ provider: "deepseek", enabled: true, fields: [], capabilities: [], model_role: "" });
    expect(can_save_registration({ ...form, name: "a", model_id: "b" })).toBe(false);
    expect(can_save_registration({ ...form, name: " ", model_id: "b", model_role: "main" })).toBe(false);
    expect(can_save_registration({ ...form, name: "a", model_id: "b", model_role: "main" })).toBe(true);
  });

  it("prefills an edit with secrets empty and older capabilities as multimodal", () => {
    const form = registration_of(
      model({
        capabilities: ["text", "vision"],
        extra_fields: [
          { key: "base_url", value: "https://a.cn", secret: false, has_value: true },
          { key: "api_key", value: null, secret: true, has_value: true },
        ],
      }),
    );
    expect(form.fields).toEqual([
      { key: "base_url", value: "https://a.cn", secret: false },
      { key: "api_key", value: "", secret: true },
    ]);
    expect(form.capabilities).toEqual(["multimodal"]);
  });

  it("changing the provider clears the model id and fields", () => {
    const form = { ...new_registration(providers), name: "n", model_id: "x", fields: [{ key: "a", value: "b", secret: false }] };
    expect(with_provider(form, "qwen")).toMatchObject({ provider: "qwen", model_id: "", fields: [], name: "n" });
    expect(with_provider(form, "deepseek")).toBe(form);
  });

  it("stops on a duplicate key and otherwise sends trimmed text, ordered capabilities and is_default only when new", () => {
    const form = {
      ...new_registration(providers),
      name: "  模型 ",
      model_id: " deepseek-chat ",
      model_role: "main" as const,
      capabilities: ["embedding", "multimodal"],
      fields: [
        { key: "base_url", value: "a", secret: false },
        { key: "", value: "dropped", secret: false },
        { key: " base_url", value: "b", secret: false },
      ],
    };
    expect(registration_body(form, true)).toEqual({ ok: false, message: "配置字段重复：base_url" });
    const fine = { ...form, fields: form.fields.slice(0, 2) };
    const built = registration_body(fine, true);
    expect(built).toEqual({
      ok: true,
      body: {
        name: "模型",
        provider: "deepseek",
        model_id: "deepseek-chat",
        model_role: "main",
        extra_fields: [{ key: "base_url", value: "a", secret: false }],
        capabilities: ["multimodal", "embedding"],
        enabled: true,
        is_default: false,
      },
    });
    const edit = registration_body(fine, false);
    expect(edit.ok && "is_default" in edit.body).toBe(false);
  });
});

describe("parameter dialog", () => {
  it("shows sections by kind: embedding with a key only vectors, without a key also params", () => {
    expect(param_sections(model())).toEqual({ text: true, params: false, embeddings: false });
    expect(param_sections(model({ capabilities: ["embedding"] }))).toEqual({ text: false, params: false, embeddings: true });
    expect(param_sections(model({ capabilities: ["embedding"], has_api_key: false }))).toEqual({
      text: false,
      params: true,
      embeddings: true,
    });
  });

  it("prefills defaults, an explicit null as empty, and replaces unknown choices", () => {
    expect(param_form_of(null)).toEqual({
      temperature: 1,
      max_output_tokens: "4096",
      thinking: false,
      reasoning_effort: "medium",
      timeout_seconds: "120",
      max_length: "8192",
      dimensions: "2048",
      encoding_format: "float",
      sparse_embedding: "disabled",
      instructions: "",
    });
    const form = param_form_of({ max_output_tokens: null, reasoning_effort: "ultra", encoding_format: "hex", thinking: true, dimensions: 1024 });
    expect(form).toMatchObject({ max_output_tokens: "", reasoning_effort: "medium", encoding_format: "float", thinking: true, dimensions: "1024" });
  });

  const all = { text: true, params: true, embeddings: true };
  const base: ParamForm = param_form_of(null);

  it.each([
    ["temperature above 2", { temperature: 2.1 }, "采样温度需在 0 ~ 2 之间"],
    ["max output not whole", { max_output_tokens: "1.5" }, "最大输出 Token 需为正整数"],
    ["max output zero", { max_output_tokens: "0" }, "最大输出 Token 需为正整数"],
    ["timeout empty", { timeout_seconds: "" }, "调用超时需为大于 0 的秒数"],
    ["timeout negative", { timeout_seconds: "-3" }, "调用超时需为大于 0 的秒数"],
    ["max input text", { max_length: "abc" }, "最大输入 Token 需为正整数"],
    ["dimensions", { dimensions: "512" }, "输出维度仅支持 1024 / 2048"],
  ])("refuses %s", (_, patch, message) => {
    expect(param_config({ ...base, ...patch }, all)).toEqual({ ok: false, message });
  });

  it("sends exactly the fields of the shown sections", () => {
    const text_only = param_config({ ...base, max_output_tokens: " ", thinking: false, reasoning_effort: "high" }, { text: true, params: false, embeddings: false });
    expect(text_only).toEqual({ ok: true, config: { temperature: 1, max_output_tokens: null, thinking: false } });
    const thinking = param_config({ ...base, thinking: true, reasoning_effort: "high", max_output_tokens: "2048" }, { text: true, params: false, embeddings: false });
    expect(thinking).toEqual({ ok: true, config: { temperature: 1, max_output_tokens: 2048, thinking: true, reasoning_effort: "high" } });
    const vectors = param_config({ ...base, max_length: "", instructions: "  按图片生成  ", dimensions: "1024" }, { text: false, params: true, embeddings: true });
    expect(vectors).toEqual({
      ok: true,
      config: {
        timeout_seconds: 120,
        dimensions: 1024,
        encoding_format: "float",
        sparse_embedding: "disabled",
        instructions: "按图片生成",
      },
    });
  });
});
