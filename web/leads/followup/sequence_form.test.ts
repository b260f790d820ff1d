import { describe, expect, it } from "vitest";
import { add_recipient, drop_sent, handle_of, keep_selection, recipient_list, typed_recipient } from "./recipients";
import {
  add_step, build_definition, can_add_step, delete_step, form_from_sequence, new_form, new_step, type SequenceForm,
  type StepForm,
} from "./sequence_form";
import type { DmBinding, DmPeer } from "./types";

const bindings: DmBinding[] = [
  { id: "b_off", channel_code: "x_twitter", channel_name: "X 私信", account_id: "a0", account_name: "off", status: "disabled" },
  { id: "b1", channel_code: "x_twitter", channel_name: "X 私信", account_id: "a1", account_name: "one", status: "active" },
];

function form_with(step: Partial<StepForm>, extra: Partial<SequenceForm> = {}): SequenceForm {
  const f = new_form(bindings);
  return { ...f, name: "跟进", ...extra, steps: [{ ...f.steps[0], text: "你好", ...step }] };
}

describe("a new sequence", () => {
  it("starts as a manual draft with one step on the first active binding", () => {
    const f = new_form(bindings);
    expect(f).toMatchObject({ name: "", trigger: "manual", trigger_status: "new", status: "draft" });
    expect(f.steps).toHaveLength(1);
    expect(f.steps[0]).toMatchObject({ wait: "24", condition: "", binding_id: "b1", threshold: "", recipient: "" });
    expect(new_step([bindings[0]]).binding_id).toBe("");
  });

  it("stops at ten steps and keeps the last one", () => {
    let f = new_form(bindings);
    for (let i = 0; i < 12; i++) f = add_step(f, bindings);
    expect(f.steps).toHaveLength(10);
    expect(can_add_step(f)).toBe(false);
    for (const s of [...f.steps]) f = delete_step(f, s.key);
    expect(f.steps).toHaveLength(1);
  });
});

describe("building the definition", () => {
  const refusals: [string, SequenceForm, string][] = [
    ["blank name", form_with({}, { name: "  " }), "请填写序列名称"],
    ["wait of 721", form_with({ wait: "721" }), "第 1 步等待时长必须是 0–720 的整数小时"],
    ["fractional wait", form_with({ wait: "1.5" }), "第 1 步等待时长必须是 0–720 的整数小时"],
    ["negative wait", form_with({ wait: "-1" }), "第 1 步等待时长必须是 0–720 的整数小时"],
    ["wait in words", form_with({ wait: "一天" }), "第 1 步等待时长必须是 0–720 的整数小时"],
    ["no binding", form_with({ binding_id: "" }), "第 1 步未选择私信账号"],
    ["blank text", form_with({ text: "   " }), "第 1 步消息正文不能为空"],
    ["text over 1000", form_with({ text: "字".repeat(1001) }), "第 1 步消息正文不能超过 1000 字"],
    ["threshold 101", form_with({ threshold: "101" }), "第 1 步分数门槛必须是 0–100 的整数"],
    ["threshold in words", form_with({ threshold: "高" }), "第 1 步分数门槛必须是 0–100 的整数"],
    ["else without condition", form_with({ else_text: "再见" }), "第 1 步配置未命中消息时必须同时设置条件"],
    [
      "else over 1000",
      form_with({ condition: "new", else_text: "x".repeat(1001) }),
      "第 1 步未命中消息不能超过 1000 字",
    ],
  ];
  it.each(refusals)("refuses %s", (_what, form, message) => {
    expect(build_definition(form)).toEqual({ ok: false, message });
  });

  it("names the step that fails", () => {
    const f = form_with({});
    const second = { ...f.steps[0], key: 999, text: "" };
    expect(build_definition({ ...f, steps: [f.steps[0], second] })).toEqual({
      ok: false,
      message: "第 2 步消息正文不能为空",
    });
  });

  it("saves an empty wait as 0 hours and 720 as it is", () => {
    const empty = build_definition(form_with({ wait: " " }));
    expect(empty.ok && empty.dsl.steps[0].wait_hours).toBe(0);
    const most = build_definition(form_with({ wait: "720" }));
    expect(most.ok && most.dsl.steps[0].wait_hours).toBe(720);
  });

  it("sends only when and send for a condition without an else text", () => {
    const built = build_definition(form_with({ condition: "following", text: " 你好 ", recipient: " " }));
    expect(built).toEqual({
      ok: true,
      name: "跟进",
      dsl: {
        trigger: { type: "manual" },
        steps: [{ wait_hours: 24, when: { lead_status: "following" }, send: { binding_id: "b1", text: "你好" } }],
      },
    });
  });

  it("gives else the step's binding and recipient, and a threshold alone is a condition", () => {
    const built = build_definition(form_with({ threshold: "60", recipient: " @maya ", else_text: " 改天聊 " }));
    expect(built.ok && built.dsl.steps[0]).toEqual({
      wait_hours: 24,
      when: { lead_score_gte: 60 },
      send: { binding_id: "b1", text: "你好", recipient_id: "@maya" },
      else: { binding_id: "b1", text: "改天聊", recipient_id: "@maya" },
    });
  });

  it("adds the trigger status only for a status trigger", () => {
    const on_status = build_definition(form_with({}, { trigger: "lead_status_changed", trigger_status: "lost" }));
    expect(on_status.ok && on_status.dsl.trigger).toEqual({ type: "lead_status_changed", status: "lost" });
    const created = build_definition(form_with({}, { trigger: "lead_created", trigger_status: "lost" }));
    expect(created.ok && created.dsl.trigger).toEqual({ type: "lead_created" });
  });

  it("loads a stored sequence back into the same definition", () => {
    const dsl = {
      trigger: { type: "lead_status_changed" as const, status: "following" as const },
      steps: [
        { wait_hours: 0, send: { binding_id: "b1", text: "一" } },
        {
          wait_hours: 48,
          when: { lead_status: "new" as const, lead_score_gte: 0 },
          send: { binding_id: "b1", text: "二", recipient_id: "123" },
          else: { binding_id: "b1", text: "三", recipient_id: "123" },
        },
      ],
    };
    const form = form_from_sequence({ id: "s", name: "老序列", status: "paused", dsl });
    expect(form.steps[1]).toMatchObject({ wait: "48", condition: "new", threshold: "0", recipient: "123", else_text: "三" });
    expect(build_definition(form)).toEqual({ ok: true, name: "老序列", dsl });
  });
});

