import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send, set_session_gate } from "@/core/api";
import { notice_store } from "@/core/notify";
import ApprovalsPage from "./approvals_page";
import { make_approval, ok, refused } from "./test_approvals";
import type { ApprovalRecord } from "./types";

// The table and its dialogs draw many Radix parts; on a busy machine the first render alone
// can pass vitest's default 5 s.
vi.setConfig({ testTimeout: 30_000 });

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

const MIXED: ApprovalRecord[] = [
  make_approval({ id: "p1" }),
  make_approval({ id: "done", status: "approved", decided_by_name: "演示管理员", decision_comment: "同意" }),
  make_approval({ id: "p2", action: "budget:adjust", target_title: null, target_id: "budget-q4", requested_by_name: "", reason: null }),
  make_approval({ id: "p3", action: "credential:change" }),
];

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);
const row = (id: string) => document.querySelector<HTMLElement>(`tr[data-approval-id="${id}"]`)!;
const row_box = (id: string) => within(row(id)).getByRole("checkbox");
const header_box = () => screen.getByRole("checkbox", { name: "选择本页全部待审批单" });
const list_reads = () => request.mock.calls.filter(([path]) => path === "/approvals").length;

async function open_detail(id: string) {
  fireEvent.click(within(row(id)).getByRole("button", { name: "查看" }));
  return screen.findByRole("dialog", { name: "审批详情" });
}

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  notice_store.set_state([]);
  request.mockResolvedValue({ items: MIXED, total: 4 });
  set_session_gate({ get: () => "user:1", subscribe: () => () => {} });
});
afterEach(() => set_session_gate(null));

describe("approvals list", () => {
  it("asks for the pending tab and shows one row per form with labels, targets and — for what is missing", async () => {
    render(<ApprovalsPage />);
    await settle();
    expect(request).toHaveBeenCalledWith("/approvals", { query: { tab: "pending", page: 1, page_size: 20 } });
    expect(screen.getByText("共 4 条；只有单据级审批会出现在这里，会话级确认仅记审计")).toBeInTheDocument();
    const cells = (id: string) => within(row(id)).getAllByRole("cell").slice(1).map((c) => c.textContent);
    expect(cells("p2")).toEqual(["budget:adjust", "budget-q4", "—", "演示管理员", "—", "待审批", "2026/12/15 12:00", "查看"]);
    expect(cells("done")[5]).toBe("已通过");
    expect(row_box("done")).toBeDisabled();
    expect(row_box("p1")).toBeEnabled();
  });

  it("the header checkbox takes only the pending rows; the batch bar follows the selection; a tab switch clears it", async () => {
    render(<ApprovalsPage />);
    await settle();
    fireEvent.click(row_box("p1"));
    expect(screen.getByText("已选 1 张")).toBeInTheDocument();
    expect(header_box()).not.toBeChecked();

    fireEvent.click(header_box());
    expect(screen.getByText("已选 3 张")).toBeInTheDocument();
    expect(header_box()).toBeChecked();
    expect(row_box("done")).not.toBeChecked();

    fireEvent.click(row_box("p3"));
    expect(header_box()).not.toBeChecked();
    fireEvent.click(header_box());
    fireEvent.click(header_box());
    expect(screen.queryByText(/^已选/)).toBeNull();

    fireEvent.click(header_box());
    request.mockResolvedValueOnce({ items: [MIXED[1]], total: 1 });
    fireEvent.click(screen.getByRole("tab", { name: "我已审批" }));
    await settle();
    expect(request).toHaveBeenLastCalledWith("/approvals", { query: { tab: "decided", page: 1, page_size: 20 } });
    expect(screen.queryByText(/^已选/)).toBeNull();
    expect(header_box()).toBeDisabled();
    expect(header_box()).not.toBeChecked();
  });

  it("a tab switch returns to the first page", async () => {
    request.mockResolvedValue({ items: MIXED, total: 45 });
    render(<ApprovalsPage />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "第 3 页" }));
    await settle();
    expect(request).toHaveBeenLastCalledWith("/approvals", { query: { tab: "pending", page: 3, page_size: 20 } });
    fireEvent.click(screen.getByRole("tab", { name: "我已审批" }));
    await settle();
    expect(request).toHaveBeenLastCalledWith("/approvals", { query: { tab: "decided", page: 1, page_size: 20 } });
    const decided_pages = request.mock.calls.flatMap(([, o]) => (o?.query?.tab === "decided" ? [o.query.page] : []));
    expect(decided_pages).toEqual([1]);
  });

  it("an empty tab shows the empty state and no pager; a failed read its message", async () => {
    request.mockResolvedValueOnce({ items: [], total: 0 });
    const { unmount } = render(<ApprovalsPage />);
    await settle();
    expect(screen.getByText("暂无审批单")).toBeInTheDocument();
    expect(screen.getByText("配置变更与凭证变更会生成审批单；发布与私信触达在会话内确认，不进这里")).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "分页" })).toBeNull();
    unmount();

    request.mockRejectedValueOnce(new Error("没有访问权限"));
    render(<ApprovalsPage />);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("没有访问权限");
    expect(screen.queryByText("暂无审批单")).toBeNull();
  });
});

