import { describe, expect, it } from "vitest";
import { can_save_display_name, capability_list_text } from "./colleague_rules";

describe("saving a display name", () => {
  const ready = { can_write: true, busy: false };
  it.each([
    ["阿文", "小文", ready, true],
    ["  阿文  ", "小文", ready, true],
    ["一二三四五六七八九十一二三四五六", "小文", ready, true],
    ["一二三四五六七八九十一二三四五六七", "小文", ready, false],
    ["    ", "小文", ready, false],
    ["", "小文", ready, false],
    [" 小文 ", "小文", ready, false],
    ["阿文", "小文", { can_write: false, busy: false }, false],
    ["阿文", "小文", { can_write: true, busy: true }, false],
  ])("%j over %j (%j) → %s", (draft, current, state, allowed) => {
    expect(can_save_display_name(draft, current, state)).toBe(allowed);
  });
});

describe("allow-list text", () => {
  it("names each entry with its code, joined by middle dots", () => {
    expect(
      capability_list_text([
        { code: "mcp__tallow__list_topics", display_name: "读取选题" },
        { code: "mcp__tallow__draft_content", display_name: "撰写草稿" },
      ]),
    ).toBe("读取选题（mcp__tallow__list_topics） · 撰写草稿（mcp__tallow__draft_content）");
    expect(capability_list_text([])).toBe("");
  });
});