describe("message recipients", () => {
  const peer = (user_id: string, username = ""): DmPeer => ({
    user_id, username, display_name: user_id, avatar_url: null, last_text: "", last_direction: "inbound",
  });

  it.each([
    ["@maya", { user_id: "@maya", username: "maya", display_name: "maya" }, "@maya"],
    ["  12345 ", { user_id: "12345", username: "", display_name: "12345" }, "12345"],
  ])("types %j as a recipient", (text, expected, handle) => {
    const entry = typed_recipient(text);
    expect(entry).toMatchObject({ ...expected, last_text: "尚未发送消息", last_direction: "outbound", avatar_url: null });
    expect(handle_of(entry!)).toBe(handle);
  });

  it("ignores blank input and a recipient already added", () => {
    expect(typed_recipient("   ")).toBeNull();
    const one = add_recipient([], typed_recipient("@a")!);
    expect(add_recipient(one, typed_recipient("@a")!)).toHaveLength(1);
    expect(add_recipient(one, typed_recipient("@b")!).map((p) => p.user_id)).toEqual(["@b", "@a"]);
  });

  it("lists added entries first without repeating a loaded peer", () => {
    const list = recipient_list([peer("2"), peer("@x")], [peer("1"), peer("2"), peer("3")]);
    expect(list.map((p) => p.user_id)).toEqual(["2", "@x", "1", "3"]);
  });

  it("keeps a selection that is still loaded, else the first peer, else none", () => {
    expect(keep_selection("2", [peer("1"), peer("2")])).toBe("2");
    expect(keep_selection("@x", [peer("1"), peer("2")])).toBe("1");
    expect(keep_selection(null, [])).toBeNull();
  });

  it("replaces the typed entry by the resolved peer after a send", () => {
    const added = [peer("@maya"), peer("@other"), peer("777")];
    expect(drop_sent(added, "@maya", "777").map((p) => p.user_id)).toEqual(["@other"]);
  });
});
