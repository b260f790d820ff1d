import type { ReactNode } from "react";
import { format_datetime } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { DECISION_LOOK, json_block_text, object_text, result_text, text_or_missing, type AuditEntry } from "./audit_rules";

function Field({ label, children, wide = false }: { label: string; children: ReactNode; wide?: boolean }) {
  return (
    <div className={wide ? "col-span-2 min-w-0" : "min-w-0"}>
      <dt className="text-xs text-fg-muted">{label}</dt>
      <dd className="mt-0.5 break-all text-sm text-fg">{children}</dd>
    </div>
  );
}

function JsonBlock({ label, value }: { label: string; value: unknown }) {
  return (
    <section className="flex min-w-0 flex-col gap-1">
      <h3 className="text-xs font-medium text-fg-muted">{label}</h3>
      <pre
        tabIndex={0}
        aria-label={label}
        className="max-h-56 overflow-auto whitespace-pre rounded-md border border-line bg-muted px-3 py-2 font-mono text-xs text-fg"
      >
        {json_block_text(value)}
      </pre>
    </section>
  );
}

export function AuditDetailDialog({ entry, on_close }: { entry: AuditEntry | null; on_close: () => void }) {
  return (
    <Dialog
      open={entry !== null}
      onOpenChange={(open) => {
        if (!open) on_close();
      }}
    >
      {entry ? (
        <DialogContent className="sm:max-w-2xl">
          <DialogHeader>
            <DialogTitle>留痕详情</DialogTitle>
            <DialogDescription>审计 ID：{entry.id}</DialogDescription>
          </DialogHeader>
          <dl className="grid grid-cols-2 gap-x-6 gap-y-3">
            <Field label="动作">
              <span className="font-mono">{entry.action}</span>
            </Field>
            <Field label="判定">
              <Badge variant={DECISION_LOOK[entry.decision]?.variant ?? "secondary"}>
                {DECISION_LOOK[entry.decision]?.label ?? entry.decision}
              </Badge>
            </Field>
            <Field label="操作人">{text_or_missing(entry.actor_name)}</Field>
            <Field label="通道">{text_or_missing(entry.actor_channel)}</Field>
            <Field label="对象">{object_text(entry)}</Field>
            <Field label="时间">{format_datetime(entry.created_at)}</Field>
            <Field label="结果">{result_text(entry)}</Field>
            <Field label="请求 ID">
              <span className="font-mono">{text_or_missing(entry.request_id)}</span>
            </Field>
            <Field label="来源 IP">{text_or_missing(entry.ip_address)}</Field>
            <Field label="设备" wide>
              {text_or_missing(entry.device)}
            </Field>
          </dl>
          <div className="grid gap-3">
            <JsonBlock label="变更前" value={entry.before} />
            <JsonBlock label="变更后" value={entry.after} />
          </div>
        </DialogContent>
      ) : null}
    </Dialog>
  );
}
