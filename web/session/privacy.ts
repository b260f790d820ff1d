import { useCallback, useEffect, useRef, useState } from "react";
import { ApiError, api_request, api_request_raw, api_send, unwrap_result } from "@/core/api";
import { notify } from "@/core/notify";
import { save_blob } from "@/core/save_blob";

export type ExportStatus = "pending" | "running" | "completed" | "failed" | "expired";

export type ExportJob = {
  id: string;
  status: ExportStatus;
  created_at: string;
  size_bytes: number;
  file_name: string | null;
  error: string | null;
};

export type DeletionRequest = { id: string; scheduled_at: string };

export const EXPORT_STATUS: Record<ExportStatus, { label: string; variant: "warning" | "success" | "danger" | "secondary" }> = {
  pending: { label: "排队中", variant: "warning" },
  running: { label: "导出中", variant: "warning" },
  completed: { label: "可下载", variant: "success" },
  failed: { label: "导出失败", variant: "danger" },
  expired: { label: "已过期", variant: "secondary" },
};

export const EXPORT_WATCH_MS = 3000;

export function format_size(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function export_file_name(job: Pick<ExportJob, "id" | "file_name">): string {
  return job.file_name || `data-export-${job.id.slice(0, 8)}.json`;
}

export function is_export_active(jobs: readonly ExportJob[]): boolean {
  return jobs.some((job) => job.status === "pending" || job.status === "running");
}

/** Export jobs and the closure request of the signed-in account, alive while the dialog is open. */
export function use_privacy() {
  const [jobs, set_jobs] = useState<ExportJob[]>([]);
  const [deletion, set_deletion] = useState<DeletionRequest | null>(null);
  const [is_loading, set_loading] = useState(true);
  const [error_message, set_error] = useState<string | null>(null);
  const [is_submitting, set_submitting] = useState(false);
  const [generation, set_generation] = useState(0);
  const alive = useRef(true);
  // Tickets of loads: the latest one started, and the latest one started before the
  // last change the user made here. A load no newer than that change read the state
  // from before it (the export watch runs beside the actions) and must not undo it.
  const latest = useRef(0);
  const stale_up_to = useRef(0);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const reload = useCallback(() => set_generation((n) => n + 1), []);

  useEffect(() => {
    const ticket = ++latest.current;
    // Whether this answer may be shown; one that a change overtook is replaced by a fresh read.
    const usable = () => {
      if (!alive.current || ticket !== latest.current) return false;
      if (ticket > stale_up_to.current) return true;
      reload();
      return false;
    };
    Promise.all([
      api_request<ExportJob[]>("/privacy/export", { silent: true }),
      api_request<DeletionRequest | null>("/privacy/deletion", { silent: true }),
    ]).then(
      ([job_list, request]) => {
        if (!usable()) return;
        set_jobs(Array.isArray(job_list) ? job_list : []);
        set_deletion(request ?? null);
        set_error(null);
        set_loading(false);
      },
      (error: unknown) => {
        if (!usable()) return;
        set_jobs([]);
        set_deletion(null);
        set_error(error instanceof Error && error.message ? error.message : "隐私数据加载失败");
        set_loading(false);
      },
    );
  }, [generation, reload]);

  // Follow running exports until none is left pending or running.
  const active = is_export_active(jobs);
  useEffect(() => {
    if (!active || is_loading) return;
    const timer = setTimeout(reload, EXPORT_WATCH_MS);
    return () => clearTimeout(timer);
  }, [active, is_loading, jobs, reload]);

  async function run<T>(action: () => Promise<T>): Promise<T> {
    set_submitting(true);
    try {
      return await action();
    } finally {
      if (alive.current) set_submitting(false);
    }
  }

  /** Called once a change has been accepted by the service, before it is shown. */
  function changed(): void {
    stale_up_to.current = latest.current;
  }

  const request_export = () =>
    run(async () => {
      const job = unwrap_result(await api_send<ExportJob>("/privacy/export", { method: "POST" }));
      changed();
      if (alive.current) set_jobs((prev) => [job, ...prev.filter((other) => other.id !== job.id)]);
      notify.success("已提交导出任务，完成后可在此下载");
      return job;
    });

  const download = (job: ExportJob) =>
    run(async () => {
      try {
        const response = await api_request_raw(`/privacy/export/${encodeURIComponent(job.id)}/download`);
        save_blob(await response.blob(), export_file_name(job));
      } catch (error) {
        // The raw client leaves network failures to the caller.
        if (!(error instanceof ApiError) && !(error instanceof DOMException && error.name === "AbortError")) {
          notify.error("下载失败，请检查网络后重试");
        }
        throw error;
      }
    });

  const send_code = () => run(async () => void unwrap_result(await api_send("/privacy/sms-codes", { method: "POST" })));

  const submit_deletion = (code: string, reason: string) =>
    run(async () => {
      const request = unwrap_result(
        await api_send<DeletionRequest>("/privacy/deletion", { method: "POST", body: { code, reason } }),
      );
      changed();
      if (alive.current) set_deletion(request);
      notify.success("注销申请已提交，冷静期内可撤销");
      return request;
    });

  const cancel_deletion = () =>
    run(async () => {
      if (!deletion) return;
      unwrap_result(await api_send(`/privacy/deletion/${encodeURIComponent(deletion.id)}`, { method: "DELETE" }));
      changed();
      if (alive.current) set_deletion(null);
    });

  return { jobs, deletion, is_loading, error_message, is_submitting, reload, request_export, download, send_code, submit_deletion, cancel_deletion };
}
