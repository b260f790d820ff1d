import { describe, expect, it } from "vitest";
import {
  dependent_skills_hint,
  filter_skills,
  group_skills,
  layer_label,
  missing_tools_hint,
  platforms_text,
  skill_counts,
  type Skill,
} from "./skills_logic";

function skill(name: string, over: Partial<Skill> = {}): Skill {
  return {
    name,
    display_name: name,
    description: "",
    layer: "produce",
    stage: "writing",
    platforms: [],
    has_scripts: false,
    script_count: 0,
    execution_channel: null,
    required_tools: [],
    missing_tools: [],
    version: 1,
    enabled: true,
    ...over,
  };
}

const SKILLS = [
  skill("trend_radar", { display_name: "热点雷达", layer: "discover", stage: "main", description: "追踪知乎热榜" }),
  skill("xhs_note", { display_name: "小红书笔记", description: "改写为笔记\n带话题标签" }),
  skill("Data_Review", { display_name: "数据复盘", layer: "attribute", stage: "review" }),
  skill("memory", { display_name: "会话记忆", layer: "general", stage: "ops" }),
];

describe("filter_skills", () => {
  it.each([
    ["", ["trend_radar", "xhs_note", "Data_Review", "memory"]],
    ["   ", ["trend_radar", "xhs_note", "Data_Review", "memory"]],
    ["TREND", ["trend_radar"]],
    ["  data_review ", ["Data_Review"]],
    ["热点", ["trend_radar"]],
    ["ATTRIBUTE", ["Data_Review"]],
    ["话题标签", ["xhs_note"]],
    ["知乎", ["trend_radar"]],
    ["no-such-text", []],
  ])("%j keeps %j", (text, names) => {
    expect(filter_skills(SKILLS, text).map((s) => s.name)).toEqual(names);
  });

  it("does not look at fields outside name, display name, layer and description", () => {
    expect(filter_skills([skill("a", { stage: "visual", platforms: ["douyin"] })], "douyin")).toEqual([]);
    expect(filter_skills([skill("a", { stage: "visual" })], "visual")).toEqual([]);
  });
});

describe("group_skills", () => {
  it("orders groups by role, leaves empty ones out and files unknown stages under the lead", () => {
    const groups = group_skills([
      skill("r1", { stage: "review" }),
      skill("w1", { stage: "writing" }),
      skill("x1", { stage: "ops" }),
      skill("m1", { stage: "main" }),
      skill("w2", { stage: "writing" }),
    ]);
    expect(groups.map((g) => [g.stage, g.label, g.skills.map((s) => s.name)])).toEqual([
      ["main", "主理人", ["x1", "m1"]],
      ["writing", "创作", ["w1", "w2"]],
      ["review", "复盘", ["r1"]],
    ]);
    expect(groups[0].description).toBe("发现层情报、通用底座与真发布执行");
  });
});

describe("labels and hints", () => {
  it.each([
    [[], "通用"],
    [["gzh"], "微信公众号"],
    [["x_twitter", "bilibili", "weibo"], "X / B 站 / weibo"],
  ])("platforms %j read %s", (platforms, text) => {
    expect(platforms_text(platforms)).toBe(text);
  });

  it("shows unknown layers as they are", () => {
    expect(layer_label("attribute")).toBe("归因");
    expect(layer_label("audio")).toBe("audio");
  });

  it("blocks only a switched-off skill with missing tools", () => {
    expect(missing_tools_hint({ enabled: false, missing_tools: ["web_search", "mcp_x"] })).toBe(
      "缺少依赖工具：联网搜索 / mcp_x，请先在「工具」标签开启",
    );
    // Switched on with a missing tool: it can still be switched off.
    expect(missing_tools_hint({ enabled: true, missing_tools: ["web_search"] })).toBeNull();
    expect(missing_tools_hint({ enabled: false, missing_tools: [] })).toBeNull();
  });

  it("names the enabled dependents of a tool", () => {
    expect(dependent_skills_hint({ enabled_dependent_display_names: ["配图生成", "封面设计"] })).toBe(
      "已启用技能依赖该工具：配图生成 / 封面设计，关闭会被拒绝，请先停用这些技能",
    );
    expect(dependent_skills_hint({ enabled_dependent_display_names: [] })).toBeNull();
  });

  it("recomputes the counts from the list", () => {
    const list = [
      skill("a", { enabled: true, has_scripts: true, script_count: 2 }),
      skill("b", { enabled: false, has_scripts: true, script_count: 1 }),
      skill("c", { enabled: true }),
    ];
    expect(skill_counts(list)).toEqual({ total: 3, enabled_total: 2, scripted_total: 2 });
  });
});
