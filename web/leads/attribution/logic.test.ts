import { describe, expect, it } from "vitest";
import {
  CODE_STATUS,
  change_notice,
  code_actions,
  code_status_view,
  codes_file_name,
  content_label,
  event_type_label,
  export_file_name,
  new_code_body,
  range_days,
} from "./logic";
import type { CodeStatus } from "./types";

describe("ranges and file names", () => {
  it("sends the digits of the range", () => {
    expect([range_days("1d"), range_days("7d"), range_days("30d"), range_days("90d")]).toEqual([1, 7, 30, 90]);
  });

  it.each([
    // Just before and at UTC midnight: the name follows the UTC day, as the service's days do.
    ["2026-12-15T23:59:59.999Z", "2026-12-15"],
    ["2026-12-16T00:00:00.000Z", "2026-12-16"],
    // 07:30 in Shanghai is still the previous UTC day.
    ["2026-12-16T07:30:00+08:00", "2026-12-15"],
  ])("names files by the UTC date of %s", (instant, date) => {
    const now = new Date(instant);
    expect(export_file_name("contents", now)).toBe(`attribution-contents-${date}.csv`);
    expect(codes_file_name(now)).toBe(`unique-codes-${date}.csv`);
  });
});

describe("identifier status", () => {
  it.each<[string, string[]]>([
    ["pending", ["启用", "归档"]],
    ["active", ["失效", "归档"]],
    ["expired", ["恢复", "归档"]],
    ["archived", []],
    ["unknown_state", ["归档"]],
  ])("%s offers %j after copy", (status, labels) => {
    expect(code_actions(status).map((a) => a.label)).toEqual(labels);
  });

  it("names a change by the status reached, so enabling reads as a restore", () => {
    const enable = code_actions("pending")[0];
    expect(enable.to).toBe("active");
    expect(change_notice(enable.to)).toBe("标识已恢复");
    const to_names = (["pending", "expired", "archived"] as CodeStatus[]).map(change_notice);
    expect(to_names).toEqual(["标识已置为待发布", "标识已失效", "标识已归档"]);
  });

  it("shows an unknown status raw", () => {
    expect(code_status_view("frozen")).toEqual({ label: "frozen", badge: "secondary" });
    expect(code_status_view("archived")).toBe(CODE_STATUS.archived);
  });
});

describe("labels", () => {
  it.each([
    ["link_click", "点击"],
    ["email_event", "邮件触达"],
    ["page_scrolled", "page_scrolled"],
    ["constructor", "constructor"],
  ])("event %s reads %s", (type, label) => {
    expect(event_type_label(type)).toBe(label);
  });

  it("names a row by its title, else by its id", () => {
    expect(content_label({ content_id: "ct_1", content_title: "标题" })).toBe("标题");
    expect(content_label({ content_id: "ct_legacy", content_title: "" })).toBe("ct_legacy");
  });
});

describe("new identifier body", () => {
  const base = { content_id: "", content_title: "", platform: "xiaohongshu", channel: "organic", target_url: "" };
  it.each([
    [{ content_id: "  ", target_url: "https://a.cn" }, null],
    [{ content_id: "c1", target_url: " \t" }, null],
    [
      { content_id: " c1 ", target_url: " https://a.cn ", content_title: "   " },
      { content_id: "c1", platform: "xiaohongshu", channel: "organic", target_url: "https://a.cn" },
    ],
    [
      { content_id: "c1", target_url: "https://a.cn", content_title: " 标题 ", channel: "private", platform: "douyin" },
      { content_id: "c1", content_title: "标题", platform: "douyin", channel: "private", target_url: "https://a.cn" },
    ],
  ])("%j sends %j", (draft, body) => {
    expect(new_code_body({ ...base, ...draft })).toEqual(body);
  });
});
