import { describe, expect, it } from "vitest";
import { format_artifact_size, format_artifact_time } from "./artifact_format";

describe("artifact size", () => {
  it.each([
    [0, "—"],
    [-5, "—"],
    [Number.NaN, "—"],
    [100, "0.1 KB"],
    [1536, "1.5 KB"],
    // Just under a megabyte still counts in kilobytes, even where it rounds to 1024.0.
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [5 * 1048576 + 200 * 1024, "5.2 MB"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(format_artifact_size(bytes)).toBe(text);
  });
});

describe("artifact time", () => {
  it.each([
    // Shanghai is UTC+8: late UTC evening is the next morning there.
    ["2026-03-13T17:05:00Z", "03/14 01:05"],
    ["2026-03-14T01:05:09.123Z", "03/14 09:05"],
    ["2026-12-31T16:00:00Z", "01/01 00:00"],
    ["2026-07-04T12:30:00+08:00", "07/04 12:30"],
    ["", "—"],
    ["不是时间", "—"],
  ])("%j reads %s", (created_at, text) => {
    expect(format_artifact_time(created_at)).toBe(text);
  });
});
