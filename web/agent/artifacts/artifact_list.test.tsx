import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { api_base_url, reset_api_client_for_tests } from "@/core/api";
import { notice_store } from "@/core/notify";
import { reset_token_cache_for_tests } from "@/core/token_cache";
import { install_fake_shell, remove_fake_shell, type FakeShell } from "@/core/test_shell";
import type { ReportArtifactRecord } from "@/agent/chat/types";
import { ArtifactList } from "./artifact_list";

const WEEKLY: ReportArtifactRecord = {
  artifact_id: "art/1",
  file_name: "本周内容运营周报.html",
  size_bytes: 1536,
  created_at: "2026-03-14T01:05:00Z",
};
const LEADS: ReportArtifactRecord = { artifact_id: "art-2", file_name: "线索来源明细.html", size_bytes: 0, created_at: "" };
const REPORT_HTML = '<!doctype html><meta charset="utf-8"><h1>本周内容运营周报</h1>\r\n';
const GONE = { code: 40401, message: "报告文件不存在或已被删除", data: null };

type Deferred = { promise: Promise<Response>; resolve: (r: Response) => void };
function deferred(): Deferred {
  let resolve!: (r: Response) => void;
  return { promise: new Promise<Response>((r) => (resolve = r)), resolve };
}

// Each request waits for the test to answer it, so the busy state can be seen.
let requests: { method: string; url: URL; headers: Headers; answer: Deferred }[] = [];
const fetch_mock = vi.fn((url: string, init: RequestInit = {}) => {
  const answer = deferred();
  requests.push({ method: init.method ?? "GET", url: new URL(url), headers: new Headers(init.headers), answer });
  return answer.promise;
});
async function next_request() {
  await waitFor(() => expect(requests.length).toBeGreaterThan(0));
  return requests.shift()!;
}
const envelope = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const html = (text: string) => new Response(text, { status: 200, headers: { "content-type": "text/html; charset=utf-8" } });

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);
let shell: FakeShell;
let save_answer: (args: Record<string, unknown>) => unknown;

function row_of(name: string) {
  return within(screen.getByText(name).closest("li")!);
}
// Label queries: role queries over Radix trees are slow in jsdom on a busy machine.
const open_button = (name: string) => row_of(name).getByLabelText(`在浏览器中打开 ${name}`, { selector: "button" });
const save_button = (name: string) => row_of(name).getByLabelText(`下载 ${name}`, { selector: "button" });

/** Outside the shell, once the token has been read: the page then has no shell at all. */
function leave_shell() {
  window.__ORVANE_SHELL__ = false;
}

beforeEach(() => {
  requests = [];
  fetch_mock.mockClear();
  vi.stubGlobal("fetch", fetch_mock);
  save_answer = () => "/home/demo/周报.html";
  shell = install_fake_shell({
    load_token: () => "tok-1",
    save_report_file: (args) => save_answer(args),
    "opener|open_url": () => null,
  });
  reset_token_cache_for_tests();
  reset_api_client_for_tests();
  notice_store.set_state([]);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  remove_fake_shell();
});