describe("batch decision", () => {
  it("a batch with one failure names it, then clears the selection and reloads", async () => {
    render(<ApprovalsPage />);
    await settle();
    fireEvent.click(header_box());
    fireEvent.click(screen.getByRole("button", { name: "批量驳回" }));
    const dialog = screen.getByRole("dialog", { name: "批量驳回" });
    expect(within(dialog).getByText("将对已选的 3 张待审批单据应用同一决定；逐条返回结果。")).toBeInTheDocument();
    fireEvent.change(within(dialog).getByPlaceholderText("审批意见（可选）"), { target: { value: "  预算未获批 " } });

    send.mockResolvedValueOnce(
      ok({ succeeded: ["p1", "p3"], failed: [{ approval_id: "p2", message: "该审批单已由演示管理员处理，无需重复审批" }] }) as never,
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "确认提交" }));
    await settle();
    expect(send).toHaveBeenCalledWith("/approvals/batch-decide", {
      method: "POST",
      body: { approval_ids: ["p1", "p2", "p3"], decision: "reject", comment: "预算未获批" },
    });
    expect(notices()).toEqual(["error:成功 2 张，失败 1 张：该审批单已由演示管理员处理，无需重复审批"]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByText(/^已选/)).toBeNull();
    expect(list_reads()).toBe(2);
  });

  it("a refused batch keeps the dialog, the comment and the selection", async () => {
    render(<ApprovalsPage />);
    await settle();
    fireEvent.click(row_box("p1"));
    fireEvent.click(screen.getByRole("button", { name: "批量通过" }));
    const dialog = screen.getByRole("dialog", { name: "批量通过" });
    fireEvent.change(within(dialog).getByPlaceholderText("审批意见（可选）"), { target: { value: "同意" } });
    send.mockResolvedValueOnce(refused("审批单数量须在 1 到 100 之间", 400) as never);
    fireEvent.click(within(dialog).getByRole("button", { name: "确认提交" }));
    await settle();
    expect(notices()).toEqual(["error:审批单数量须在 1 到 100 之间"]);
    expect(within(dialog).getByPlaceholderText("审批意见（可选）")).toHaveValue("同意");
    expect(screen.getByText("已选 1 张")).toBeInTheDocument();
    expect(list_reads()).toBe(1);

    send.mockResolvedValueOnce(ok({ succeeded: ["p1"], failed: [] }) as never);
    fireEvent.click(within(dialog).getByRole("button", { name: "确认提交" }));
    await settle();
    expect(notices().at(-1)).toBe("success:已处理 1 张审批单");
  });
});

