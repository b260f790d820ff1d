import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn(), api_request_raw: vi.fn() };
});

import { api_request, api_request_raw, api_send } from "@/core/api";
import { AccountDataDialog } from "./account_data_dialog";
import type { ExportJob } from "./privacy";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);
const raw = vi.mocked(api_request_raw);

const job = (over: Partial<ExportJob>): ExportJob => ({
  id: "abcdef12-0000", status: "running", created_at: "2026-12-01T00:00:00Z", size_bytes: 0, file_name: null, error: null, ...over,
});

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  request.mockReset();
  send.mockReset();
  raw.mockReset();
});
afterEach(() => vi.useRealTimers());

describe("AccountDataDialog", () => {
  it("follows a running export every 3 s until it completes, then offers the download", async () => {
    const answers = [[job({})], [job({})], [job({ status: "completed", size_bytes: 1536 })]];
    let export_reads = 0;
    request.mockImplementation(async (path: string) => {
      if (path === "/privacy/deletion") return null;
      return answers[Math.min(export_reads++, answers.length - 1)];
    });
    render(<AccountDataDialog open on_open_change={() => {}} />);
    await flush();
    expect(screen.getByRole("button", { name: "导出中…" })).toBeDisabled();
    expect(export_reads).toBe(1);

    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_900);
    });
    expect(export_reads).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(export_reads).toBe(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_100);
    });
    expect(export_reads).toBe(3);
    expect(screen.getByText("可下载")).toBeInTheDocument();
    expect(screen.getByText("1.5 KB")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "申请导出" })).toBeEnabled();

    // Finished: no more reads.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(export_reads).toBe(3);

    // The file is saved under the fallback name made from the id.
    const clicks: string[] = [];
    const original_click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    };
    URL.createObjectURL = vi.fn(() => "blob:x");
    URL.revokeObjectURL = vi.fn();
    raw.mockResolvedValue(new Response("{}"));
    fireEvent.click(screen.getByRole("button", { name: "下载" }));
    await flush();
    HTMLAnchorElement.prototype.click = original_click;
    expect(raw).toHaveBeenCalledWith("/privacy/export/abcdef12-0000/download");
    expect(clicks).toEqual(["data-export-abcdef12.json"]);
  });

  it("keeps the closure button disabled for a code of spaces and sends the trimmed values", async () => {
    request.mockImplementation(async (path: string) => (path === "/privacy/deletion" ? null : []));
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: { id: "d1", scheduled_at: "2026-12-22T00:00:00Z" } });
    render(<AccountDataDialog open on_open_change={() => {}} />);
    await flush();
    expect(screen.getByText("暂无导出记录")).toBeInTheDocument();
    const submit = screen.getByRole("button", { name: "提交注销申请" });
    fireEvent.change(screen.getByPlaceholderText("短信验证码"), { target: { value: "   " } });
    expect(submit).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("短信验证码"), { target: { value: " 123456 " } });
    fireEvent.change(screen.getByPlaceholderText("注销原因（可选）"), { target: { value: " 不再使用 " } });
    fireEvent.click(submit);
    await flush();
    expect(send).toHaveBeenCalledWith("/privacy/deletion", { method: "POST", body: { code: "123456", reason: "不再使用" } });
    expect(screen.getByRole("button", { name: "撤销注销申请" })).toBeInTheDocument();
  });

  // The export watch reads both halves of the state; an answer it started before a
  // change must not put back what the change replaced.
  const deletion = { id: "d1", scheduled_at: "2026-12-22T00:00:00Z" };
  it.each([
    {
      name: "a submitted closure request",
      before: null,
      act: () => {
        fireEvent.change(screen.getByPlaceholderText("短信验证码"), { target: { value: "123456" } });
        fireEvent.click(screen.getByRole("button", { name: "提交注销申请" }));
      },
      answer: { ok: true, code: 0, message: "", data: deletion },
      after: { deletion, shown: "撤销注销申请", gone: "提交注销申请" },
    },
    {
      name: "a cancelled closure request",
      before: deletion,
      act: () => fireEvent.click(screen.getByRole("button", { name: "撤销注销申请" })),
      answer: { ok: true, code: 0, message: "", data: null },
      after: { deletion: null, shown: "提交注销申请", gone: "撤销注销申请" },
    },
  ])("keeps $name when an older watch answer arrives after it", async (c) => {
    let deletion_state: unknown = c.before;
    const late: Array<() => void> = [];
    let hold = false;
    request.mockImplementation((path: string) => {
      const value = path === "/privacy/deletion" ? deletion_state : [job({})];
      if (!hold) return Promise.resolve(value);
      // The answer is the state at the time of the read, delivered later.
      return new Promise((resolve) => late.push(() => resolve(value)));
    });
    send.mockImplementation(async () => {
      deletion_state = c.after.deletion;
      return c.answer;
    });
    render(<AccountDataDialog open on_open_change={() => {}} />);
    await flush();

    hold = true;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_000);
    });
    expect(late).toHaveLength(2);
    hold = false;
    c.act();
    await flush();
    expect(screen.getByRole("button", { name: c.after.shown })).toBeInTheDocument();

    await act(async () => {
      late.forEach((deliver) => deliver());
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole("button", { name: c.after.shown })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: c.after.gone })).toBeNull();
    // The watch goes on with a fresh read of the state after the change.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_000);
    });
    expect(screen.getByRole("button", { name: c.after.shown })).toBeInTheDocument();
    expect(request.mock.calls.length).toBeGreaterThan(4);
  });

  it("shows the load failure above the sections with nothing listed", async () => {
    request.mockRejectedValue(new Error("服务异常，请稍后重试"));
    render(<AccountDataDialog open on_open_change={() => {}} />);
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent("服务异常，请稍后重试");
    expect(screen.getByText("暂无导出记录")).toBeInTheDocument();
  });
});
