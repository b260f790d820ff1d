import { useEffect, useState } from "react";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Textarea } from "@/core/ui/textarea";
import { InlineAlert } from "@/core/views/inline_alert";
import { save_sequence } from "./api";
import {
  MAX_TEXT, add_step, build_definition, can_add_step, can_delete_step, delete_step, form_from_sequence, new_form,
  type SequenceForm, type StepForm,
} from "./sequence_form";
import { LEAD_STATUS_ORDER, SEQUENCE_STATUS, TRIGGER_LABELS, lead_status_label, type DmBinding, type Sequence } from "./types";

export type SequenceEditorProps = {
  /** null: closed; "new": a new sequence; else the sequence to edit. */
  target: Sequence | "new" | null;
  bindings: DmBinding[];
  onClose: () => void;
  onSaved: () => void;
};

const ANY = "any";

/** "新建序列" / "编辑序列": the whole definition, checked here before anything is sent. */
export function SequenceEditor({ target, bindings, onClose, onSaved }: SequenceEditorProps) {
  const active = bindings.filter((b) => b.status === "active");
  const [form, set_form] = useState<SequenceForm>(() => new_form(active));
  const [error, set_error] = useState<string | null>(null);
  const [saving, set_saving] = useState(false);

  useEffect(() => {
    if (target === null) return;
    set_form(target === "new" ? new_form(bindings.filter((b) => b.status === "active")) : form_from_sequence(target));
    set_error(null);
    // Only a new opening starts the form over; later binding reloads keep what was typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [target]);

  const patch_step = (key: number, change: Partial<StepForm>) =>
    set_form((f) => ({ ...f, steps: f.steps.map((s) => (s.key === key ? { ...s, ...change } : s)) }));

  async function save() {
    const built = build_definition(form);
    if (!built.ok) {
      set_error(built.message);
      return;
    }
    set_error(null);
    set_saving(true);
    const id = target !== null && target !== "new" ? target.id : null;
    const result = await save_sequence(id, { name: built.name, dsl: built.dsl, status: form.status });
    set_saving(false);
    if (!result.ok) {
      set_error(result.message);
      return;
    }
    notify.success(id === null ? "序列已创建" : "序列已保存");
    onClose();
    onSaved();
  }

  return (
    <Dialog open={target !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="flex max-h-[90vh] max-w-3xl flex-col">
        <DialogHeader>
          <DialogTitle>{target === "new" ? "新建序列" : "编辑序列"}</DialogTitle>
          <DialogDescription>
            触发后按步骤等待并发送；仅策略为 auto 的步骤到点直发，approval 步骤不发并转人工，失败即终止实例。
          </DialogDescription>
        </DialogHeader>
        <div className="-mx-1 flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-1">
          <div className="grid gap-3 sm:grid-cols-2">
            <div className="flex flex-col gap-1.5 sm:col-span-2">
              <label htmlFor="seq-name" className="text-sm font-medium">
                序列名称
              </label>
              <Input
                id="seq-name"
                placeholder="例如：留资后 3 天跟进"
                value={form.name}
                onChange={(e) => set_form((f) => ({ ...f, name: e.target.value }))}
              />
            </div>
            <div className="flex flex-col gap-1.5">
              <label htmlFor="seq-status" className="text-sm font-medium">
                序列状态
              </label>
              <Select value={form.status} onValueChange={(v) => set_form((f) => ({ ...f, status: v as SequenceForm["status"] }))}>
                <SelectTrigger id="seq-status" className="w-full">
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {(Object.keys(SEQUENCE_STATUS) as (keyof typeof SEQUENCE_STATUS)[]).map((s) => (
                    <SelectItem key={s} value={s}>
                      {SEQUENCE_STATUS[s].label}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
            <div className="flex flex-col gap-1.5">
              <label htmlFor="seq-trigger" className="text-sm font-medium">
                触发方式
              </label>
              <Select value={form.trigger} onValueChange={(v) => set_form((f) => ({ ...f, trigger: v as SequenceForm["trigger"] }))}>
                <SelectTrigger id="seq-trigger" className="w-full">
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {(Object.keys(TRIGGER_LABELS) as (keyof typeof TRIGGER_LABELS)[]).map((t) => (
                    <SelectItem key={t} value={t}>
                      {TRIGGER_LABELS[t]}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
            {form.trigger === "lead_status_changed" ? (
              <div className="flex flex-col gap-1.5">
                <label htmlFor="seq-trigger-status" className="text-sm font-medium">
                  触发状态
                </label>
                <Select
                  value={form.trigger_status}
                  onValueChange={(v) => set_form((f) => ({ ...f, trigger_status: v as SequenceForm["trigger_status"] }))}
                >
                  <SelectTrigger id="seq-trigger-status" className="w-full">
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    {LEAD_STATUS_ORDER.map((s) => (
                      <SelectItem key={s} value={s}>
                        {lead_status_label(s)}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              </div>
            ) : null}
          </div>
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-medium">步骤（最多 10 步）</h3>
            <Button size="sm" variant="outline" disabled={!can_add_step(form)} onClick={() => set_form((f) => add_step(f, active))}>
              添加步骤
            </Button>
          </div>
          {form.steps.map((s, i) => (
            <fieldset key={s.key} data-slot="sequence-step" className="flex flex-col gap-3 rounded-md border border-line p-3">
              <div className="flex items-center justify-between">
                <legend className="text-sm font-medium">第 {i + 1} 步</legend>
                <Button
                  size="xs"
                  variant="ghost"
                  disabled={!can_delete_step(form)}
                  onClick={() => set_form((f) => delete_step(f, s.key))}
                >
                  删除
                </Button>
              </div>
              <div className="grid gap-3 sm:grid-cols-2">
                <div className="flex flex-col gap-1.5">
                  <label htmlFor={`wait-${s.key}`} className="text-xs text-fg-secondary">
                    等待小时数
                  </label>
                  <Input
                    id={`wait-${s.key}`}
                    inputMode="numeric"
                    placeholder="24"
                    value={s.wait}
                    onChange={(e) => patch_step(s.key, { wait: e.target.value })}
                  />
                </div>
                <div className="flex flex-col gap-1.5">
                  <label htmlFor={`cond-${s.key}`} className="text-xs text-fg-secondary">
                    执行条件
                  </label>
                  <Select
                    value={s.condition || ANY}
                    onValueChange={(v) => patch_step(s.key, { condition: v === ANY ? "" : (v as StepForm["condition"]) })}
                  >
                    <SelectTrigger id={`cond-${s.key}`} className="w-full">
                      <SelectValue />
                    </SelectTrigger>
                    <SelectContent>
                      <SelectItem value={ANY}>不限</SelectItem>
                      {LEAD_STATUS_ORDER.map((st) => (
                        <SelectItem key={st} value={st}>
                          线索为「{lead_status_label(st)}」
                        </SelectItem>
                      ))}
                    </SelectContent>
                  </Select>
                </div>
                <div className="flex flex-col gap-1.5">
                  <label htmlFor={`binding-${s.key}`} className="text-xs text-fg-secondary">
                    私信账号
                  </label>
                  <Select
                    value={s.binding_id}
                    onValueChange={(v) => patch_step(s.key, { binding_id: v })}
                    disabled={active.length === 0}
                  >
                    <SelectTrigger id={`binding-${s.key}`} className="w-full data-[placeholder]:text-fg-muted">
                      <SelectValue placeholder={active.length === 0 ? "请先绑定私信账号" : "选择账号"} />
                    </SelectTrigger>
                    <SelectContent>
                      {active.map((b) => (
                        <SelectItem key={b.id} value={b.id}>
                          {b.channel_name} · {b.account_name}
                        </SelectItem>
                      ))}
                    </SelectContent>
                  </Select>
                </div>
                <div className="flex flex-col gap-1.5">
                  <label htmlFor={`score-${s.key}`} className="text-xs text-fg-secondary">
                    分数门槛（可选，0–100；与条件同时满足才发正文）
                  </label>
                  <Input
                    id={`score-${s.key}`}
                    inputMode="numeric"
                    placeholder="留空表示不限"
                    value={s.threshold}
                    onChange={(e) => patch_step(s.key, { threshold: e.target.value })}
                  />
                </div>
              </div>
              <Input
                aria-label={`第 ${i + 1} 步收件人`}
                placeholder="收件人 ID 或 @用户名（同通道线索可留空）"
                value={s.recipient}
                onChange={(e) => patch_step(s.key, { recipient: e.target.value })}
              />
              <Textarea
                aria-label={`第 ${i + 1} 步消息正文`}
                placeholder="该步骤发送的消息正文"
                maxLength={MAX_TEXT}
                rows={2}
                value={s.text}
                onChange={(e) => patch_step(s.key, { text: e.target.value })}
              />
              <Textarea
                aria-label={`第 ${i + 1} 步未命中消息`}
                placeholder="条件未命中时发送的消息（可选；留空则跳过该步）"
                maxLength={MAX_TEXT}
                rows={2}
                value={s.else_text}
                onChange={(e) => patch_step(s.key, { else_text: e.target.value })}
              />
            </fieldset>
          ))}
          <p className="text-xs text-fg-muted">
            退出条件固定为「线索已转化 / 已流失」；任一触达失败也会终止实例。
            步骤到点后若策略为 approval，实例直接终止转人工，不会继续下一步。
          </p>
          {error ? <InlineAlert variant="error" message={error} /> : null}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button onClick={() => void save()} disabled={saving}>
            {saving ? "保存中…" : "保存"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
