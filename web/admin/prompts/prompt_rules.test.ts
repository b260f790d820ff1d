import { describe, expect, it } from "vitest";
import {
  check_prompt_text,
  dialog_description,
  group_of,
  groups_for_scope,
  open_label,
  revision_line,
  type PromptScope,
} from "./prompt_rules";
import type { PromptItem } from "./types";

function item(key: string, kind: string, over: Partial<PromptItem> = {}): PromptItem {
  return {
    key,
    subject: key,
    kind,
    available: true,
    overridden: false,
    revision: null,
    editable: kind !== "planner" && kind !== "generation",
    version: "ab".repeat(32),
    source: "仓库基线",
    location: `agent/prompts/${key}.md`,
    updated_at: null,
    updated_by: null,
    gates: [],
    ...over,
  };
}

describe("prompt groups", () => {
  it.each([
    ["soul.main", "soul", "main"],
    ["redline.main", "redline", "main"],
    ["persona.main", "persona", "main"],
    ["persona.copywriter", "persona", "roles"],
    ["persona.mainly", "persona", "roles"],
    ["planner.intent", "planner", "pipeline"],
    ["generation.x_post", "generation", "pipeline"],
    ["rule.extra", "unknown_kind", null],
  ])("%s (%s) belongs to %s", (key, kind, group) => {
    expect(group_of({ key, kind })).toBe(group);
  });

  const LIST = [
    item("planner.intent", "planner"),
    item("persona.copywriter", "persona"),
    item("soul.main", "soul"),
    item("persona.main", "persona"),
    item("generation.x_post", "generation"),
    item("redline.main", "redline"),
    item("persona.data_analyst", "persona"),
    item("rule.extra", "unknown_kind"),
  ];
  const shape = (items: PromptItem[], scope: PromptScope) =>
    groups_for_scope(items, scope).map((g) => [g.label, g.items.map((i) => i.key)]);

  it.each<[PromptScope, PromptItem[], Array<[string, string[]]>]>([
    [
      "colleagues",
      LIST,
      [
        ["主理人", ["soul.main", "persona.main", "redline.main"]],
        ["岗位同事", ["persona.copywriter", "persona.data_analyst"]],
      ],
    ],
    ["pipeline", LIST, [["规划与生成链", ["planner.intent", "generation.x_post"]]]],
    // Empty groups are left out, and a scope with nothing of its own is empty.
    ["colleagues", [item("persona.copywriter", "persona"), item("planner.intent", "planner")], [["岗位同事", ["persona.copywriter"]]]],
    ["pipeline", [item("soul.main", "soul")], []],
  ])("scope %s keeps its groups in order and the service's order inside them", (scope, items, expected) => {
    expect(shape(items, scope)).toEqual(expected);
  });
});

describe("prompt rules", () => {
  it.each([
    [true, true, "编辑"],
    [true, false, "查看版本"],
    [false, true, "查看提示词"],
    [false, false, "查看提示词"],
  ])("editable %s with write %s opens with %s", (editable, can_write, label) => {
    expect(open_label({ editable }, can_write)).toBe(label);
  });

  it.each([
    ["", "提示词正文不能为空"],
    ["   \n\t ", "提示词正文不能为空"],
    ["\u3000\u3000", "提示词正文不能为空"],
    ["字".repeat(20001), "提示词正文不能超过 20000 个字符"],
  ])("refuses %j", (text, message) => {
    expect(check_prompt_text(text)).toEqual({ ok: false, message });
  });

  it("sends the trimmed text, up to 20000 characters", () => {
    expect(check_prompt_text("\n  你好\n世界 \u3000")).toEqual({ ok: true, content: "你好\n世界" });
    const longest = "字".repeat(20000);
    expect(check_prompt_text(` ${longest} `)).toEqual({ ok: true, content: longest });
  });

  it.each([
    [{ editable: false }, true, "只读：正文由源码常量或模板提供，可查看装配口径与来源，不支持在线编辑。"],
    [{ editable: false }, false, "只读：正文由源码常量或模板提供，可查看装配口径与来源，不支持在线编辑。"],
    [{ editable: true }, false, "只读：没有 prompt:write 权限，可查看正文与历史版本。"],
    [null, false, "只读：没有 prompt:write 权限，可查看正文与历史版本。"],
  ])("describes %j with write %s", (detail, can_write, text) => {
    expect(dialog_description(detail, can_write)).toBe(text);
  });

  it("with write, an editable prompt says a save takes effect next turn", () => {
    expect(dialog_description({ editable: true }, true)).toMatch(/^保存后在下一轮会话生效/);
  });

  it.each([
    [{ overridden: false, revision: null, updated_by: null, updated_at: null }, "未覆盖，按仓库基线生效"],
    [
      { overridden: true, revision: 6, updated_by: "演示管理员", updated_at: "2026-12-15T04:00:00.000Z" },
      "库内第 6 版（演示管理员 · 2026/12/15 12:00）",
    ],
    [{ overridden: true, revision: 1, updated_by: null, updated_at: null }, "库内第 1 版（未知 · —）"],
  ])("revision line of %j", (detail, line) => {
    expect(revision_line(detail)).toBe(line);
  });
});
