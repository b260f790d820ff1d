import { describe, expect, it } from "vitest";
import { adapter_badge, check_preset, clean_lines, pack_controls, preset_form_of, type PresetForm } from "./industry_rules";
import type { IndustryPack, RequiredAdapter } from "./types";

const pack: IndustryPack = {
  code: "saas",
  name: "企业软件",
  description: "面向 B2B 软件厂商",
  status: "enabled",
  version: 2,
  previous_version: 1,
  rollout_percent: 30,
  is_ready: true,
  missing_adapters: [],
  content_forms: ["行业解决方案"],
  catch_channels: ["试用开通"],
  attribution_focus: "线索评分",
  compliance_focus: ["数据出境说明"],
  core_metrics: ["试用开通数"],
  attribution_window_days: 90,
  required_adapters: [
    { category: "content_platform", key: "zhihu", registered: true, missing_capabilities: [] },
    { category: "catch_channel", key: "sms", registered: true, missing_capabilities: ["receipt"] },
  ],
};

const form = (patch: Partial<PresetForm>): PresetForm => ({ ...preset_form_of(pack), ...patch });

describe("preset list cleaning", () => {
  it.each([
    ["a\n\na\nb", ["a", "b"]],
    ["  a  \r\n b\r\n\t\n a", ["a", "b"]],
    ["b\na\nb\nc\na", ["b", "a", "c"]],
    ["\n  \n", []],
    ["", []],
  ])("%j becomes %j", (text, expected) => {
    expect(clean_lines(text)).toEqual(expected);
  });
});

describe("preset checks", () => {
  it.each([
    [{ name: "   " }, "name", "名称不能为空"],
    [{ description: "\n " }, "description", "描述不能为空"],
    [{ attribution_focus: "" }, "attribution_focus", "归因重点不能为空"],
    [{ window: "0" }, "window", "统计窗口需为 1–365 的整数天"],
    [{ window: "366" }, "window", "统计窗口需为 1–365 的整数天"],
    [{ window: "7.5" }, "window", "统计窗口需为 1–365 的整数天"],
    [{ window: "-3" }, "window", "统计窗口需为 1–365 的整数天"],
    [{ window: "1e2" }, "window", "统计窗口需为 1–365 的整数天"],
    [{ window: "" }, "window", "统计窗口需为 1–365 的整数天"],
    [{ window: "３０" }, "window", "统计窗口需为 1–365 的整数天"],
  ] as const)("%j is refused on %s", (patch, field, message) => {
    const checked = check_preset(form(patch), pack);
    expect(checked.ok).toBe(false);
    if (!checked.ok) expect(checked.errors).toEqual({ [field]: message });
  });

  it("reports every faulty field at once", () => {
    const checked = check_preset(form({ name: "", description: "", attribution_focus: " ", window: "abc" }), pack);
    expect(checked.ok ? [] : Object.keys(checked.errors).sort()).toEqual(
      ["attribution_focus", "description", "name", "window"].sort(),
    );
  });

  it.each([
    ["30 ", 30],
    [" 1", 1],
    ["365", 365],
    ["007", 7],
  ])("a window of %j is sent as %d", (window, days) => {
    const checked = check_preset(form({ window }), pack);
    expect(checked.ok && checked.body.attribution_window_days).toBe(days);
  });

  it("sends trimmed texts, cleaned lists and the pack's adapters without their read-time state", () => {
    const checked = check_preset(
      form({ name: "  企业软件 SaaS ", core_metrics: "a\n\na\nb", content_forms: " 案例 \n案例", attribution_focus: " 评分 " }),
      pack,
    );
    expect(checked).toEqual({
      ok: true,
      body: {
        name: "企业软件 SaaS",
        description: "面向 B2B 软件厂商",
        content_forms: ["案例"],
        catch_channels: ["试用开通"],
        attribution_focus: "评分",
        compliance_focus: ["数据出境说明"],
        core_metrics: ["a", "b"],
        attribution_window_days: 90,
        required_adapters: [
          { category: "content_platform", key: "zhihu" },
          { category: "catch_channel", key: "sms" },
        ],
      },
    });
  });
});

describe("pack controls", () => {
  type Case = [string, Partial<IndustryPack>, boolean, boolean, Record<string, boolean>];
  const cases: Case[] = [
    ["off and not ready", { status: "disabled", is_ready: false }, true, false, { switch_disabled: true }],
    ["on but no longer ready", { status: "enabled", is_ready: false }, true, false, { switch_disabled: false }],
    ["off and ready", { status: "disabled", is_ready: true }, true, false, { switch_disabled: false, rollout_usable: false }],
    ["no previous version", { previous_version: null }, true, false, { rollout_usable: false, can_roll_back: false }],
    ["a change running", {}, true, true, { switch_disabled: true, rollout_usable: false, can_roll_back: false, can_edit: false }],
    ["read-only", {}, false, false, { switch_disabled: true, rollout_usable: false, can_roll_back: false }],
    ["enabled with a previous version", {}, true, false, { switch_disabled: false, rollout_usable: true, can_roll_back: true }],
  ];
  it.each(cases)("%s", (_label, patch, can_write, busy, expected) => {
    const controls = pack_controls({ ...pack, ...patch }, can_write, busy);
    for (const [key, value] of Object.entries(expected)) {
      expect(controls[key as keyof typeof controls], key).toBe(value);
    }
  });

  it("saves a rollout only when the slider moved away from the stored share", () => {
    const controls = pack_controls(pack, true, false);
    expect([25, 30, 35].map(controls.can_save_rollout)).toEqual([true, false, true]);
    expect(pack_controls({ ...pack, previous_version: null }, true, false).can_save_rollout(50)).toBe(false);
  });
});

describe("adapter badges", () => {
  const unregistered: RequiredAdapter = { category: "content_platform", key: "kuaishou", registered: false, missing_capabilities: [] };
  it.each([
    [pack.required_adapters[0]!, "内容平台·zhihu", "success"],
    [pack.required_adapters[1]!, "承接通道·sms（缺失）", "warning"],
    [unregistered, "内容平台·kuaishou（缺失）", "warning"],
  ] as const)("%j", (adapter, text, variant) => {
    expect(adapter_badge(adapter)).toEqual({ text, variant });
  });
});
