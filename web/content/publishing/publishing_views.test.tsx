import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/react";
import type { PlatformAccount } from "../accounts";
import type { ContentItem, PublishRecord } from "../types";

const accounts: PlatformAccount[] = [];
vi.mock("../accounts", () => ({
  use_platform_accounts: () => ({ accounts, platform_options: [], is_loading: false, error_message: null, reload: async () => {} }),
}));

import { PublishPanel } from "./publish_panel";
import { PublishRecordsTab } from "./publish_records_tab";

function account(over: Partial<PlatformAccount>): PlatformAccount {
  return {
    id: "acc",
    platform_code: "gzh",
    platform_name: "微信公众号",
    account_name: "账号",
    status: "active",
    health: "healthy",
    health_reason: null,
    last_checked_at: null,
    avatar_url: null,
    external_id: null,
    ...over,
  };
}

const item = { id: "ct_1", title: "冬季护肤指南", platform_code: "gzh", status: "approved" } as ContentItem;
const actions = { busy: false, set_busy: () => {}, reload: async () => {} };

function choose_platform_mode() {
  fireEvent.click(screen.getByRole("combobox", { name: "发布方式" }));
  fireEvent.click(screen.getByRole("option", { name: "平台直发" }));
}

describe("the publish panel", { timeout: 30_000 }, () => {
  it("needs a link before a manual registration", () => {
    render(<PublishPanel item={item} options={null} actions={actions} onClose={() => {}} />);
    expect(screen.getByText("发布「冬季护肤指南」：")).toBeInTheDocument();
    const confirm = screen.getByRole("button", { name: "确认发布" });
    expect(confirm).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("填写平台发布后的链接"), { target: { value: "   " } });
    expect(confirm).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("填写平台发布后的链接"), { target: { value: "https://mp.weixin.qq.com/s/1" } });
    expect(confirm).toBeEnabled();
  });

  it("offers only active accounts of the item's platform, the first by default", () => {
    accounts.splice(0, accounts.length,
      account({ id: "z", platform_code: "zhihu", account_name: "知乎号" }),
      account({ id: "off", account_name: "已停用号", status: "disabled" }),
      account({ id: "a1", account_name: "品牌服务号" }),
      account({ id: "a2", account_name: "品牌订阅号" }),
    );
    render(<PublishPanel item={item} options={null} actions={actions} onClose={() => {}} />);
    choose_platform_mode();
    const select = screen.getByRole("combobox", { name: "发布账号" });
    expect(select).toHaveTextContent("品牌服务号");
    fireEvent.click(select);
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["品牌服务号", "品牌订阅号"]);
    expect(screen.getByText("不填＝立即发布")).toBeInTheDocument();
  });

  it("shows the authorisation hint and stays disabled with no usable account", () => {
    accounts.splice(0, accounts.length, account({ platform_code: "zhihu" }), account({ status: "expired" }));
    render(<PublishPanel item={item} options={null} actions={actions} onClose={() => {}} />);
    choose_platform_mode();
    expect(screen.getByText("该平台暂无可用账号，请先在「账号」完成授权")).toBeInTheDocument();
    expect(screen.queryByRole("combobox", { name: "发布账号" })).toBeNull();
    expect(screen.getByRole("button", { name: "确认发布" })).toBeDisabled();
  });
});

function record(over: Partial<PublishRecord>): PublishRecord {
  return {
    id: "pr-1",
    content_id: "ct_demo_2_01_abcdef",
    platform: "gzh",
    unique_code: null,
    short_link: null,
    platform_post_id: null,
    publish_url: null,
    publish_mode: "platform",
    snapshot_version: null,
    snapshot_artifact_id: null,
    status: "published",
    last_error: null,
    metrics: {},
    publish_time: null,
    scheduled_at: null,
    ...over,
  };
}

describe("the publish records table", { timeout: 30_000 }, () => {
  it.each<[string, Partial<PublishRecord>, boolean, boolean]>([
    ["published with a post id", { platform_post_id: "2247483651_1" }, false, true],
    ["published without a post id", {}, false, false],
    ["failed with a post id", { status: "failed", platform_post_id: "p" }, false, false],
    ["revoked with a post id", { status: "revoked", platform_post_id: "p" }, false, false],
    ["published while the page is busy", { platform_post_id: "p" }, true, false],
  ])("offers read-back and revocation for a record %s: %s", (_, over, busy, enabled) => {
    render(<PublishRecordsTab records={[record(over)]} loading={false} actions={{ ...actions, busy }} />);
    for (const name of ["回读", "撤回"]) {
      expect(screen.getByRole("button", { name }).hasAttribute("disabled")).toBe(!enabled);
    }
  });

  it("fills the cells from the record", () => {
    render(
      <PublishRecordsTab
        records={[
          record({
            unique_code: "OV-GZH-7K2P",
            short_link: "/r/OV-GZH-7K2P",
            platform_post_id: "2247483651_1",
            snapshot_version: 3,
            snapshot_artifact_id: "art-9",
            metrics: { impressions: 12840, likes: null, replies: 7, reposts: 0, fetched_at: "2026-12-15T02:00:00Z" },
            publish_time: "2026-12-14T12:30:00Z",
            scheduled_at: "2026-12-14T12:00:00Z",
          }),
          record({ id: "pr-2", publish_mode: "manual", status: "queued" }),
        ]}
        loading={false}
        actions={actions}
      />,
    );
    const [first, second] = screen.getAllByRole("row").slice(1);
    const cells = within(first).getAllByRole("cell").map((c) => c.textContent);
    expect(cells[0]).toBe("ct_demo_2_01");
    expect(cells[3]).toMatch(/\/r\/OV-GZH-7K2P$/);
    expect(cells[5]).toBe("平台回执");
    expect(cells[6]).toBe("v3");
    expect(cells[8]).toBe("曝光 12,840 · 点赞 —回复 7 · 转推 02026/12/15 10:00");
    expect(cells[9]).toBe("2026/12/14 20:30计划 2026/12/14 20:00");
    const other = within(second).getAllByRole("cell").map((c) => c.textContent);
    expect(other.slice(2, 9)).toEqual(["—", "未生成标识", "未登记", "人工登记", "未绑定", "排队中", "未回读"]);
  });

  it("shows the empty state without records", () => {
    render(<PublishRecordsTab records={[]} loading={false} actions={actions} />);
    expect(screen.getByText("暂无发布记录")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "批量回读" })).toBeDisabled();
  });
});
