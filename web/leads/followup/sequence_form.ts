import type { DmBinding, DmMessageSpec, LeadStatus, Sequence, SequenceDsl, SequenceStatus, SequenceStep, TriggerType } from "./types";

export const MAX_STEPS = 10;
export const MAX_TEXT = 1000;
const MAX_WAIT_HOURS = 720;

/** One step as the editor holds it: every field as typed. */
export type StepForm = {
  key: number;
  wait: string;
  condition: LeadStatus | "";
  binding_id: string;
  threshold: string;
  recipient: string;
  text: string;
  else_text: string;
};

export type SequenceForm = {
  name: string;
  status: SequenceStatus;
  trigger: TriggerType;
  trigger_status: LeadStatus;
  steps: StepForm[];
};

let next_key = 1;

/** The first active binding is the default account of a new step. */
export function new_step(bindings: readonly DmBinding[]): StepForm {
  const first = bindings.find((b) => b.status === "active");
  return {
    key: next_key++,
    wait: "24",
    condition: "",
    binding_id: first?.id ?? "",
    threshold: "",
    recipient: "",
    text: "",
    else_text: "",
  };
}

export function new_form(bindings: readonly DmBinding[]): SequenceForm {
  return { name: "", status: "draft", trigger: "manual", trigger_status: "new", steps: [new_step(bindings)] };
}

export function form_from_sequence(sequence: Sequence): SequenceForm {
  const status = (["draft", "active", "paused"] as const).find((s) => s === sequence.status) ?? "draft";
  return {
    name: sequence.name,
    status,
    trigger: sequence.dsl.trigger.type,
    trigger_status: sequence.dsl.trigger.status ?? "new",
    steps: sequence.dsl.steps.map((s) => ({
      key: next_key++,
      wait: String(s.wait_hours),
      condition: s.when?.lead_status ?? "",
      binding_id: s.send.binding_id,
      threshold: s.when?.lead_score_gte === undefined ? "" : String(s.when.lead_score_gte),
      recipient: s.send.recipient_id ?? "",
      text: s.send.text,
      else_text: s.else?.text ?? "",
    })),
  };
}

export function can_add_step(form: SequenceForm): boolean {
  return form.steps.length < MAX_STEPS;
}

export function can_delete_step(form: SequenceForm): boolean {
  return form.steps.length > 1;
}

export function add_step(form: SequenceForm, bindings: readonly DmBinding[]): SequenceForm {
  if (!can_add_step(form)) return form;
  return { ...form, steps: [...form.steps, new_step(bindings)] };
}

export function delete_step(form: SequenceForm, key: number): SequenceForm {
  if (!can_delete_step(form)) return form;
  return { ...form, steps: form.steps.filter((s) => s.key !== key) };
}

/** Length as the service counts it: characters, not UTF-16 units. */
export function char_count(text: string): number {
  return Array.from(text).length;
}

// An integer written in plain digits; "1.5", "1e2" and " " are not.
function parse_whole(text: string): number | null {
  if (!/^\d+$/.test(text)) return null;
  return Number(text);
}

export type Built = { ok: true; name: string; dsl: SequenceDsl } | { ok: false; message: string };

/** The definition the service stores, or the first problem as the editor shows it. */
export function build_definition(form: SequenceForm): Built {
  const name = form.name.trim();
  if (!name) return { ok: false, message: "请填写序列名称" };
  const steps: SequenceStep[] = [];
  for (const [i, s] of form.steps.entries()) {
    const n = i + 1;
    const wait_text = s.wait.trim();
    const wait = wait_text === "" ? 0 : parse_whole(wait_text);
    if (wait === null || wait > MAX_WAIT_HOURS) {
      return { ok: false, message: `第 ${n} 步等待时长必须是 0–720 的整数小时` };
    }
    if (!s.binding_id) return { ok: false, message: `第 ${n} 步未选择私信账号` };
    const text = s.text.trim();
    if (!text) return { ok: false, message: `第 ${n} 步消息正文不能为空` };
    if (char_count(text) > MAX_TEXT) return { ok: false, message: `第 ${n} 步消息正文不能超过 1000 字` };
    const recipient = s.recipient.trim();
    const send: DmMessageSpec = { binding_id: s.binding_id, text };
    if (recipient) send.recipient_id = recipient;
    const threshold_text = s.threshold.trim();
    let threshold: number | null = null;
    if (threshold_text) {
      threshold = parse_whole(threshold_text);
      if (threshold === null || threshold > 100) {
        return { ok: false, message: `第 ${n} 步分数门槛必须是 0–100 的整数` };
      }
    }
    const step: SequenceStep = { wait_hours: wait, send };
    const else_text = s.else_text.trim();
    if (s.condition || threshold !== null) {
      step.when = {};
      if (s.condition) step.when.lead_status = s.condition;
      if (threshold !== null) step.when.lead_score_gte = threshold;
      if (else_text) {
        if (char_count(else_text) > MAX_TEXT) return { ok: false, message: `第 ${n} 步未命中消息不能超过 1000 字` };
        step.else = { ...send, text: else_text };
      }
    } else if (else_text) {
      return { ok: false, message: `第 ${n} 步配置未命中消息时必须同时设置条件` };
    }
    steps.push(step);
  }
  const trigger: SequenceDsl["trigger"] = { type: form.trigger };
  if (form.trigger === "lead_status_changed") trigger.status = form.trigger_status;
  return { ok: true, name, dsl: { trigger, steps } };
}
