import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/agent/media/upload", () => ({ upload_media_file: vi.fn() }));
vi.mock("@/agent/media/media_api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/agent/media/media_api")>()),
  // Thumbnails never arrive: the chips show their icon.
  fetch_asset_thumbnail: vi.fn(() => new Promise(() => {})),
}));

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { upload_media_file } from "@/agent/media/upload";
import { notice_store } from "@/core/notify";
import { ChatComposer, type ChatComposerProps, type ComposerDraft } from "./composer";
import { LandingView, SCENARIO_TEMPLATES } from "./landing_view";

const upload = vi.mocked(upload_media_file);
const errors = () => notice_store.get_state().filter((n) => n.variant === "error").map((n) => n.message);

function setup(props: Partial<ChatComposerProps> = {}) {
  const onSend = vi.fn<ChatComposerProps["onSend"]>(() => true);
  const onAbort = vi.fn();
  const view = render(
    <ChatComposer onSend={onSend} onAbort={onAbort} is_streaming={false} platform_options={[]} platform="" onPlatformChange={() => {}} {...props} />,
  );
  const field = screen.getByRole("textbox", { name: "输入消息" }) as HTMLTextAreaElement;
  return { onSend, onAbort, field, view };
}

function choose(file: File) {
  const input = document.querySelector("[data-reference-chooser]") as HTMLInputElement;
  fireEvent.change(input, { target: { files: [file] } });
}

beforeEach(() => {
  upload.mockReset();
  notice_store.set_state([]);
});

