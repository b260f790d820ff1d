import { describe, expect, it } from "vitest";
import {
  build_landing_asset,
  build_landing_config,
  build_qr_asset,
  customer_text,
  draft_of,
  EMPTY_QR_FORM,
  lead_changes,
  normalise_slug,
  parse_limit,
  read_landing_config,
  SLUG_RULE_TEXT,
  toggle_field,
} from "./rules";
import type { Lead } from "./types";

describe("public path rule", () => {
  it.each([
    [" Website ", "website"],
    ["EXPO-2026", "expo-2026"],
    ["0a", "0a"],
    ["a".repeat(64), "a".repeat(64)],
    ["a", null],
    ["-ab", null],
    ["a".repeat(65), null],
    ["a_b", null],
    ["a b", null],
    ["页面", null],
    ["", null],
  ])("%j → %j", (typed, saved) => {
    expect(normalise_slug(typed)).toBe(saved);
  });
});

describe("scan limit parsing", () => {
  it.each([
    ["0", 0],
    [" 12 ", 12],
    ["3次", 3],
    ["abc", 0],
    ["-5", 0],
    ["", 0],
    ["2.9", 2],
  ])("%j → %d", (text, limit) => {
    expect(parse_limit(text)).toBe(limit);
  });
});

describe("landing config in the editor", () => {
  it.each([
    ["an empty config opens with every default", {}, { template: "simple_form", fields: [], sms_required: true, ab_enabled: false, a_name: "A 版", a_weight: "100", b_name: "B 版", b_weight: "50" }],
    [
      "malformed values fall back and non-strings are dropped",
      { template: 3, fields: ["name", 7, "email"], sms_required: "no", variants: [{ key: "c", name: "x", weight: 1 }, "junk"] },
      { template: "simple_form", fields: ["name", "email"], sms_required: true, ab_enabled: false, a_name: "A 版" },
    ],
    [
      "a b variant switches A/B on",
      { variants: [{ key: "b", name: "故事", weight: 40 }, { key: "a", name: "福利", weight: 60 }], sms_required: false },
      { ab_enabled: true, a_name: "福利", a_weight: "60", b_name: "故事", b_weight: "40", sms_required: false },
    ],
    [
      "without an a variant the first one is version A",
      { variants: [{ key: "b", name: "只有 B", weight: 10 }] },
      { ab_enabled: true, a_name: "只有 B", b_name: "只有 B" },
    ],
  ])("%s", (_, config, expected) => {
    expect(read_landing_config(config)).toMatchObject(expected);
  });

  const base = read_landing_config({});

  it("A/B off saves the single default variant without looking at the weights", () => {
    const built = build_landing_config({ ...base, a_weight: "abc", b_weight: "0" }, {});
    expect(built).toEqual({
      ok: true,
      value: { template: "simple_form", fields: [], sms_required: true, variants: [{ key: "a", name: "A 版", weight: 100 }] },
    });
  });

  it.each([
    [{ a_name: " ", b_name: "B" }, "开启 A/B 时两个版本都必须填写名称"],
    [{ a_name: "A", b_name: "" }, "开启 A/B 时两个版本都必须填写名称"],
    [{ a_weight: "0" }, "A/B 权重必须是 1–100 的整数"],
    [{ b_weight: "101" }, "A/B 权重必须是 1–100 的整数"],
    [{ a_weight: "1.5" }, "A/B 权重必须是 1–100 的整数"],
    [{ b_weight: "5x" }, "A/B 权重必须是 1–100 的整数"],
  ])("A/B on refuses %j", (change, message) => {
    expect(build_landing_config({ ...base, ab_enabled: true, ...change }, {})).toEqual({ ok: false, message });
  });

  it("A/B on saves both trimmed names and weights; channel, tags and content id carry over", () => {
    const built = build_landing_config(
      { ...base, ab_enabled: true, a_name: " 福利 ", a_weight: " 70 ", b_name: "故事", b_weight: "30", content_id: " ct_1 ", fields: ["name"] },
      { channel: "paid", tags: ["冬季", 3], template: "old" },
    );
    expect(built).toEqual({
      ok: true,
      value: {
        template: "simple_form",
        fields: ["name"],
        sms_required: true,
        variants: [
          { key: "a", name: "福利", weight: 70 },
          { key: "b", name: "故事", weight: 30 },
        ],
        channel: "paid",
        tags: ["冬季"],
        content_id: "ct_1",
      },
    });
  });

  it("empty channel and tags are not carried", () => {
    const built = build_landing_config(base, { channel: "", tags: [] });
    expect(built.ok && Object.keys(built.value)).toEqual(["template", "fields", "sms_required", "variants"]);
  });

  it("ticking appends a field key and unticking removes it", () => {
    expect(toggle_field(["email"], "name", true)).toEqual(["email", "name"]);
    expect(toggle_field(["email", "name"], "name", true)).toEqual(["email", "name"]);
    expect(toggle_field(["email", "name"], "email", false)).toEqual(["name"]);
  });
});