describe("detail dialog", () => {
  it("shows the grid, the JSON boxes and, for a decided form, its result", async () => {
    render(<ApprovalsPage />);
    await settle();
    let dialog = await open_detail("p2");
    expect(within(dialog).getByText("budget:adjust · budget-q4")).toBeInTheDocument();
    const fields = [...dialog.querySelectorAll("dt")].map((dt) => `${dt.textContent}=${dt.nextElementSibling!.textContent}`);
    expect(fields).toEqual(["动作=budget:adjust", "状态=待审批", "发起人=—", "受理人=演示管理员", "建议审批角色=管理员", "风险 / 理由=—"]);
    expect(within(dialog).getByLabelText("回滚方案").textContent).toBe("{}");
    expect(within(dialog).getByLabelText("审批意见（可选）")).toHaveAttribute("placeholder", "说明通过或驳回的依据");
    fireEvent.click(within(dialog).getByRole("button", { name: "关闭" }));

    dialog = await open_detail("done");
    expect(within(dialog).queryByRole("button", { name: "通过" })).toBeNull();
    expect(within(dialog).queryByRole("button", { name: "转交" })).toBeNull();
    expect(within(dialog).getByText("审批结果").nextElementSibling).toHaveTextContent("演示管理员 · — · 同意");
  });

  it("a refused decision keeps the dialog and the form; a taken one shows the returned form, unselects it and reloads the list", async () => {
    render(<ApprovalsPage />);
    await settle();
    fireEvent.click(row_box("p1"));
    fireEvent.click(row_box("p3"));
    const dialog = await open_detail("p1");
    const comment = within(dialog).getByLabelText("审批意见（可选）");
    fireEvent.change(comment, { target: { value: "   " } });
    send.mockResolvedValueOnce(refused("该审批单已由运营小林处理，无需重复审批") as never);
    fireEvent.click(within(dialog).getByRole("button", { name: "通过" }));
    await settle();
    expect(send).toHaveBeenLastCalledWith("/approvals/p1/decide", { method: "POST", body: { decision: "approve" } });
    expect(notices()).toEqual(["error:该审批单已由运营小林处理，无需重复审批"]);
    expect(screen.getByRole("dialog", { name: "审批详情" })).toBe(dialog);
    expect(within(dialog).getByText("待审批")).toBeInTheDocument();
    expect(list_reads()).toBe(1);

    fireEvent.change(comment, { target: { value: "风险可控" } });
    send.mockResolvedValueOnce(
      ok(make_approval({ id: "p1", status: "rejected", decided_by_name: "演示管理员", decided_at: "2026-12-16T01:30:00Z", decision_comment: "风险可控" })) as never,
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "驳回" }));
    await settle();
    expect(send).toHaveBeenLastCalledWith("/approvals/p1/decide", { method: "POST", body: { decision: "reject", comment: "风险可控" } });
    expect(notices().at(-1)).toBe("success:审批已驳回");
    expect(within(dialog).getByText("已驳回")).toBeInTheDocument();
    expect(within(dialog).getByText("审批结果").nextElementSibling).toHaveTextContent("演示管理员 · 2026/12/16 09:30 · 风险可控");
    expect(list_reads()).toBe(2);
    expect(screen.getByText("已选 1 张")).toBeInTheDocument();
  });

  it("transfer: blank phone disables it, a refusal keeps the box, success closes it; each opening starts empty", async () => {
    render(<ApprovalsPage />);
    await settle();
    let dialog = await open_detail("p1");
    fireEvent.click(within(dialog).getByRole("button", { name: "转交" }));
    const box = within(dialog).getByRole("region", { name: "转交给其他受理人" });
    const phone = within(box).getByLabelText("新受理人手机号");
    const confirm = within(box).getByRole("button", { name: "确认转交" });
    expect(confirm).toBeDisabled();
    fireEvent.change(phone, { target: { value: "   " } });
    expect(confirm).toBeDisabled();

    fireEvent.change(phone, { target: { value: " 13900000000 " } });
    fireEvent.change(within(box).getByLabelText("转交说明（可选）"), { target: { value: " 请财务复核 " } });
    send.mockResolvedValueOnce(refused("未找到手机号为 13900000000 的用户", 404) as never);
    fireEvent.click(confirm);
    await settle();
    expect(send).toHaveBeenLastCalledWith("/approvals/p1/transfer", {
      method: "POST",
      body: { assignee_phone: "13900000000", comment: "请财务复核" },
    });
    expect(notices()).toEqual(["error:未找到手机号为 13900000000 的用户"]);
    expect(within(dialog).getByLabelText("新受理人手机号")).toHaveValue(" 13900000000 ");

    send.mockResolvedValueOnce(ok(make_approval({ id: "p1", assignee_name: "运营小林" })) as never);
    fireEvent.change(phone, { target: { value: "13800000002" } });
    fireEvent.click(confirm);
    await settle();
    expect(notices().at(-1)).toBe("success:审批单已转交");
    expect(within(dialog).queryByRole("region", { name: "转交给其他受理人" })).toBeNull();
    expect([...dialog.querySelectorAll("dt")].find((dt) => dt.textContent === "受理人")!.nextElementSibling).toHaveTextContent("运营小林");
    expect(list_reads()).toBe(2);

    fireEvent.click(within(dialog).getByRole("button", { name: "转交" }));
    fireEvent.change(within(dialog).getByLabelText("新受理人手机号"), { target: { value: "1" } });
    fireEvent.change(within(dialog).getByLabelText("审批意见（可选）"), { target: { value: "草稿" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "关闭" }));
    dialog = await open_detail("p1");
    expect(within(dialog).queryByRole("region", { name: "转交给其他受理人" })).toBeNull();
    expect(within(dialog).getByLabelText("审批意见（可选）")).toHaveValue("");
  });

  it("one busy flag: while a decision runs the dialog cannot close and its buttons wait", async () => {
    render(<ApprovalsPage />);
    await settle();
    const dialog = await open_detail("p1");
    let answer!: (value: unknown) => void;
    send.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)) as never);
    fireEvent.click(within(dialog).getByRole("button", { name: "通过" }));
    expect(within(dialog).getByRole("button", { name: "处理中…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "驳回" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "转交" })).toBeDisabled();
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "审批详情" })).toBeInTheDocument();
    await act(async () => answer(ok(make_approval({ id: "p1", status: "approved" }))));
    expect(within(dialog).getByText("已通过")).toBeInTheDocument();
  });
});
