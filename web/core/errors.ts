import { in_shell, write_log } from "./bridge";

/** Writes an error record to the shell log (or the console outside the shell). Never throws. */
export function report_page_error(text: string): void {
  try {
    if (in_shell()) {
      // Not awaited; a refused log write must not turn into a new unhandled rejection.
      write_log(5, text).catch(() => {});
    } else {
      console.error(text);
    }
  } catch {
    // Reporting is best effort.
  }
}

export function rejection_reason_text(reason: unknown): string {
  if (reason instanceof Error && reason.message !== "") return reason.message;
  return "未知原因";
}

let installed = false;

/** Sends uncaught errors and unhandled rejections to the shell log; installs once. */
export function install_error_hooks(): void {
  if (installed) return;
  installed = true;
  window.addEventListener("error", (event: ErrorEvent) => {
    report_page_error(`未捕获错误：${event.message}`);
  });
  window.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    report_page_error(`未处理的 Promise 拒绝：${rejection_reason_text(event.reason)}`);
  });
}
