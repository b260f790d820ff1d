import { useState } from "react";
import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { FieldListEditor, type FieldRow } from "./field_list_editor";
import { first_duplicate_key, is_secret_key, rows_to_send } from "./field_list_editor_rules";

describe("is_secret_key", () => {
  it.each([
    ["api_key", true],
    ["App_Secret", true],
    ["ACCESS_TOKEN", true],
    ["db_Password", true],
    ["access_key_id", true],
    ["base_url", false],
    ["region", false],
    ["account_id", false],
    ["", false],
  ])("%s → %s", (key, secret) => {
    expect(is_secret_key(key)).toBe(secret);
  });
});

describe("rows to send", () => {
  it("drops empty keys, trims keys and keeps values as typed", () => {
    const rows: FieldRow[] = [
      { key: "  base_url ", value: " https://a.cn ", secret: false },
      { key: "   ", value: "lost", secret: false },
      { key: "api_key", value: "", secret: true },
    ];
    expect(rows_to_send(rows)).toEqual([
      { key: "base_url", value: " https://a.cn ", secret: false },
      { key: "api_key", value: "", secret: true },
    ]);
  });

  it("finds a key repeated only once trimmed", () => {
    const rows = rows_to_send([
      { key: "base_url", value: "a", secret: false },
      { key: "region", value: "b", secret: false },
      { key: "base_url ", value: "c", secret: false },
    ]);
    expect(first_duplicate_key(rows)).toBe("base_url");
    expect(first_duplicate_key(rows.slice(0, 2))).toBeNull();
  });
});

function Harness(props: { initial: FieldRow[]; stored?: { key: string; has_value: boolean }[]; locked?: string[] }) {
  const [rows, set_rows] = useState(props.initial);
  return (
    <>
      <FieldListEditor
        rows={rows}
        stored_rows={props.stored}
        locked_keys={props.locked}
        value_hints={{ app_id: "应用 ID（必填）" }}
        label="配置字段"
        empty_hint="还没有字段"
        footer_hint="密钥保存后不回显"
        onChange={set_rows}
      />
      <output data-testid="rows">{JSON.stringify(rows)}</output>
    </>
  );
}

const rows_now = () => JSON.parse(screen.getByTestId("rows").textContent ?? "[]") as FieldRow[];

describe("FieldListEditor", () => {
  it("marks a row secret as soon as its key names one, and masks its value", () => {
    render(<Harness initial={[]} />);
    expect(screen.getByText("还没有字段")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "添加字段" }));
    expect(rows_now()).toEqual([{ key: "", value: "", secret: false }]);
    const key = screen.getByRole("textbox", { name: "字段名 1" });
    fireEvent.change(key, { target: { value: "App_Secret" } });
    expect(rows_now()[0].secret).toBe(true);
    const value = screen.getByLabelText("字段值 1") as HTMLInputElement;
    expect(value.type).toBe("password");
    fireEvent.click(screen.getByRole("button", { name: "显示密钥" }));
    expect(value.type).toBe("text");
    fireEvent.click(screen.getByRole("button", { name: "隐藏密钥" }));
    expect(value.type).toBe("password");
    // Renaming it to a plain key unmasks it.
    fireEvent.change(key, { target: { value: "base_url" } });
    expect(rows_now()[0].secret).toBe(false);
    expect(value.type).toBe("text");
    expect(screen.queryByRole("button", { name: "显示密钥" })).toBeNull();
  });

  it("tells which stored secret is kept when left empty, and hints other values", () => {
    render(
      <Harness
        initial={[
          { key: "api_key", value: "", secret: true },
          { key: "app_token", value: "", secret: true },
          { key: "app_id", value: "", secret: false },
          { key: "region", value: "", secret: false },
        ]}
        stored={[
          { key: "api_key", has_value: true },
          { key: "app_token", has_value: false },
        ]}
      />,
    );
    const placeholder = (n: number) => (screen.getByLabelText(`字段值 ${n}`) as HTMLInputElement).placeholder;
    expect([1, 2, 3, 4].map(placeholder)).toEqual(["留空保持原值", "字段值", "应用 ID（必填）", "字段值"]);
  });

  it("locks preset keys: read-only, marked preset, not removable; others can be removed", () => {
    render(
      <Harness
        initial={[
          { key: "app_id", value: "wx1", secret: false },
          { key: "note", value: "x", secret: false },
        ]}
        locked={["app_id"]}
      />,
    );
    expect((screen.getByRole("textbox", { name: "字段名 1" }) as HTMLInputElement).readOnly).toBe(true);
    expect(screen.getByText("预置")).toBeTruthy();
    const removes = screen.getAllByRole("button", { name: "删除字段" });
    expect(removes).toHaveLength(1);
    fireEvent.click(removes[0]);
    expect(rows_now()).toEqual([{ key: "app_id", value: "wx1", secret: false }]);
  });
});
