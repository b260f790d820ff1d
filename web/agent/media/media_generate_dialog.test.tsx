import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send } from "@/core/api";
import { notice_store } from "@/core/notify";
import { make_task } from "@/planning/tasks/test_tasks";
import { MediaGenerateDialog } from "./media_generate_dialog";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

async function wait_ms(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  request.mockReset();
  send.mockReset();
  notice_store.set_state([]);
});
afterEach(() => vi.useRealTimers());

describe("MediaGenerateDialog", () => {
  it("follows the task through generating and saving, then reports, reloads and closes once", async () => {
    const reads = [
      make_task({ status: "running", stage: "生成视频", progress: 40 }),
      make_task({ status: "succeeded", progress: 100, result: { asset_ids: ["v1"], asset_id: "v1" } }),
    ];
    request.mockImplementation(async () => reads.shift() ?? make_task({ status: "succeeded", result: { asset_id: "v1" } }));
    let save!: (r: { ok: boolean; code: number; message: string }) => void;
    send.mockImplementation(async (path) => {
      if (path === "/media-assets/generate") return { ok: true, code: 0, message: "", data: { task_id: "t-9" } };
      return new Promise((resolve) => (save = resolve));
    });
    const saved = vi.fn();
    const open_change = vi.fn();
    render(<MediaGenerateDialog open default_kind="video" onOpenChange={open_change} onSaved={saved} />);
    expect(screen.getByRole("button", { name: "生成视频" }).getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: "开始生成" }));
    expect(screen.getByRole("alert").textContent).toBe("请填写提示词");
    expect(send).not.toHaveBeenCalled();

    fireEvent.change(screen.getByRole("textbox", { name: "提示词" }), { target: { value: "镜头推近" } });
    fireEvent.click(screen.getByRole("button", { name: "开始生成" }));
    await wait_ms(0);
    expect(send.mock.calls[0]).toEqual([
      "/media-assets/generate",
      { method: "POST", body: { kind: "video", prompt: "镜头推近", resolution: "720p", ratio: "16:9", duration: 5 } },
    ]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("生成中：生成视频（40%）")).toBeTruthy();
    expect((screen.getByRole("button", { name: "生成中…" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "生成图片" }) as HTMLButtonElement).disabled).toBe(true);

    await wait_ms(2000);
    expect(screen.getByText("生成完成，正在保存…")).toBeTruthy();
    expect((screen.getByRole("button", { name: "保存中…" }) as HTMLButtonElement).disabled).toBe(true);
    expect(send).toHaveBeenLastCalledWith("/media-assets/v1/save", { method: "POST" });
    expect(saved).not.toHaveBeenCalled();

    await act(async () => save({ ok: true, code: 0, message: "" }));
    expect(saved).toHaveBeenCalledTimes(1);
    expect(open_change).toHaveBeenCalledWith(false);
    expect(notice_store.get_state().map((n) => n.message)).toEqual(["视频已生成并保存"]);
    await wait_ms(10_000);
    expect(saved).toHaveBeenCalledTimes(1);
  });

  it("a refused save keeps the dialog open with the message, and the user may submit again", async () => {
    request.mockResolvedValue(make_task({ status: "succeeded", result: { asset_ids: ["a1", "a2"] } }));
    send.mockImplementation(async (path) => {
      if (path === "/media-assets/generate") return { ok: true, code: 0, message: "", data: { task_id: "t-1" } };
      return path.includes("a2") ? { ok: false, code: 404, message: "素材不存在" } : { ok: true, code: 0, message: "" };
    });
    const open_change = vi.fn();
    render(<MediaGenerateDialog open default_kind="image" onOpenChange={open_change} onSaved={vi.fn()} />);
    fireEvent.change(screen.getByRole("textbox", { name: "提示词" }), { target: { value: "海报" } });
    fireEvent.click(screen.getByRole("button", { name: "开始生成" }));
    await wait_ms(0);
    expect(screen.getByRole("alert").textContent).toBe("素材不存在");
    expect(open_change).not.toHaveBeenCalled();
    expect((screen.getByRole("button", { name: "开始生成" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
