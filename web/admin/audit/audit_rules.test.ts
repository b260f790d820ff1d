import { describe, expect, it } from "vitest";
import { action_filter, json_block_text, result_text } from "./audit_rules";

describe("result_text", () => {
  it.each([
    [{ error_code: "permission_denied", outcome: "queued" }, "permission_denied"],
    [{ error_code: null, outcome: "queued" }, "queued"],
    [{ error_code: "", outcome: "queued" }, "queued"],
    [{ error_code: "approval_required", outcome: null }, "approval_required"],
    [{ error_code: null, outcome: null }, "—"],
    [{ error_code: "", outcome: "" }, "—"],
  ])("%j reads %s", (entry, text) => {
    expect(result_text(entry)).toBe(text);
  });
});

describe("json_block_text", () => {
  it.each([
    [null, "—"],
    [undefined, "—"],
    [{ status: "approved", tags: ["a"] }, '{\n  "status": "approved",\n  "tags": [\n    "a"\n  ]\n}'],
    [[], "[]"],
    [0, "0"],
    [false, "false"],
    ["<script>", '"<script>"'],
  ])("%j", (value, text) => {
    expect(json_block_text(value)).toBe(text);
  });
});

describe("action_filter", () => {
  it.each([
    ["  content:publish ", "content:publish"],
    ["", null],
    [" \t ", null],
  ])("%j gives %j", (typed, filter) => {
    expect(action_filter(typed)).toBe(filter);
  });
});
