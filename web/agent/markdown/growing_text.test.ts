import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { GrowingText, StringView } from "./growing_text";

const deltas = fc.array(fc.string({ unit: fc.constantFrom("a", "\n", " ", "表", "😀", "`") }), { maxLength: 20 });

describe("GrowingText", () => {
  it("reads the same text from any offset as the joined deltas, and knows whether any of it is visible", () => {
    fc.assert(
      fc.property(deltas, fc.nat(), (parts, pick) => {
        const grown = parts.reduce((text, delta) => text.append(delta), GrowingText.EMPTY);
        const whole = parts.join("");
        const offset = whole.length === 0 ? 0 : pick % (whole.length + 1);
        expect(grown.length).toBe(whole.length);
        expect(grown.from(offset)).toBe(whole.slice(offset));
        expect(String(grown)).toBe(whole);
        expect(grown.has_visible).toBe(/\S/.test(whole));
      }),
    );
  });

  it("stays what it was when appended to twice, and only a value of the same line of growth carries on from another", () => {
    const base = GrowingText.of("前文\n").append("中间");
    const first = base.append("甲");
    const second = base.append("乙");
    expect([String(base), String(first), String(second)]).toEqual(["前文\n中间", "前文\n中间甲", "前文\n中间乙"]);
    expect(first.append("丙").from(3)).toBe("中间甲丙");
    expect(first.from(4)).toBe("间甲");
    expect(second.from(3)).toBe("中间乙");
    expect(first.continues(base)).toBe(true);
    expect(base.continues(first)).toBe(false);
    expect(second.continues(first)).toBe(false);
    expect(first.continues(null)).toBe(false);
    expect(first.continues(new StringView("前文\n中间"))).toBe(false);
  });
});
