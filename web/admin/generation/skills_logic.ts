export type Skill = {
  name: string;
  display_name: string;
  description: string;
  layer: string;
  stage: string;
  platforms: string[];
  has_scripts: boolean;
  script_count: number;
  execution_channel: string | null;
  required_tools: string[];
  missing_tools: string[];
  version: number;
  enabled: boolean;
};

export type SkillIndex = {
  items: Skill[];
  total: number;
  enabled_total: number;
  scripted_total: number;
};

export type Tool = {
  code: string;
  display_name: string;
  model_id: string | null;
  description: string;
  category: string;
  capabilities: string[];
  credential_env: string | null;
  required_by_display_names: string[];
  enabled_dependent_skills: string[];
  enabled_dependent_display_names: string[];
  version: number;
  enabled: boolean;
};

export type ToolList = { items: Tool[]; total: number; enabled_total: number };

export const STAGES = ["main", "planning", "writing", "visual", "quality", "review"] as const;
export type Stage = (typeof STAGES)[number];

export const STAGE_LABELS: Record<Stage, string> = {
  main: "主理人",
  planning: "策划",
  writing: "创作",
  visual: "设计",
  quality: "质检",
  review: "复盘",
};

export const STAGE_DESCRIPTIONS: Record<Stage, string> = {
  main: "发现层情报、通用底座与真发布执行",
  planning: "定位、选题、排期与方案",
  writing: "文案与文本类产出",
  visual: "图像、视频与音频制作",
  quality: "发布前终检、分发规程与评论运营",
  review: "发布记录、数据分析与复盘",
};

const LAYER_LABELS: Record<string, string> = {
  discover: "发现",
  plan: "策划",
  produce: "创作",
  publish: "发布",
  attribute: "归因",
  general: "通用",
};

const PLATFORM_LABELS: Record<string, string> = {
  gzh: "微信公众号",
  zhihu: "知乎",
  x_twitter: "X",
  xiaohongshu: "小红书",
  douyin: "抖音",
  kuaishou: "快手",
  bilibili: "B 站",
  channels: "视频号",
  youtube: "YouTube",
  tiktok: "TikTok",
};

const TOOL_LABELS: Record<string, string> = {
  web_search: "联网搜索",
  image_generation: "图片生成",
  video_generation: "视频生成",
};

export function layer_label(layer: string): string {
  return LAYER_LABELS[layer] ?? layer;
}

export function tool_label(code: string): string {
  return TOOL_LABELS[code] ?? code;
}

export function platforms_text(platforms: readonly string[]): string {
  if (platforms.length === 0) return "通用";
  return platforms.map((p) => PLATFORM_LABELS[p] ?? p).join(" / ");
}

/** A stage the page does not know belongs to the lead. */
export function stage_of(skill: Pick<Skill, "stage">): Stage {
  return (STAGES as readonly string[]).includes(skill.stage) ? (skill.stage as Stage) : "main";
}

export function filter_skills(skills: readonly Skill[], text: string): Skill[] {
  const needle = text.trim().toLowerCase();
  if (needle === "") return [...skills];
  return skills.filter((s) =>
    [s.name, s.display_name, s.layer, s.description].some((field) => field.toLowerCase().includes(needle)),
  );
}

export type SkillGroup = { stage: Stage; label: string; description: string; skills: Skill[] };

/** Groups in the fixed role order; empty groups are left out, list order kept inside. */
export function group_skills(skills: readonly Skill[]): SkillGroup[] {
  const groups: SkillGroup[] = [];
  for (const stage of STAGES) {
    const members = skills.filter((s) => stage_of(s) === stage);
    if (members.length > 0) {
      groups.push({ stage, label: STAGE_LABELS[stage], description: STAGE_DESCRIPTIONS[stage], skills: members });
    }
  }
  return groups;
}

export function skill_counts(skills: readonly Skill[]): Omit<SkillIndex, "items"> {
  return {
    total: skills.length,
    enabled_total: skills.filter((s) => s.enabled).length,
    scripted_total: skills.filter((s) => s.has_scripts).length,
  };
}

export function tool_counts(tools: readonly Tool[]): Omit<ToolList, "items"> {
  return { total: tools.length, enabled_total: tools.filter((t) => t.enabled).length };
}

/** Why a skill's switch cannot be turned on, or null when nothing blocks it. */
export function missing_tools_hint(skill: Pick<Skill, "enabled" | "missing_tools">): string | null {
  if (skill.enabled || skill.missing_tools.length === 0) return null;
  return `缺少依赖工具：${skill.missing_tools.map(tool_label).join(" / ")}，请先在「工具」标签开启`;
}

export function dependent_skills_hint(tool: Pick<Tool, "enabled_dependent_display_names">): string | null {
  if (tool.enabled_dependent_display_names.length === 0) return null;
  return `已启用技能依赖该工具：${tool.enabled_dependent_display_names.join(" / ")}，关闭会被拒绝，请先停用这些技能`;
}
