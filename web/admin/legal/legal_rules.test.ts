import { describe, expect, it } from "vitest";
import { can_save, replace_document, type SaveState } from "./legal_rules";

const stored = { title: "用户协议", content: "# 用户协议\n正文" };
const base: SaveState = { can_write: true, saving: false, stored, draft: {} };

describe("can_save", () => {
  it.each<[string, Partial<SaveState>, boolean]>([
    ["nothing edited", {}, false],
    ["title changed", { draft: { title: "用户服务协议" } }, true],
    ["body changed", { draft: { content: "# 新正文" } }, true],
    ["title restored exactly", { draft: { title: "用户协议" } }, false],
    ["body restored exactly", { draft: { title: "用户协议", content: stored.content } }, false],
    ["only spaces around the title differ", { draft: { title: " 用户协议 " } }, true],
    ["blank title", { draft: { title: "   " } }, false],
    ["body of spaces and line breaks", { draft: { content: "  \n\n \t" } }, false],
    ["without the write right", { can_write: false, draft: { title: "新标题" } }, false],
    ["while saving", { saving: true, draft: { title: "新标题" } }, false],
  ])("%s", (_, change, expected) => {
    expect(can_save({ ...base, ...change })).toBe(expected);
  });
});

describe("replace_document", () => {
  const user = { code: "user_agreement", title: "用户协议", content: "a", updated_at: "2026-12-01T00:00:00Z" };
  const privacy = { code: "privacy_policy", title: "隐私政策", content: "b", updated_at: "2026-12-01T00:00:00Z" };
  it("keeps the user agreement first whatever order the list came in", () => {
    const saved = { ...privacy, content: "c" };
    expect(replace_document([privacy, user], saved)).toEqual([user, saved]);
    expect(replace_document([user], saved)).toEqual([user, saved]);
  });
});
