import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { SubagentRole, SubagentRolePatch } from "@/agent/colleagues/types";
import { notice_store } from "@/core/notify";
import { RoleCard } from "./role_card";

const ROLE: SubagentRole = {
  role_code: "copywriter",
  label: "文案策划",
  display_name: "小文",
  enabled: true,
  tool_name: "mcp__tallow__delegate_copywriter",
  provider: "tallow",
  version: 3,
  updated_at: null,
  updated_by: null,
  tools: [{ code: "mcp__tallow__list_topics", display_name: "读取选题" }],
  skills: [],
};

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);

beforeEach(() => notice_store.set_state([]));
afterEach(() => vi.restoreAllMocks());

describe("RoleCard", () => {
  it("holds its controls while a change runs; a refusal keeps the typed name and announces no success", async () => {
    let refuse!: (error: Error) => void;
    const update = vi.fn(
      (_code: string, _patch: SubagentRolePatch) => new Promise<SubagentRole>((_resolve, reject) => (refuse = reject)),
    );
    render(<RoleCard role={ROLE} can_write saving={false} update={update} onOpenPrompt={() => {}} />);
    expect(screen.getByText("最近更新：—")).toBeInTheDocument();
    expect(screen.getByText("派活工具 mcp__tallow__delegate_copywriter · tallow · v3")).toBeInTheDocument();
    const name = screen.getByRole("textbox", { name: "文案策划显示名" });
    fireEvent.change(name, { target: { value: " 阿文 " } });
    fireEvent.keyDown(name, { key: "Enter" });
    expect(update).toHaveBeenCalledWith("copywriter", { display_name: "阿文" });
    expect(screen.getByRole("button", { name: "保存中…" })).toBeDisabled();
    expect(screen.getByRole("switch", { name: "小文启停" })).toBeDisabled();
    expect(name).toBeDisabled();

    await act(async () => refuse(new Error("显示名不能超过 16 个字符")));
    expect(notices()).toEqual([]);
    expect(name).toHaveValue(" 阿文 ");
    expect(screen.getByRole("button", { name: "保存显示名" })).toBeEnabled();
    expect(screen.getByRole("switch", { name: "小文启停" })).toHaveAttribute("aria-checked", "true");
  });

  it("switches and names the outcome; the saved name replaces the field", async () => {
    const update = vi.fn(async (_code: string, patch: SubagentRolePatch) => ({ ...ROLE, ...patch }));
    const { rerender } = render(<RoleCard role={ROLE} can_write saving={false} update={update} />);
    expect(screen.queryByRole("button", { name: "提示词" })).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("switch", { name: "小文启停" })));
    expect(update).toHaveBeenCalledWith("copywriter", { enabled: false });
    expect(notices()).toEqual(["success:已停用，后续不再派活"]);

    rerender(<RoleCard role={{ ...ROLE, display_name: "阿文", updated_by: "演示管理员", updated_at: "2026-12-15T04:00:00.000Z" }} can_write saving={false} update={update} />);
    expect(screen.getByRole("textbox", { name: "文案策划显示名" })).toHaveValue("阿文");
    expect(screen.getByText("最近更新：2026/12/15 12:00 · 演示管理员")).toBeInTheDocument();
    // Another change of this role on its way (from the list) holds the card too.
    rerender(<RoleCard role={ROLE} can_write saving update={update} />);
    expect(screen.getByRole("switch", { name: "小文启停" })).toBeDisabled();
  });
});
