import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send } from "@/core/api";
import {
  batch_decide_approvals,
  batch_summary,
  decide_approval_form,
  fetch_approval,
  transfer_approval_form,
} from "./approval_api";

const send = vi.mocked(api_send);

beforeEach(() => {
  send.mockReset();
  send.mockResolvedValue({ ok: true, code: 0, message: "" });
});

describe("approval changes", () => {
  it.each([
    [undefined, {}],
    ["", {}],
    ["   \n ", {}],
    ["  同意，按计划执行 ", { comment: "同意，按计划执行" }],
  ])("a comment of %j goes out as %j", async (comment, extra) => {
    await decide_approval_form("ap-1", "approve", comment);
    await transfer_approval_form("ap-1", " 13800000002 ", comment);
    await batch_decide_approvals(["a", "b"], "reject", comment);
    expect(send.mock.calls).toEqual([
      ["/approvals/ap-1/decide", { method: "POST", body: { decision: "approve", ...extra } }],
      ["/approvals/ap-1/transfer", { method: "POST", body: { assignee_phone: "13800000002", ...extra } }],
      ["/approvals/batch-decide", { method: "POST", body: { approval_ids: ["a", "b"], decision: "reject", ...extra } }],
    ]);
  });

  it("puts an id into the path as one segment and reads a form silently", async () => {
    vi.mocked(api_request).mockResolvedValue({});
    await decide_approval_form("a/b?c", "reject");
    await fetch_approval("a/b?c");
    expect(send.mock.calls[0]![0]).toBe("/approvals/a%2Fb%3Fc/decide");
    expect(api_request).toHaveBeenCalledWith("/approvals/a%2Fb%3Fc", { silent: true });
  });
});

describe("batch_summary", () => {
  it.each([
    [{ succeeded: ["a", "b", "c"], failed: [] }, { ok: true, message: "已处理 3 张审批单" }],
    [
      { succeeded: ["a", "b"], failed: [{ approval_id: "c", message: "该审批单已由演示管理员处理，无需重复审批" }] },
      { ok: false, message: "成功 2 张，失败 1 张：该审批单已由演示管理员处理，无需重复审批" },
    ],
    [
      { succeeded: [], failed: [{ approval_id: "a", message: "" }, { approval_id: "b", message: "只有当前受理人可以处理该审批单" }] },
      { ok: false, message: "成功 0 张，失败 2 张：部分单据处理失败" },
    ],
  ])("%j → %j", (result, expected) => {
    expect(batch_summary(result)).toEqual(expected);
  });
});
