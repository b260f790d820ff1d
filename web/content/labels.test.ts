import { describe, expect, it } from "vitest";
import {
  code_status_view,
  content_languages,
  content_status_view,
  gate_summary,
  industry_pack_name,
  label_of,
  language_label,
  platform_name,
  severity_view,
  TOPIC_SOURCE_LABELS,
  CONTENT_TYPE_LABELS,
  topic_status_view,
  utm_text,
} from "./labels";
import type { ContentOptions, GateReport } from "./types";

const report = (passed: boolean, manual_required: boolean): GateReport => ({ passed, manual_required, issues: [] });

describe("gate summary", () => {
  it.each([
    ["never run", null, "未执行", "outline"],
    ["passed wins over a manual request", report(true, true), "通过", "success"],
    ["passed", report(true, false), "通过", "success"],
    ["failed but a human may confirm", report(false, true), "待人工确认", "warning"],
    ["failed", report(false, false), "未通过", "danger"],
  ])("%s", (_name, gate, label, variant) => {
    expect(gate_summary(gate)).toEqual({ label, variant });
  });
});

describe("values the page does not know are shown raw", () => {
  it.each([
    ["topic status", topic_status_view("archived"), "archived", "outline"],
    ["item status", content_status_view("in_revision"), "in_revision", "outline"],
    ["code status", code_status_view("frozen"), "frozen", "outline"],
    ["severity, still read as a warning", severity_view("advice"), "advice", "warning"],
    // Keys of Object.prototype are not labels.
    ["a prototype key", content_status_view("constructor"), "constructor", "outline"],
  ])("%s", (_name, view, label, variant) => {
    expect(view).toEqual({ label, variant });
  });

  it.each([
    [TOPIC_SOURCE_LABELS, "discovery", "发现候选"],
    [TOPIC_SOURCE_LABELS, "crawler", "crawler"],
    [CONTENT_TYPE_LABELS, "image_text", "图文"],
    [CONTENT_TYPE_LABELS, "toString", "toString"],
  ])("label of %#", (table, value, label) => {
    expect(label_of(table, value)).toBe(label);
  });

  it("known values keep their colours", () => {
    expect(content_status_view("rejected")).toEqual({ label: "已驳回", variant: "danger" });
    expect(severity_view("blocking")).toEqual({ label: "阻断", variant: "danger" });
    expect(code_status_view("pending")).toEqual({ label: "待发布", variant: "info" });
    expect(topic_status_view("selected")).toEqual({ label: "已选", variant: "warning" });
  });
});

describe("names from the content options", () => {
  const options: ContentOptions = {
    platforms: [{ code: "zhihu", name: "知乎" }],
    industry_packs: [{ code: "medical_beauty", name: "医美" }],
    languages: [{ code: "en-US", label: "English", market: "美国" }],
  };

  it.each([
    ["a known platform", platform_name(options, "zhihu"), "知乎"],
    ["an unknown platform", platform_name(options, "douyin"), "douyin"],
    ["options not loaded", platform_name(null, "zhihu"), "zhihu"],
    ["a known pack", industry_pack_name(options, "medical_beauty"), "医美"],
    ["a known language", language_label(options, "en-US"), "English"],
    ["a language the list lacks", language_label(options, "zh-CN"), "zh-CN"],
    ["the default language when none is sent", language_label({ ...options, languages: null }, "zh-CN"), "简体中文"],
    ["the default language for an empty list", language_label({ ...options, languages: [] }, "zh-CN"), "简体中文"],
  ])("%s", (_name, shown, expected) => {
    expect(shown).toBe(expected);
  });

  it("the default language stands alone only when the service sends none", () => {
    expect(content_languages(null).map((l) => l.code)).toEqual(["zh-CN"]);
    expect(content_languages(options).map((l) => l.code)).toEqual(["en-US"]);
  });
});

describe("UTM text", () => {
  it.each([
    [{}, ""],
    [null, ""],
    [{ utm_source: "zhihu" }, "utm_source=zhihu"],
    [{ utm_source: "gzh", utm_medium: "article", utm_campaign: "spring" }, "utm_source=gzh&utm_medium=article&utm_campaign=spring"],
  ])("%j → %j", (params, text) => {
    expect(utm_text(params)).toBe(text);
  });
});
