import { describe, expect, it } from "vitest";
import { channel_label } from "./channel_labels";

describe("channel_label", () => {
  it.each([
    ["landing_page", "落地页"],
    ["x_twitter", "X"],
    ["offline", "线下"],
    // Identifier channels outside the shared list stay raw, as do names of object members.
    ["private", "private"],
    ["toString", "toString"],
    ["", ""],
  ])("%s → %s", (code, label) => {
    expect(channel_label(code)).toBe(label);
  });
});
