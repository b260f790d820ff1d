import { describe, expect, it } from "vitest";
import { asset_title, download_name, format_asset_size, param_summary } from "./media_format";
import { toggle_selection } from "./picker_selection";
import { progress_of } from "./upload";

describe("media formatters", () => {
  it.each([
    [{ prompt: "海边的柠檬茶", params: { filename: "a.png" } }, "海边的柠檬茶"],
    [{ prompt: "", params: { filename: "门店.jpg" } }, "上传：门店.jpg"],
    [{ prompt: null, params: { filename: "" } }, "（无提示词）"],
    [{ prompt: null, params: { filename: 7 } }, "（无提示词）"],
  ])("title of %j", (asset, title) => {
    expect(asset_title(asset)).toBe(title);
  });

  it.each([
    [{ size: "2048x2048", resolution: "2K", ratio: "1:1", count: 4 }, "2048x2048 · 2K · 1:1 · 4 张"],
    [{ ratio: "16:9", duration: 5, count: 1 }, "16:9 · 5s"],
    [{ size: 1024, filename: "a.png" }, ""],
  ])("summary of %j", (params, text) => {
    expect(param_summary(params)).toBe(text);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024, "1.0 MB"],
    [5.25 * 1024 * 1024, "5.3 MB"],
  ])("size %d reads %s", (bytes, text) => {
    expect(format_asset_size(bytes)).toBe(text);
  });

  it.each([
    ["image", "image/png", "image-0123abcd.png"],
    ["image", "image/jpeg", "image-0123abcd.jpg"],
    ["video", "video/quicktime", "video-0123abcd.mov"],
    ["image", "image/heic", "image-0123abcd"],
  ] as const)("download name of a %s of type %s", (kind, mime_type, name) => {
    expect(download_name({ kind, id: "0123abcd-ffff-0000", mime_type })).toBe(name);
  });

  it("clamps progress and rounds the percent", () => {
    expect(progress_of(-5, 10)).toEqual({ uploaded_bytes: 0, total_bytes: 10, percent: 0 });
    expect(progress_of(20, 10)).toEqual({ uploaded_bytes: 10, total_bytes: 10, percent: 100 });
    expect(progress_of(1, 3)).toEqual({ uploaded_bytes: 1, total_bytes: 3, percent: 33 });
    expect(progress_of(0, 0).percent).toBe(0);
  });
});

describe("picker selection", () => {
  it("keeps click order; clicking the first again leaves the other two numbered 1 and 2", () => {
    let s: string[] = [];
    for (const id of ["a", "b", "c", "a"]) s = toggle_selection(s, id, false);
    expect(s).toEqual(["b", "c"]);
  });

  it("single mode holds one or none", () => {
    expect(toggle_selection(["a"], "b", true)).toEqual(["b"]);
    expect(toggle_selection(["b"], "b", true)).toEqual([]);
  });
});
