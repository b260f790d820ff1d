import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { ApiError, api_request, api_send, set_session_gate } from "@/core/api";
import { notice_store } from "@/core/notify";
import { ApprovalCard } from "./approval_card";
import { make_approval, ok, refused } from "./test_approvals";

// The first render loads the Radix parts; on a busy machine that alone can pass vitest's 5 s.
vi.setConfig({ testTimeout: 30_000 });

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);
const REQUEST = { approval_id: "ap-1", scope: "document", tool_name: "", rememberable: false, reason: null };

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);
const card = () => screen.getByRole("region", { name: "待你审批" });

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  notice_store.set_state([]);
  set_session_gate({ get: () => "user:1", subscribe: () => () => {} });
});
afterEach(() => set_session_gate(null));

describe("ApprovalCard", () => {
  it("reads the form silently, shows its fields, the JSON boxes and the link to the approvals page", async () => {
    request.mockResolvedValueOnce(make_approval({ rollback: { restore: "daily_limit=3" } }));
    render(<ApprovalCard approval={REQUEST} />);
    expect(within(card()).getByText("读取中")).toBeInTheDocument();
    expect(within(card()).getByText("正在读取审批单…")).toBeInTheDocument();
    await settle();
    expect(request).toHaveBeenCalledWith("/approvals/ap-1", { silent: true });
    expect(within(card()).getByText("待审批")).toBeInTheDocument();
    expect(within(card()).getByText("更新策略 · 知乎发布频率策略")).toBeInTheDocument();
    expect(within(card()).getByText("更新策略（policy:update）")).toBeInTheDocument();
    expect(within(card()).getByLabelText("变更前").textContent).toBe('{\n  "daily_limit": 3\n}');
    expect(within(card()).getByLabelText("回滚方案").textContent).toBe('{\n  "restore": "daily_limit=3"\n}');
    expect(within(card()).getByRole("link", { name: "去审批工作台处理（查看完整单据 / 转交他人）" })).toHaveAttribute(
      "href",
      "#/approvals",
    );
  });

  it.each([
    ["an unknown action, no title, no requester, blank reason", { action: "budget:adjust", target_title: null, requested_by_name: "", reason: "" }, "budget:adjust · policy-7", ["budget:adjust（budget:adjust）", "—", "—"]],
    ["a null reason", { reason: null }, "更新策略 · 知乎发布频率策略", ["更新策略（policy:update）", "运营小林", "—"]],
  ])("with %s", async (_name, over, title, rows) => {
    request.mockResolvedValueOnce(make_approval(over));
    render(<ApprovalCard approval={REQUEST} />);
    await settle();
    expect(within(card()).getByText(title)).toBeInTheDocument();
    expect([...card().querySelectorAll("dd")].map((dd) => dd.textContent)).toEqual(rows);
  });

  it("a failed read shows its text and 审批单详情不可用; 重试 reads again", async () => {
    request.mockRejectedValueOnce(new ApiError(404, "审批单不存在"));
    render(<ApprovalCard approval={REQUEST} />);
    await settle();
    expect(within(card()).getByRole("alert")).toHaveTextContent("审批单不存在");
    expect(within(card()).getByText("审批单详情不可用")).toBeInTheDocument();
    expect(notices()).toEqual([]);

    request.mockResolvedValueOnce(make_approval());
    fireEvent.click(within(card()).getByRole("button", { name: "重试" }));
    await settle();
    expect(request).toHaveBeenCalledTimes(2);
    expect(within(card()).queryByRole("alert")).toBeNull();
    expect(within(card()).getByRole("button", { name: "通过" })).toBeEnabled();
  });

  it("a read that fails without a text says 审批单加载失败", async () => {
    request.mockRejectedValueOnce(new Error(""));
    render(<ApprovalCard approval={REQUEST} />);
    await settle();
    expect(within(card()).getByRole("alert")).toHaveTextContent("审批单加载失败");
  });

  it("a refused decision leaves the card as it was; a taken one shows the returned form in place", async () => {
    request.mockResolvedValueOnce(make_approval());
    render(<ApprovalCard approval={REQUEST} />);
    await settle();

    let answer!: (value: unknown) => void;
    send.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)) as never);
    fireEvent.click(within(card()).getByRole("button", { name: "驳回" }));
    expect(within(card()).getByRole("button", { name: "处理中…" })).toBeDisabled();
    expect(within(card()).getByRole("button", { name: "驳回" })).toBeDisabled();
    await act(async () => answer(refused("该审批单已由演示管理员处理，无需重复审批")));
    expect(send).toHaveBeenLastCalledWith("/approvals/ap-1/decide", { method: "POST", body: { decision: "reject" } });
    expect(notices()).toEqual(["error:该审批单已由演示管理员处理，无需重复审批"]);
    expect(within(card()).getByText("待审批")).toBeInTheDocument();
    expect(within(card()).getByRole("button", { name: "通过" })).toBeEnabled();

    send.mockResolvedValueOnce(
      ok(make_approval({ status: "approved", decided_by_name: "演示管理员", decision_comment: "同意" })) as never,
    );
    fireEvent.click(within(card()).getByRole("button", { name: "通过" }));
    await settle();
    expect(notices().at(-1)).toBe("success:审批已通过");
    expect(within(card()).getByText("已通过")).toBeInTheDocument();
    expect(within(card()).getByText("已由 演示管理员 处理：同意")).toBeInTheDocument();
    expect(within(card()).queryByRole("button", { name: "通过" })).toBeNull();
    expect(request).toHaveBeenCalledTimes(1);
  });

  it("a form decided without a name or comment says so with —", async () => {
    request.mockResolvedValueOnce(make_approval({ status: "canceled" }));
    render(<ApprovalCard approval={REQUEST} />);
    await settle();
    expect(within(card()).getByText("已取消")).toBeInTheDocument();
    expect(within(card()).getByText("已由 — 处理")).toBeInTheDocument();
  });
});
