import { beforeEach, describe, expect, it } from "vitest";
import { notice_store } from "@/core/notify";
import { executor_notice } from "./app";

describe("executor_notice", () => {
  beforeEach(() => notice_store.set_state([]));
  it.each([
    [{ status: "failed", message: null }, [["error", "本机发布失败"]]],
    [{ status: "failed", message: "知乎登录已失效" }, [["error", "知乎登录已失效"]]],
    [{ status: "succeeded", message: null }, [["success", "本机发布完成"]]],
    [{ status: "succeeded", message: "已发布" }, [["success", "已发布"]]],
    [{ status: "started", message: "开始" }, []],
  ] as const)("%j", (event, expected) => {
    executor_notice({ record_id: "r", exit_code: null, ...event });
    expect(notice_store.get_state().map((notice) => [notice.variant, notice.message])).toEqual(expected);
  });
});