describe("new assets", () => {
  it.each([
    [["", "site", ""], { ok: false, message: "请填写资产名称" }],
    [["表单", "x", ""], { ok: false, message: SLUG_RULE_TEXT }],
    [[" 表单 ", " Site ", ""], { ok: true, value: { type: "landing_page", name: "表单", slug: "site", config: {} } }],
    [["表单", "site", " ct_9 "], { ok: true, value: { type: "landing_page", name: "表单", slug: "site", config: { content_id: "ct_9" } } }],
  ])("landing page %j", ([name, slug, content], expected) => {
    expect(build_landing_asset(name, slug, content)).toEqual(expected);
  });

  const qr = { ...EMPTY_QR_FORM, name: "活码", slug: "expo", code: "Lm7q", target1: "https://a.example/1" };
  it.each([
    [{ name: " " }, "请填写活码名称"],
    [{ slug: "-x" }, SLUG_RULE_TEXT],
    [{ code: "" }, "请填写归因短码（扫码才可归因到内容）"],
    [{ target1: " " }, "请填写至少一个目标链接"],
  ])("live QR code refuses %j", (change, message) => {
    expect(build_qr_asset({ ...qr, ...change })).toEqual({ ok: false, message });
  });

  it("a live QR code sends its targets with parsed limits and the fallback only when entered", () => {
    expect(build_qr_asset({ ...qr, limit1: "20人" })).toEqual({
      ok: true,
      value: { type: "qr_code", name: "活码", slug: "expo", config: { code: "Lm7q", targets: [{ url: "https://a.example/1", limit: 20 }] } },
    });
    const both = build_qr_asset({ ...qr, target2: " https://a.example/2 ", limit2: "-1", fallback: " https://a.example/f " });
    expect(both.ok && both.value.config).toEqual({
      code: "Lm7q",
      targets: [
        { url: "https://a.example/1", limit: 0 },
        { url: "https://a.example/2", limit: 0 },
      ],
      fallback_url: "https://a.example/f",
    });
  });
});

const LEAD: Lead = {
  id: "ld_1",
  customer_id: "cu_0123456789abcdef",
  name: null,
  phone_masked: "139****0001",
  source_content_id: null,
  source_code: null,
  channel: "wecom",
  status: "new",
  score: 20,
  score_grade: "low",
  score_reasons: [],
  assigned_to: "小林",
  tags: [],
  unsubscribed_at: null,
  created_at: "2026-12-01T00:00:00Z",
};

describe("lead save", () => {
  it.each([
    ["nothing changed", {}, {}],
    ["only the unsubscribe mark", { unsubscribed: true }, { unsubscribed: true }],
    ["an owner that differs only by spaces is no change", { assigned_to: "  小林 " }, {}],
    ["a cleared owner is sent empty", { assigned_to: "   " }, { assigned_to: "" }],
    ["status and a trimmed owner", { status: "converted", assigned_to: " 王经理 " }, { status: "converted", assigned_to: "王经理" }],
  ] as const)("%s", (_, change, patch) => {
    expect(lead_changes(LEAD, { ...draft_of(LEAD), ...change })).toEqual(patch);
  });

  it("unticking an unsubscribed lead sends the mark off; a lead without owner compares to empty", () => {
    const lead: Lead = { ...LEAD, assigned_to: null, unsubscribed_at: "2026-12-02T00:00:00Z" };
    expect(draft_of(lead)).toEqual({ status: "new", assigned_to: "", unsubscribed: true });
    expect(lead_changes(lead, { ...draft_of(lead), unsubscribed: false })).toEqual({ unsubscribed: false });
    expect(lead_changes(lead, draft_of(lead))).toEqual({});
  });

  it("the customer column falls back to 12 characters of the identifier", () => {
    expect(customer_text(LEAD)).toBe("cu_012345678");
    expect(customer_text({ ...LEAD, name: "" })).toBe("cu_012345678");
    expect(customer_text({ ...LEAD, name: "周晓明" })).toBe("周晓明");
    expect(customer_text({ name: null, customer_id: "客户😀标识一二三四五六七八九" })).toBe("客户😀标识一二三四五六七");
  });
});
