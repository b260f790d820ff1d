import { describe, expect, it, vi } from "vitest";
import type { ApiResult } from "@/core/api";
import { approve_item } from "./review";
import type { GateReport } from "./types";

const gate = (manual_required: boolean): GateReport => ({ passed: false, manual_required, issues: [] });
const ok: ApiResult = { ok: true, code: 0, message: "" };
const needs_confirmation: ApiResult = { ok: false, code: 1701, message: "请先人工确认事实性表述" };
const refused: ApiResult = { ok: false, code: 409, message: "内容已发布，不能重复审核" };

describe("approving an item", () => {
  it.each([
    ["a gate that wants a human opens the confirmation unasked", gate(true), false, ok, { kind: "confirm" }, []],
    ["no gate report goes straight to the service", null, false, ok, { kind: "approved" }, [false]],
    ["1701 opens the confirmation without a notice", null, false, needs_confirmation, { kind: "confirm" }, [false]],
    ["a confirmed approve carries the confirmation", gate(true), true, ok, { kind: "approved" }, [true]],
    ["1701 after confirming is an ordinary failure", gate(true), true, needs_confirmation, { kind: "failed", message: "请先人工确认事实性表述" }, [true]],
    ["another refusal shows the service's words", gate(false), false, refused, { kind: "failed", message: "内容已发布，不能重复审核" }, [false]],
  ])("%s", async (_name, gate_report, confirmed, answer, outcome, sent) => {
    const send = vi.fn().mockResolvedValue(answer);
    await expect(approve_item({ id: "ct_1", gate_report }, confirmed, send)).resolves.toEqual(outcome);
    expect(send.mock.calls).toEqual(sent.map((manual_confirmed) => ["ct_1", { action: "approve", manual_confirmed }]));
  });
});
