import { describe, expect, it } from "vitest";
import {
  add_source,
  clean_lines,
  compliance_save_state,
  draft_of,
  industry_options,
  lists_of,
  source_options,
} from "./compliance_rules";
import { duplicate_keys, new_row, platform_choices, rows_to_save, type DraftRow } from "./policy_rules";
import type { ComplianceRules } from "./types";

const stored: ComplianceRules = {
  version: 3,
  enabled: true,
  updated_at: "2026-12-14T04:00:00Z",
  updated_by: "管理员",
  ad_law_patterns: ["最", "第一", "国家级"],
  allowed_media_sources: ["self", "licensed", "ugc"],
  ai_label_required_types: ["video"],
  ai_label_terms: ["AI 生成"],
  manual_content_types: [],
  manual_industries: ["medical_beauty", "p2p_lending"],
};

describe("clean_lines", () => {
  it.each([
    ["a\nb\nc", ["a", "b", "c"]],
    ["  a \r\n\n b\n", ["a", "b"]],
    ["b\na\nb\na", ["b", "a"]],
    ["\n  \n\t\n", []],
    ["最\r第一", ["最", "第一"]],
  ])("%j gives %j", (text, expected) => {
    expect(clean_lines(text)).toEqual(expected);
  });
});

describe("compliance save state", () => {
  const save = (patch: Partial<ReturnType<typeof draft_of>> | null, extra: { can_write?: boolean; saving?: boolean } = {}) =>
    compliance_save_state({
      can_write: extra.can_write ?? true,
      saving: extra.saving ?? false,
      draft: patch === null ? null : { ...draft_of(stored), ...patch },
      stored,
    });

  it.each([
    ["untouched", null, false],
    ["the same patterns reordered, padded and repeated", { patterns_text: "国家级\n 最 \n\n第一\n最" }, false],
    ["sources ticked in another order", { sources: ["ugc", "self", "licensed"] }, false],
    ["a pattern added", { patterns_text: "最\n第一\n国家级\n顶级" }, true],
    ["a source unticked", { sources: ["self", "licensed"] }, true],
    ["a review form ticked", { manual_types: ["copy"] }, true],
    ["a label text removed", { terms_text: "" }, true],
    ["an industry unticked", { manual_industries: ["medical_beauty"] }, true],
    ["every pattern deleted", { patterns_text: " \n" }, false],
    ["every source unticked", { sources: [] }, false],
  ])("%s: enabled %s", (_, patch, enabled) => {
    expect(save(patch).enabled).toBe(enabled);
  });

  it("counts cleaned patterns and needs the right and an idle page", () => {
    expect(save({ patterns_text: "最\n最\n\n顶级" }).pattern_count).toBe(2);
    expect(save({ patterns_text: "" }).pattern_count).toBe(0);
    expect(save({ patterns_text: "顶级" }, { can_write: false }).enabled).toBe(false);
    expect(save({ patterns_text: "顶级" }, { saving: true }).enabled).toBe(false);
  });

  it("sends the cleaned lists", () => {
    const lists = lists_of({ ...draft_of(stored), patterns_text: " 最\n\n最\n顶级 ", terms_text: "\n" });
    expect(lists.ad_law_patterns).toEqual(["最", "顶级"]);
    expect(lists.ai_label_terms).toEqual([]);
    expect(lists.allowed_media_sources).toEqual(["self", "licensed", "ugc"]);
  });
});

describe("adding a source", () => {
  const draft = draft_of(stored);
  it.each([
    ["self", ["self", "licensed", "ugc"]],
    ["  ", ["self", "licensed", "ugc"]],
    [" partner ", ["self", "licensed", "ugc", "partner"]],
  ])("%j leaves %j ticked", (code, ticked) => {
    expect(add_source(draft, code).sources).toEqual(ticked);
  });

  it("ticks a known source that was unticked and keeps an added code listed when unticked", () => {
    const without_generated = add_source({ ...draft, sources: ["self"] }, "generated");
    expect(without_generated.sources).toEqual(["self", "generated"]);
    const added = add_source(draft, "partner");
    const unticked = { ...added, sources: added.sources.filter((s) => s !== "partner") };
    expect(source_options(stored.allowed_media_sources, unticked).map((o) => o.code)).toEqual([
      "self",
      "licensed",
      "generated",
      "ugc",
      "partner",
    ]);
  });
});

describe("industry options", () => {
  const packs = [
    { code: "medical_beauty", name: "医美" },
    { code: "saas", name: "企业软件" },
  ];
  it("lists the packs, then stored codes no pack has as unregistered", () => {
    expect(industry_options(packs, stored.manual_industries)).toEqual([
      { code: "medical_beauty", name: "医美", unregistered: false },
      { code: "saas", name: "企业软件", unregistered: false },
      { code: "p2p_lending", name: null, unregistered: true },
    ]);
  });
  it("without the pack list shows only the codes, none called unregistered", () => {
    expect(industry_options(null, stored.manual_industries)).toEqual([
      { code: "medical_beauty", name: null, unregistered: false },
      { code: "p2p_lending", name: null, unregistered: false },
    ]);
  });
});

describe("policy rows", () => {
  const row = (key: string, patch: Partial<DraftRow> = {}): DraftRow => ({ ...new_row(key), ...patch });

  it.each([
    ["two new rows", [row("a"), row("b")], ["a", "b"]],
    ["one of them changed", [row("a"), row("b", { platform_code: "gzh" })], []],
    ["an empty channel equals any", [row("a", { channel: "  " }), row("b")], ["a", "b"]],
    ["a channel equal after trimming", [row("a", { channel: " 矩阵号" }), row("b", { channel: "矩阵号 " }), row("c")], ["a", "b"]],
    ["the policy does not count", [row("a", { policy: "auto" }), row("b"), row("c", { account_risk: "high" })], ["a", "b"]],
    ["a third copy", [row("a"), row("b", { content_type: "video" }), row("c"), row("d")], ["a", "c", "d"]],
  ])("%s", (_, rows, expected) => {
    expect([...duplicate_keys(rows)].sort()).toEqual(expected);
  });

  it("saves channels trimmed, empty ones as any, and keeps stored ids", () => {
    const saved = rows_to_save([
      row("k1", { id: "pp_1", channel: " 品牌号 " }),
      row("k2", { channel: "" }),
    ]);
    expect(saved).toEqual([
      { id: "pp_1", platform_code: "*", content_type: "*", channel: "品牌号", account_risk: "*", policy: "approval", enabled: true },
      { platform_code: "*", content_type: "*", channel: "*", account_risk: "*", policy: "approval", enabled: true },
    ]);
  });

  it("offers content platforms by name and marks a row's unregistered code", () => {
    const platforms = [
      { code: "zhihu", name: "知乎", category: "content_platform", sort_order: 2 },
      { code: "gzh", name: "微信公众号", category: "content_platform", sort_order: 1 },
      { code: "feishu_bot", name: "飞书机器人", category: "third_party", sort_order: 0 },
    ];
    expect(platform_choices(platforms, "gzh").map((c) => c.label)).toEqual(["不限", "微信公众号", "知乎"]);
    expect(platform_choices(platforms, "tencent_weibo").at(-1)).toEqual({
      value: "tencent_weibo",
      label: "tencent_weibo（未登记）",
    });
    expect(platform_choices(null, "gzh")).toEqual([
      { value: "*", label: "不限" },
      { value: "gzh", label: "gzh" },
    ]);
  });
});