describe("ChatComposer", () => {
  it("Enter sends the trimmed text and clears; Shift+Enter does not send; Enter while streaming does nothing", () => {
    const { onSend, field, view } = setup();
    fireEvent.change(field, { target: { value: "  分析渠道  " } });
    fireEvent.keyDown(field, { key: "Enter", shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("分析渠道", []);
    expect(field.value).toBe("");

    view.rerender(
      <ChatComposer onSend={onSend} onAbort={() => {}} is_streaming platform_options={[]} platform="" onPlatformChange={() => {}} />,
    );
    fireEvent.change(field, { target: { value: "再来" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onSend).toHaveBeenCalledTimes(1);
    expect(field.value).toBe("再来");
    expect(screen.queryByRole("button", { name: "发送" })).toBeNull();
  });

  it("keeps the text when the handler refuses it", () => {
    const { onSend, field } = setup();
    onSend.mockReturnValue(false);
    fireEvent.change(field, { target: { value: "问题" } });
    fireEvent.click(screen.getByRole("button", { name: "发送" }));
    expect(field.value).toBe("问题");
  });

  it("refuses a text with a template slot and selects the first slot", () => {
    const { onSend, field } = setup();
    const text = SCENARIO_TEMPLATES[0].prompt;
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onSend).not.toHaveBeenCalled();
    expect(errors()).toEqual(["请先替换「【请填写自己的商品】」中的内容，再发送"]);
    expect(text.slice(field.selectionStart, field.selectionEnd)).toBe("【请填写自己的商品】");
    expect(document.activeElement).toBe(field);
  });

  it("the abort button replaces send while streaming", () => {
    const { onAbort } = setup({ is_streaming: true });
    fireEvent.click(screen.getByRole("button", { name: "中断生成" }));
    expect(onAbort).toHaveBeenCalled();
  });

  it("hides the platform lock without options", () => {
    setup();
    expect(screen.queryByRole("combobox", { name: "平台锁定" })).toBeNull();
  });

  it("refuses files in order: an eleventh image, a PDF, a second upload while one runs", async () => {
    const { onSend, field } = setup();
    let n = 0;
    upload.mockImplementation(async () => ({ ok: true, code: 0, message: "", data: { id: `a${++n}`, kind: "image" } as never }));
    for (let i = 0; i < 10; i++) {
      choose(new File(["x"], `p${i}.png`));
      await screen.findByRole("button", { name: `移除参考图 p${i}.png` });
    }
    expect(upload).toHaveBeenLastCalledWith(expect.any(File), "conversation", expect.any(Function));
    choose(new File(["x"], "eleven.png"));
    choose(new File(["x"], "doc.pdf"));
    expect(errors()).toEqual(["参考图最多 10 张", "参考图最多 10 张"]);

    fireEvent.change(field, { target: { value: "看图" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("看图", ["a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"]);
    expect(screen.queryByRole("button", { name: /移除参考图/ })).toBeNull();

    notice_store.set_state([]);
    choose(new File(["x"], "doc.pdf"));
    let finish!: (value: Awaited<ReturnType<typeof upload_media_file>>) => void;
    upload.mockImplementation((_file, _scope, progress) => {
      progress?.({ uploaded_bytes: 1, total_bytes: 2, percent: 50 });
      return new Promise((resolve) => (finish = resolve));
    });
    choose(new File(["x"], "slow.webp"));
    expect(await screen.findByText("50%")).toBeInTheDocument();
    choose(new File(["x"], "second.jpg"));
    expect(errors()).toEqual(["参考图仅支持图片（jpg / png / webp / avif / heic）", "图片上传中，请稍候"]);
    await act(async () => finish({ ok: false, code: 503, message: "上传失败，请检查网络后重试" }));
    expect(errors()).toContain("上传失败，请检查网络后重试");
    expect(screen.queryByText("50%")).toBeNull();
  }, 30_000);

  it("applies a draft each time its seq changes, selecting the slot or putting the caret at the end", () => {
    function Harness() {
      const [draft, set_draft] = useState<ComposerDraft | null>(null);
      return (
        <>
          <button onClick={() => set_draft((d) => ({ text: "写【主题】的方案", seq: (d?.seq ?? 0) + 1 }))}>slot</button>
          <button onClick={() => set_draft((d) => ({ text: "没有空位", seq: (d?.seq ?? 0) + 1 }))}>plain</button>
          <ChatComposer onSend={() => true} onAbort={() => {}} is_streaming={false} draft={draft} platform_options={[]} platform="" onPlatformChange={() => {}} />
        </>
      );
    }
    render(<Harness />);
    const field = screen.getByRole("textbox", { name: "输入消息" }) as HTMLTextAreaElement;
    fireEvent.click(screen.getByText("slot"));
    expect([field.value, field.selectionStart, field.selectionEnd]).toEqual(["写【主题】的方案", 1, 5]);
    fireEvent.change(field, { target: { value: "改过了" } });
    fireEvent.click(screen.getByText("slot"));
    expect(field.value).toBe("写【主题】的方案");
    fireEvent.click(screen.getByText("plain"));
    expect([field.selectionStart, field.selectionEnd]).toEqual([4, 4]);
  });
});

describe("LandingView", () => {
  it("a template chip clicked twice restores its text after edits; chips are disabled while creating", () => {
    const props = { allow_overview: false, onSend: () => true, platform_options: [], platform: "", onPlatformChange: () => {} };
    const view = render(<LandingView {...props} is_creating={false} />);
    const field = screen.getByRole("textbox", { name: "输入消息" }) as HTMLTextAreaElement;
    const chip = screen.getByRole("button", { name: "品牌信任" });
    fireEvent.click(chip);
    expect(field.value).toBe(SCENARIO_TEMPLATES[2].prompt);
    fireEvent.change(field, { target: { value: "别的" } });
    fireEvent.click(chip);
    expect(field.value).toBe(SCENARIO_TEMPLATES[2].prompt);
    expect(screen.getByRole("img", { name: "内容运营 AI" })).toBeInTheDocument();
    view.rerender(<LandingView {...props} is_creating />);
    expect(chip).toBeDisabled();
    expect(field).toBeDisabled();
  });
});

describe("ChatComposer platform lock", () => {
  it("maps no restriction to the empty platform", async () => {
    const change = vi.fn();
    setup({ platform_options: [{ code: "zhihu", name: "知乎" }], platform: "zhihu", onPlatformChange: change });
    const trigger = screen.getByRole("combobox", { name: "平台锁定" });
    expect(trigger).toHaveTextContent("知乎");
    fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
    fireEvent.click(await screen.findByRole("option", { name: "不限平台" }));
    await waitFor(() => expect(change).toHaveBeenCalledWith(""));
  });
});
