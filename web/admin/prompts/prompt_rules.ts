import type { BadgeVariant } from "@/core/ui/badge";
import { format_datetime, MISSING } from "@/core/format";
import type { PromptDetail, PromptItem } from "./types";

export type PromptScope = "colleagues" | "pipeline";
export type PromptGroupKey = "main" | "roles" | "pipeline";

export const MAX_PROMPT_CHARS = 20000;

export const KIND_LABELS: Readonly<Record<string, string>> = {
  soul: "软设定",
  redline: "硬红线",
  persona: "人格",
  planner: "规划",
  generation: "生成",
};

export const KIND_BADGES: Readonly<Record<string, BadgeVariant>> = {
  soul: "default",
  redline: "danger",
  persona: "info",
  planner: "secondary",
  generation: "warning",
};

export function kind_label(kind: string): string {
  return KIND_LABELS[kind] ?? kind;
}

export const GROUP_LABELS: Readonly<Record<PromptGroupKey, string>> = {
  main: "主理人",
  roles: "岗位同事",
  pipeline: "规划与生成链",
};

const SCOPE_GROUPS: Readonly<Record<PromptScope, readonly PromptGroupKey[]>> = {
  colleagues: ["main", "roles"],
  pipeline: ["pipeline"],
};

export const SCOPE_NOTES: Readonly<Record<PromptScope, string>> = {
  colleagues:
    "红线由代码与工具侧确定性门禁执行（合规双闸 / 发布策略 / 审计），提示词只表达意图，不能替代门禁；人格与软设定 / 红线可编辑，保存后下一轮会话生效，版本只追加可回滚",
  pipeline:
    "规划器与生成链提示词由源码常量 / 模板提供，只读；点「查看提示词」可查看正文，生成链中的花括号为运行时变量",
};

/** The group a prompt belongs to; null for a kind this page does not place. */
export function group_of(item: Pick<PromptItem, "key" | "kind">): PromptGroupKey | null {
  switch (item.kind) {
    case "soul":
    case "redline":
      return "main";
    case "persona":
      return item.key === "persona.main" ? "main" : "roles";
    case "planner":
    case "generation":
      return "pipeline";
    default:
      return null;
  }
}

export interface PromptGroup {
  key: PromptGroupKey;
  label: string;
  items: PromptItem[];
}

/** The scope's groups in their order, each keeping the service's order; empty ones left out. */
export function groups_for_scope(items: readonly PromptItem[], scope: PromptScope): PromptGroup[] {
  return SCOPE_GROUPS[scope]
    .map((key) => ({ key, label: GROUP_LABELS[key], items: items.filter((item) => group_of(item) === key) }))
    .filter((group) => group.items.length > 0);
}

/** What the list's button says for a prompt. */
export function open_label(item: Pick<PromptItem, "editable">, can_write: boolean): string {
  if (!item.editable) return "查看提示词";
  return can_write ? "编辑" : "查看版本";
}

/** "sha256:" and the digest, or the missing mark. */
export function digest_text(digest: string | null | undefined): string {
  return digest ? `sha256:${digest}` : MISSING;
}

/** The digest cut to its first 12 characters, for rows where the whole one does not fit. */
export function short_digest_text(digest: string | null | undefined): string {
  return digest ? `sha256:${digest.slice(0, 12)}` : MISSING;
}

export function dialog_description(detail: Pick<PromptItem, "editable"> | null, can_write: boolean): string {
  if (detail && !detail.editable) return "只读：正文由源码常量或模板提供，可查看装配口径与来源，不支持在线编辑。";
  if (can_write)
    return "保存后在下一轮会话生效（无需改仓库文件或重启）；版本只追加不覆盖，可直接回滚。红线仍由确定性门禁执行。";
  return "只读：没有 prompt:write 权限，可查看正文与历史版本。";
}

/** The line that says which text is in effect. */
export function revision_line(detail: Pick<PromptItem, "overridden" | "revision" | "updated_by" | "updated_at">): string {
  if (!detail.overridden) return "未覆盖，按仓库基线生效";
  const revision = detail.revision ?? MISSING;
  return `库内第 ${revision} 版（${detail.updated_by || "未知"} · ${format_datetime(detail.updated_at)}）`;
}

export function read_only_note(kind: string): string {
  return kind === "generation"
    ? "生成链提示词由源码模板提供，花括号 {{变量}} 为运行时变量（选题、平台、技能 SOP 等），生成时按上下文替换。"
    : "该提示词由源码常量提供（规划器），不支持在线编辑。";
}

export type SaveCheck = { ok: true; content: string } | { ok: false; message: string };

/** What a save sends: the trimmed text, or why nothing is sent. */
export function check_prompt_text(text: string): SaveCheck {
  const content = text.trim();
  if (content === "") return { ok: false, message: "提示词正文不能为空" };
  if (content.length > MAX_PROMPT_CHARS) return { ok: false, message: `提示词正文不能超过 ${MAX_PROMPT_CHARS} 个字符` };
  return { ok: true, content };
}

export function saved_message(detail: Pick<PromptDetail, "revision">): string {
  return `已保存为第 ${detail.revision ?? MISSING} 版，下一轮会话生效`;
}

export function rolled_back_message(version: number, detail: Pick<PromptDetail, "revision">): string {
  return `已回滚到第 ${version} 版（追加为第 ${detail.revision ?? MISSING} 版）`;
}
