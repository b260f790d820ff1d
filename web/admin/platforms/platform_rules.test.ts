import { describe, expect, it } from "vitest";
import {
  credential_body,
  credential_form_of,
  new_platform_form,
  platform_body,
  preset_hints,
  with_platform,
  type CredentialForm,
} from "./platform_rules";
import type { CredentialRecord, PlatformRecord } from "./types";

const platform = (code: string, presets: PlatformRecord["credential_fields"] = []): PlatformRecord => ({
  id: `plt_${code}`,
  code,
  name: code,
  category: "third_party",
  sort_order: 0,
  updated_at: "2026-12-01T00:00:00Z",
  credential_fields: presets,
});

const wechat = platform("wechat_open", [
  { key: "app_id", label: "AppID", required: true, secret: false },
  { key: "app_secret", label: "AppSecret", required: true, secret: true },
  { key: "redirect_uri", label: "授权回调地址", required: false, secret: false },
]);
const feishu = platform("feishu_bot", [{ key: "sign_secret", label: "签名校验密钥", required: true, secret: true }]);

describe("platform order", () => {
  it.each([
    ["0", 0],
    ["12", 12],
    [" 3 ", 3],
    ["1.5", null],
    ["-1", null],
    ["", null],
    ["1e3", null],
  ])("order %j", (typed, expected) => {
    const built = platform_body({ ...new_platform_form(), name: " 快手 ", code: " kuaishou ", sort_order: typed });
    if (expected === null) {
      expect(built).toEqual({ ok: false, message: "展示顺序需为大于等于 0 的整数" });
    } else {
      expect(built).toEqual({
        ok: true,
        body: { code: "kuaishou", name: "快手", category: "content_platform", sort_order: expected },
      });
    }
  });
});

describe("credential form", () => {
  it("choosing a platform replaces the typed rows by its presets, empty", () => {
    const typed: CredentialForm = {
      name: "主应用",
      platform_code: "wechat_open",
      status: "active",
      fields: [
        { key: "app_id", value: "wx1", secret: false },
        { key: "custom", value: "x", secret: false },
      ],
    };
    expect(with_platform(typed, "feishu_bot", [wechat, feishu]).fields).toEqual([
      { key: "sign_secret", value: "", secret: true },
    ]);
    expect(with_platform(typed, "no_presets", [wechat, feishu, platform("no_presets")]).fields).toEqual([]);
  });

  it("editing prefills stored rows, secrets empty, and appends the presets they lack", () => {
    const stored: CredentialRecord = {
      id: "crd_1",
      name: "门店应用",
      platform_code: "wechat_open",
      platform_name: "微信第三方平台",
      status: "disabled",
      rotated_at: null,
      fields: [
        { key: "app_secret", value: null, secret: true, has_value: true },
        { key: "app_id", value: "wx5b", secret: false, has_value: true },
        { key: "extra", value: "keep", secret: false, has_value: true },
      ],
    };
    expect(credential_form_of(stored, [wechat])).toEqual({
      name: "门店应用",
      platform_code: "wechat_open",
      status: "disabled",
      fields: [
        { key: "app_secret", value: "", secret: true },
        { key: "app_id", value: "wx5b", secret: false },
        { key: "extra", value: "keep", secret: false },
        { key: "redirect_uri", value: "", secret: false },
      ],
    });
  });

  const form = (fields: CredentialForm["fields"]): CredentialForm => ({
    name: "  主应用 ",
    platform_code: "wechat_open",
    status: "disabled",
    fields,
  });

  it.each([
    {
      what: "drops empty keys and trims the others",
      fields: [
        { key: " app_id ", value: " wx1 ", secret: false },
        { key: "  ", value: "lost", secret: false },
        { key: "app_secret", value: "", secret: true },
      ],
      result: {
        ok: true,
        rows: [
          { key: "app_id", value: " wx1 ", secret: false },
          { key: "app_secret", value: "", secret: true },
        ],
      },
    },
    { what: "no rows left", fields: [{ key: " ", value: "x", secret: false }], result: { ok: false, message: "请至少添加一个字段" } },
    { what: "no rows at all", fields: [], result: { ok: false, message: "请至少添加一个字段" } },
    {
      what: "a key twice after trimming",
      fields: [
        { key: "app_id", value: "1", secret: false },
        { key: "app_id ", value: "2", secret: false },
      ],
      result: { ok: false, message: "字段重复：app_id" },
    },
  ])("$what", ({ fields, result }) => {
    const as_new = credential_body(form(fields), true);
    const as_edit = credential_body(form(fields), false);
    if (!result.ok) {
      expect(as_new).toEqual(result);
      expect(as_edit).toEqual(result);
      return;
    }
    expect(as_new).toEqual({ ok: true, body: { platform_code: "wechat_open", name: "主应用", fields: result.rows } });
    expect(as_edit).toEqual({ ok: true, body: { name: "主应用", fields: result.rows, status: "disabled" } });
  });

  it("hints each preset by its label, marking the required ones", () => {
    expect(preset_hints(wechat.credential_fields)).toEqual({
      app_id: "AppID（必填）",
      app_secret: "AppSecret（必填）",
      redirect_uri: "授权回调地址",
    });
  });
});