describe("ArtifactList", () => {
  it("lists each artifact with its size, Shanghai time and two named actions; nothing for none", () => {
    const { container, rerender } = render(<ArtifactList artifacts={[WEEKLY, LEADS]} />);
    const list = screen.getByLabelText("产物", { selector: "section" });
    expect(within(list).getByText("2 项文件变更")).toBeInTheDocument();
    expect([...list.querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "本周内容运营周报.html新建1.5 KB · 03/14 09:05 · Orvane",
      "线索来源明细.html新建— · — · Orvane",
    ]);
    for (const name of [WEEKLY.file_name, LEADS.file_name]) {
      expect(open_button(name)).toBeEnabled();
      expect(save_button(name)).toBeEnabled();
    }
    rerender(<ArtifactList artifacts={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("open in the browser", () => {
  it("asks for a ticket and opens the service address through the shell; only that row waits", async () => {
    render(<ArtifactList artifacts={[WEEKLY, LEADS]} />);
    fireEvent.click(open_button(WEEKLY.file_name));
    const ticket = await next_request();
    expect(ticket.method).toBe("POST");
    expect(ticket.url.href).toBe(`${api_base_url}/report-artifacts/art%2F1/open-ticket`);
    expect(ticket.headers.get("authorization")).toBe("Bearer tok-1");
    expect(open_button(WEEKLY.file_name)).toBeDisabled();
    expect(save_button(WEEKLY.file_name)).toBeDisabled();
    expect(open_button(LEADS.file_name)).toBeEnabled();
    expect(save_button(LEADS.file_name)).toBeEnabled();

    ticket.answer.resolve(envelope({ code: 0, message: "", data: { url: "/report-artifacts/art%2F1/view?ticket=abc" } }));
    await waitFor(() => expect(open_button(WEEKLY.file_name)).toBeEnabled());
    expect(save_button(WEEKLY.file_name)).toBeEnabled();
    expect(shell.calls("opener|open_url")).toEqual([{ url: `${api_base_url}/report-artifacts/art%2F1/view?ticket=abc` }]);
    expect(notices()).toEqual([]);
  });

  it("outside the shell opens a new window without opener or referrer", async () => {
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    leave_shell();
    render(<ArtifactList artifacts={[WEEKLY]} />);
    fireEvent.click(open_button(WEEKLY.file_name));
    (await next_request()).answer.resolve(envelope({ code: 0, message: "", data: { url: "/report-artifacts/art%2F1/view?ticket=t" } }));
    await waitFor(() => expect(opened).toHaveBeenCalledTimes(1));
    expect(opened).toHaveBeenCalledWith(`${api_base_url}/report-artifacts/art%2F1/view?ticket=t`, "_blank", "noopener,noreferrer");
    expect(shell.calls("opener|open_url")).toEqual([]);
  });

  it("a refused ticket shows the service's message and opens nothing", async () => {
    render(<ArtifactList artifacts={[WEEKLY]} />);
    fireEvent.click(open_button(WEEKLY.file_name));
    (await next_request()).answer.resolve(envelope(GONE, 404));
    await waitFor(() => expect(open_button(WEEKLY.file_name)).toBeEnabled());
    expect(notices()).toEqual(["error:报告文件不存在或已被删除"]);
    expect(shell.calls("opener|open_url")).toEqual([]);
  });

  it("a shell that refuses to open the address leaves no notice and frees the row", async () => {
    shell.invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "load_token") return "tok-1";
      throw "不允许打开该地址";
    });
    render(<ArtifactList artifacts={[WEEKLY]} />);
    fireEvent.click(open_button(WEEKLY.file_name));
    (await next_request()).answer.resolve(envelope({ code: 0, message: "", data: { url: "/x" } }));
    await waitFor(() => expect(shell.calls("opener|open_url")).toHaveLength(1));
    await waitFor(() => expect(open_button(WEEKLY.file_name)).toBeEnabled());
    expect(notices()).toEqual([]);
  });
});

describe("save", () => {
  it.each([
    ["a written file", () => "/home/demo/本周内容运营周报.html", []],
    ["a cancelled dialog", () => null, []],
    [
      "a failed write",
      () => {
        throw "写入文件失败：Is a directory";
      },
      ["error:保存文件失败：写入文件失败：Is a directory"],
    ],
    [
      "a dialog that could not open",
      () => {
        throw "打开保存对话框失败：no display";
      },
      ["error:保存文件失败：打开保存对话框失败：no display"],
    ],
  ])("inside the shell hands the HTML to the save dialog: %s", async (_case, answer, expected) => {
    save_answer = answer;
    render(<ArtifactList artifacts={[WEEKLY, LEADS]} />);
    fireEvent.click(save_button(WEEKLY.file_name));
    const read = await next_request();
    expect(read.method).toBe("GET");
    expect(read.url.href).toBe(`${api_base_url}/report-artifacts/art%2F1/content?inline=true`);
    expect(read.headers.get("accept")).toBe("text/html");
    expect(read.headers.get("authorization")).toBe("Bearer tok-1");
    expect(open_button(WEEKLY.file_name)).toBeDisabled();
    expect(save_button(LEADS.file_name)).toBeEnabled();

    read.answer.resolve(html(REPORT_HTML));
    await waitFor(() => expect(save_button(WEEKLY.file_name)).toBeEnabled());
    expect(shell.calls("save_report_file")).toEqual([{ fileName: WEEKLY.file_name, content: REPORT_HTML }]);
    expect(notices()).toEqual(expected);
  });

  it("a report that no longer exists shows the service's message and saves nothing", async () => {
    render(<ArtifactList artifacts={[WEEKLY]} />);
    fireEvent.click(save_button(WEEKLY.file_name));
    (await next_request()).answer.resolve(envelope(GONE, 404));
    await waitFor(() => expect(save_button(WEEKLY.file_name)).toBeEnabled());
    expect(notices()).toEqual(["error:报告文件不存在或已被删除"]);
    expect(shell.calls("save_report_file")).toEqual([]);
  });

  it("outside the shell downloads the HTML under the artifact's file name", async () => {
    const made: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      made.push(blob);
      return "blob:report";
    });
    URL.revokeObjectURL = vi.fn();
    const clicked: { href: string; download: string; rel: string; attached: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, rel: this.rel, attached: this.isConnected });
    });
    leave_shell();
    render(<ArtifactList artifacts={[WEEKLY]} />);
    fireEvent.click(save_button(WEEKLY.file_name));
    (await next_request()).answer.resolve(html(REPORT_HTML));
    await waitFor(() => expect(clicked).toHaveLength(1));
    expect(clicked[0]).toEqual({ href: "blob:report", download: WEEKLY.file_name, rel: "noopener", attached: true });
    expect(made[0].type).toBe("text/html;charset=utf-8");
    expect(await made[0].text()).toBe(REPORT_HTML);
    expect(document.querySelector("a[download]")).toBeNull();
    await waitFor(() => expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:report"));
    expect(shell.calls("save_report_file")).toEqual([]);
  });
});
