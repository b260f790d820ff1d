import { useEffect, useState } from "react";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Button } from "@/core/ui/button";
import { Badge } from "@/core/ui/badge";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import { InlineAlert } from "@/core/views/inline_alert";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { EXPORT_STATUS, format_size, is_export_active, use_privacy } from "./privacy";

export function AccountDataDialog(props: { open: boolean; on_open_change: (open: boolean) => void }) {
  return (
    <Dialog open={props.open} onOpenChange={props.on_open_change}>
      <DialogContent className="max-w-xl">
        <DialogHeader>
          <DialogTitle>账号与数据</DialogTitle>
          <DialogDescription>导出个人数据或申请注销账号；两项操作均仅对当前登录账号生效</DialogDescription>
        </DialogHeader>
        {/* Mounted per opening: the state, the export watch and the code countdown end with the dialog. */}
        {props.open ? <AccountDataBody /> : null}
      </DialogContent>
    </Dialog>
  );
}

const ignore = () => {};

function AccountDataBody() {
  const privacy = use_privacy();
  const [reason, set_reason] = useState("");
  const [code, set_code] = useState("");
  const [resend_left, set_resend_left] = useState(0);

  useEffect(() => {
    if (resend_left <= 0) return;
    const timer = setTimeout(() => set_resend_left((n) => n - 1), 1000);
    return () => clearTimeout(timer);
  }, [resend_left]);

  if (privacy.is_loading) return <p className="py-6 text-center text-sm text-fg-muted">加载中…</p>;

  const busy = privacy.is_submitting;
  const exporting = is_export_active(privacy.jobs);

  async function send_code() {
    try {
      await privacy.send_code();
      set_resend_left(60);
      notify.success("验证码已发送到当前登录手机号");
    } catch {
      // The service's message has been shown.
    }
  }

  async function submit_deletion() {
    try {
      await privacy.submit_deletion(code.trim(), reason.trim());
      set_code("");
      set_reason("");
    } catch {
      // The typed code stays so the user can correct it.
    }
  }

  return (
    <div className="flex flex-col gap-5">
      {privacy.error_message ? <InlineAlert variant="error" message={privacy.error_message} /> : null}
      <section className="flex flex-col gap-3">
        <div className="flex items-start justify-between gap-3">
          <div>
            <h3 className="text-sm font-semibold text-fg">导出我的数据</h3>
            <p className="mt-1 text-xs text-fg-muted">导出本账号的全部业务数据为 JSON 文件，异步生成，完成后可下载</p>
          </div>
          <Button size="sm" disabled={busy || exporting} onClick={() => privacy.request_export().catch(ignore)}>
            {exporting ? "导出中…" : "申请导出"}
          </Button>
        </div>
        {privacy.jobs.length === 0 ? (
          <p className="text-xs text-fg-muted">暂无导出记录</p>
        ) : (
          <ul className="flex flex-col gap-2">
            {privacy.jobs.map((job) => {
              const status = EXPORT_STATUS[job.status] ?? { label: job.status, variant: "secondary" as const };
              return (
                <li key={job.id} data-export-job={job.id} className="rounded-md border border-line bg-page px-3 py-2">
                  <div className="flex items-center gap-3 text-sm">
                    <Badge variant={status.variant}>{status.label}</Badge>
                    <span className="text-fg-secondary">{format_datetime(job.created_at)}</span>
                    {job.status === "completed" ? (
                      <>
                        <span className="text-fg-muted">{format_size(job.size_bytes)}</span>
                        <Button size="xs" variant="outline" className="ml-auto" disabled={busy} onClick={() => privacy.download(job).catch(ignore)}>
                          下载
                        </Button>
                      </>
                    ) : null}
                  </div>
                  {job.error ? <p className="mt-1 text-xs text-danger">{job.error}</p> : null}
                </li>
              );
            })}
          </ul>
        )}
      </section>
      <section className="flex flex-col gap-3 border-t border-line pt-4">
        <div>
          <h3 className="text-sm font-semibold text-fg">注销账号</h3>
          <p className="mt-1 text-xs text-fg-muted">提交后进入 7 天冷静期，期内可撤销；到期将删除全部业务数据、凭证与授权，账号不可恢复</p>
        </div>
        {privacy.deletion ? (
          <>
            <InlineAlert
              variant="info"
              message={`注销申请已提交，将于 ${format_datetime(privacy.deletion.scheduled_at)} 删除全部数据；期间可撤销。`}
            />
            <div>
              <Button size="sm" variant="outline" disabled={busy} onClick={() => privacy.cancel_deletion().catch(ignore)}>
                撤销注销申请
              </Button>
            </div>
          </>
        ) : (
          <>
            <Textarea rows={2} placeholder="注销原因（可选）" value={reason} onChange={(event) => set_reason(event.target.value)} />
            <div className="flex gap-2">
              <Input placeholder="短信验证码" value={code} onChange={(event) => set_code(event.target.value)} className="flex-1" />
              <Button variant="outline" disabled={busy || resend_left > 0} onClick={send_code}>
                {resend_left > 0 ? `${resend_left}s 后重发` : "发送验证码"}
              </Button>
            </div>
            <div>
              <Button variant="destructive" disabled={busy || code.trim() === ""} onClick={submit_deletion}>
                提交注销申请
              </Button>
            </div>
          </>
        )}
      </section>
    </div>
  );
}
