import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./publish_api", () => ({ publish_item: vi.fn(), sync_all_metrics: vi.fn() }));
vi.mock("@/planning/tasks", () => ({ wait_for_task: vi.fn() }));
vi.mock("@/core/notify", () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

import { ApiError, type ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import { wait_for_task } from "@/planning/tasks";
import { make_task } from "@/planning/tasks/test_tasks";
import { batch_read_back, confirm_publish, EMPTY_DRAFT, type PublishDraft } from "./publish_flow";
import { publish_item, sync_all_metrics } from "./publish_api";

const publish = vi.mocked(publish_item);
const sync = vi.mocked(sync_all_metrics);
const wait = vi.mocked(wait_for_task);

// The results are built loosely on purpose: the flow must cope with any data the service sends.
function ok(data: unknown): ApiResult<never> {
  return { ok: true, code: 0, message: "", data } as ApiResult<never>;
}
const refused = { ok: false, code: 1001, message: "内容未审核通过，不能发布" } as ApiResult<never>;

/** Every notice shown, in order, as [kind, text]. */
function notices(): Array<[string, string]> {
  const all: Array<[string, string, number]> = [];
  for (const kind of ["success", "error", "info"] as const) {
    const mock = vi.mocked(notify[kind]);
    mock.mock.calls.forEach((call, i) => all.push([kind, String(call[0]), mock.mock.invocationCallOrder[i]]));
  }
  return all.sort((a, b) => a[2] - b[2]).map(([kind, text]) => [kind, text]);
}

const platform: PublishDraft = { ...EMPTY_DRAFT, mode: "platform" };

beforeEach(() => {
  vi.clearAllMocks();
  process.env.TZ = "Asia/Shanghai";
});

describe("confirming a publication", () => {
  it.each<[string, PublishDraft, unknown]>([
    ["a manual link, trimmed", { ...EMPTY_DRAFT, publish_url: "  https://mp.weixin.qq.com/s/abc  " }, { mode: "manual", publish_url: "https://mp.weixin.qq.com/s/abc" }],
    ["a platform publication at once", platform, { mode: "platform", account_id: "acc-1" }],
    ["a scheduled one, as an instant", { ...platform, scheduled: "2026-12-20T09:30" }, { mode: "platform", account_id: "acc-1", scheduled_at: "2026-12-20T01:30:00.000Z" }],
    ["an unparsable time, as at once", { ...platform, scheduled: "2026-02-30T09:30" }, { mode: "platform", account_id: "acc-1" }],
    ["a manual link never carries a time", { ...EMPTY_DRAFT, publish_url: "https://x.com/p/1", scheduled: "2026-12-20T09:30" }, { mode: "manual", publish_url: "https://x.com/p/1" }],
  ])("sends %s", async (_, draft, body) => {
    publish.mockResolvedValue(ok({ mode: "manual", task_id: null, record: null }));
    await confirm_publish("ct_1", draft, "acc-1", () => {});
    expect(publish).toHaveBeenCalledWith("ct_1", body);
  });

  it.each<[string, unknown, string | null, Array<[string, string]>]>([
    ["a record with a code", { mode: "manual", task_id: null, record: { unique_code: "OV-GZH-7K2P" } }, null, [["success", "已发布，标识：OV-GZH-7K2P"]]],
    ["a record without code", { mode: "manual", task_id: null, record: { unique_code: null } }, null, [["success", "已发布"]]],
    ["neither queued nor a record", { mode: "direct", task_id: null, record: null }, null, [["success", "已发布"]]],
    ["queued without a task", { mode: "queued", task_id: null, record: null }, null, [["success", "已发布"]]],
    ["a scheduled task", { mode: "queued", task_id: "t-1", record: null }, "2026-12-20T09:30", [["success", "已排期，将于 2026/12/20 09:30 自动发布"]]],
  ])("reports %s without waiting", async (_, data, scheduled, expected) => {
    publish.mockResolvedValue(ok(data));
    const done = await confirm_publish("ct_1", { ...platform, scheduled: scheduled ?? "" }, "acc-1", () => {});
    expect(done).toBe(true);
    expect(wait).not.toHaveBeenCalled();
    expect(notices()).toEqual(expected);
  });

  it.each<[string, () => Promise<unknown>, Array<[string, string]>]>([
    ["succeeded", async () => make_task({ status: "succeeded" }), [["success", "平台发布完成"]]],
    ["failed", async () => make_task({ status: "failed", error_message: "平台拒绝" }), [["error", "发布失败，请在上方发布记录中查看失败原因"]]],
    ["waiting for an approval", async () => make_task({ status: "waiting_human" }), [["info", "发布需要审批，审批通过后自动发布"]]],
    ["timed out", async () => Promise.reject(new Error("任务执行超时，请到任务中心查看进度")), [["error", "任务执行超时，请到任务中心查看进度"]]],
    ["without a reason", async () => Promise.reject(new Error("")), [["error", "任务查询失败"]]],
    // The failed read has shown its own notice already.
    ["on a failed read", async () => Promise.reject(new ApiError(500, "服务器内部错误", 500)), []],
  ])("waits for an immediate platform publication and reports it %s", async (_, outcome, after) => {
    publish.mockResolvedValue(ok({ mode: "queued", task_id: "t-9", record: null }));
    wait.mockImplementation(outcome as never);
    const busy: boolean[] = [];
    const done = await confirm_publish("ct_1", platform, "acc-1", (b) => busy.push(b));
    expect(done).toBe(true);
    expect(wait).toHaveBeenCalledWith("t-9");
    expect(notices()).toEqual([["success", "已提交平台直发任务，正在发布"], ...after]);
    // Busy covers the request only, not the wait.
    expect(busy).toEqual([true, false]);
  });

  it("keeps the panel on a refusal and clears busy", async () => {
    publish.mockResolvedValue(refused);
    const busy: boolean[] = [];
    expect(await confirm_publish("ct_1", platform, "acc-1", (b) => busy.push(b))).toBe(false);
    expect(notices()).toEqual([["error", "内容未审核通过，不能发布"]]);
    expect(busy).toEqual([true, false]);
  });
});

describe("batch read-back", () => {
  it.each<[string, () => Promise<unknown>, Array<[string, string]>]>([
    ["succeeded", async () => make_task({ status: "succeeded" }), [["success", "批量回读完成"]]],
    ["failed with a reason", async () => make_task({ status: "failed", error_message: "2 条回读失败" }), [["error", "2 条回读失败"]]],
    ["canceled", async () => make_task({ status: "canceled", error_message: null }), [["error", "批量回读失败，请到任务中心查看"]]],
    ["timed out", async () => Promise.reject(new Error("任务执行超时，请到任务中心查看进度")), [["error", "任务执行超时，请到任务中心查看进度"]]],
  ])("holds busy for the whole wait and reports a task that %s", async (_, outcome, after) => {
    sync.mockResolvedValue(ok(make_task({ id: "t-5", task_type: "metrics", status: "queued" })));
    const busy: boolean[] = [];
    const reload = vi.fn(async () => {
      expect(busy.at(-1)).toBe(false);
    });
    wait.mockImplementation(async (...args) => {
      expect(busy).toEqual([true]);
      return (outcome as (...a: unknown[]) => Promise<never>)(...args);
    });
    await batch_read_back((b) => busy.push(b), reload);
    expect(wait).toHaveBeenCalledWith("t-5");
    expect(notices()).toEqual([["success", "批量回读任务已提交"], ...after]);
    expect(busy).toEqual([true, false]);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("shows a refused start and does not reload", async () => {
    sync.mockResolvedValue({ ...refused, message: "没有可回读的发布记录" });
    const busy: boolean[] = [];
    const reload = vi.fn(async () => {});
    await batch_read_back((b) => busy.push(b), reload);
    expect(notices()).toEqual([["error", "没有可回读的发布记录"]]);
    expect(busy).toEqual([true, false]);
    expect(reload).not.toHaveBeenCalled();
  });
});
