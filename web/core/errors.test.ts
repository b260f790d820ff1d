import { afterEach, describe, expect, it } from "vitest";
import { install_error_hooks } from "./errors";
import { install_fake_shell, remove_fake_shell } from "./test_shell";

afterEach(() => remove_fake_shell());

function rejection(reason: unknown): Event {
  const event = new Event("unhandledrejection");
  Object.assign(event, { reason, promise: Promise.resolve() });
  return event;
}

describe("install_error_hooks", () => {
  it("reports uncaught errors and unhandled rejections at error level, once per event", () => {
    const shell = install_fake_shell();
    install_error_hooks();
    install_error_hooks();
    window.dispatchEvent(new ErrorEvent("error", { message: "x is not defined" }));
    window.dispatchEvent(rejection(new Error("超时")));
    window.dispatchEvent(rejection("plain text"));
    window.dispatchEvent(rejection(undefined));
    expect(shell.calls("log|write").map((r) => [r.level, r.message])).toEqual([
      [5, "未捕获错误：x is not defined"],
      [5, "未处理的 Promise 拒绝：超时"],
      [5, "未处理的 Promise 拒绝：未知原因"],
      [5, "未处理的 Promise 拒绝：未知原因"],
    ]);
  });
});
