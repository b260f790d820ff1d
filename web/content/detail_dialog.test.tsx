import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ContentDetailDialog } from "./detail_dialog";
import type { ContentItem, ContentPageActions } from "./types";

const item = (status: string): ContentItem => ({
  id: "ct_1",
  title: "春季敏感肌护理指南",
  body: "正文",
  brief: "",
  platform_code: "zhihu",
  content_type: "copy",
  industry_pack_code: null,
  target_language: "zh-CN",
  version: 2,
  status,
  gate_report: null,
  cover: null,
  factual_review_enabled: true,
  ai_generated: true,
  media_refs: [],
  created_at: "2026-12-01T02:00:00Z",
  approved_at: null,
});

function show(status: string, busy = false) {
  const actions: ContentPageActions = { busy, set_busy: vi.fn(), reload: vi.fn(async () => {}) };
  render(<ContentDetailDialog item_id="ct_1" items={[item(status)]} options={null} actions={actions} onClose={() => {}} />);
  const state = (name: string) => {
    const button = screen.queryByRole("button", { name });
    return button === null ? "absent" : (button as HTMLButtonElement).disabled ? "off" : "on";
  };
  return { 产物: state("产物"), 通过: state("通过"), 驳回: state("驳回"), 标识: state("标识"), 发布: state("发布") };
}

describe("the detail dialog's action bar", () => {
  it.each([
    ["draft", { 产物: "on", 通过: "on", 驳回: "absent", 标识: "on", 发布: "off" }],
    ["pending_review", { 产物: "on", 通过: "on", 驳回: "absent", 标识: "on", 发布: "off" }],
    ["rejected", { 产物: "on", 通过: "on", 驳回: "absent", 标识: "on", 发布: "off" }],
    ["approved", { 产物: "on", 通过: "absent", 驳回: "on", 标识: "on", 发布: "on" }],
    ["published", { 产物: "on", 通过: "off", 驳回: "absent", 标识: "off", 发布: "off" }],
  ])("%s", (status, expected) => {
    expect(show(status)).toEqual(expected);
  });

  it.each(["pending_review", "approved"])("a request in flight disables every button of %s but 产物", (status) => {
    const { 产物, ...others } = show(status, true);
    expect(产物).toBe("on");
    expect(Object.values(others).every((state) => state !== "on")).toBe(true);
    expect(screen.getByRole("switch", { name: "事实性人工复核" })).toBeDisabled();
  });

  it("names the item or says it is gone", () => {
    render(
      <ContentDetailDialog
        item_id="ct_gone"
        items={[item("draft")]}
        options={null}
        actions={{ busy: false, set_busy: vi.fn(), reload: vi.fn(async () => {}) }}
        onClose={() => {}}
      />,
    );
    expect(screen.getByRole("dialog", { name: "内容详情" })).toBeInTheDocument();
    expect(screen.getByText("在会话内生成并过门禁后，审核与发布")).toBeInTheDocument();
  });
});
