// Submitting a generation request and following its task until the produced
// assets are saved into the library. Both the media page's generation dialog and
// the content page's image regeneration go through here.
import { useEffect, useRef, useState } from "react";
import { api_send, type ApiResult } from "@/core/api";
import { cn } from "@/core/cn";
import { clamp_progress, watch_task, type Task } from "@/planning/tasks";
import { save_media_asset } from "./media_api";

export type ImageGenerationRequest = {
  kind: "image";
  prompt: string;
  count: number;
  size: string;
  aspect_ratio: string;
  /** Only when there are any. */
  reference_asset_ids?: string[];
};

export type VideoGenerationRequest = {
  kind: "video";
  prompt: string;
  resolution: string;
  ratio: string;
  duration: number;
  /** "asset://{id}" */
  first_frame?: string;
  last_frame?: string;
  reference_images?: string[];
  reference_videos?: string[];
  /** Omitted for the model's default. */
  generate_audio?: boolean;
  return_last_frame?: true;
  draft?: true;
};

export type GenerationRequest = ImageGenerationRequest | VideoGenerationRequest;

export function post_generation(request: GenerationRequest): Promise<ApiResult<{ task_id: string }>> {
  return api_send<{ task_id: string }>("/media-assets/generate", { method: "POST", body: request });
}

/** How a video request names a library asset. */
export function asset_ref(id: string): string {
  return `asset://${id}`;
}

export const NO_ASSETS_TEXT = "生成完成但没有返回素材，请重试";
export const CANCELED_TEXT = "生成已取消";
export const EXPIRED_TEXT = "生成已过期";

const ACTIVE_STATUSES = new Set(["queued", "dispatched", "running"]);

/** The line under the form while a task is followed. */
export function generation_status_text(task: Pick<Task, "status" | "stage" | "progress" | "error_message">): string {
  switch (task.status) {
    case "succeeded":
      return "生成完成，正在保存…";
    case "failed":
      return `生成失败：${task.error_message || "未知原因"}`;
    case "canceled":
      return CANCELED_TEXT;
    case "expired":
      return EXPIRED_TEXT;
    default:
      return `生成中：${task.stage || "排队"}（${Math.round(clamp_progress(task.progress))}%）`;
  }
}

/** The bar's percentage while the task is queued, dispatched or running (never below 5 so it shows); null otherwise. */
export function generation_progress_value(task: Pick<Task, "status" | "progress">): number | null {
  if (!ACTIVE_STATUSES.has(task.status)) return null;
  return Math.max(5, Math.round(clamp_progress(task.progress)));
}

/** The produced asset ids: the non-empty strings of `asset_ids` when it is a list, else a non-empty `asset_id`. */
export function generated_asset_ids(result: Task["result"]): string[] {
  if (!result) return [];
  const { asset_ids, asset_id } = result as { asset_ids?: unknown; asset_id?: unknown };
  if (Array.isArray(asset_ids)) return asset_ids.filter((id): id is string => typeof id === "string" && id !== "");
  return typeof asset_id === "string" && asset_id !== "" ? [asset_id] : [];
}

export type GenerationOutcome = { ok: true; asset_ids: string[] } | { ok: false; message: string };

/** Saves every id into the library at once; the first refusal (in the order of the ids) is the outcome. */
export async function save_generated_assets(ids: readonly string[]): Promise<GenerationOutcome> {
  if (ids.length === 0) return { ok: false, message: NO_ASSETS_TEXT };
  const results = await Promise.all(ids.map((id) => save_media_asset(id)));
  const refused = results.find((r) => !r.ok);
  return refused ? { ok: false, message: refused.message } : { ok: true, asset_ids: [...ids] };
}

export type GenerationPhase = "idle" | "generating" | "saving" | "ended";

export type GenerationFollow = {
  phase: GenerationPhase;
  task: Task | null;
  /** Null before the first read. */
  status_text: string | null;
  progress: number | null;
  /** A failed read of the task. */
  watch_error: string | null;
};

/**
 * Follows a generation task with `watch_task`. When it succeeds (once per task),
 * the produced assets are saved into the library and `on_finished` hears the ids,
 * or the text to show when none came back or a save was refused. A failed,
 * canceled or expired task ends the follow with its status line. The callback is
 * dropped when the caller has moved to another task (or none) meanwhile.
 */
export function use_generation_task(
  task_id: string | null,
  on_finished: (outcome: GenerationOutcome) => void,
): GenerationFollow {
  const watch = watch_task(task_id);
  const task = watch.task && task_id ? watch.task : null;
  const [saving_id, set_saving_id] = useState<string | null>(null);
  const handled = useRef<string | null>(null);
  const current_id = useRef(task_id);
  current_id.current = task_id;
  const callback = useRef(on_finished);
  callback.current = on_finished;

  const succeeded_id = task?.status === "succeeded" ? task_id : null;
  useEffect(() => {
    if (!succeeded_id || !task || handled.current === succeeded_id) return;
    handled.current = succeeded_id;
    set_saving_id(succeeded_id);
    void save_generated_assets(generated_asset_ids(task.result)).then((outcome) => {
      set_saving_id((current) => (current === succeeded_id ? null : current));
      if (current_id.current === succeeded_id) callback.current(outcome);
    });
  }, [succeeded_id, task]);

  let phase: GenerationPhase = "idle";
  if (task_id) {
    if (saving_id === task_id || task?.status === "succeeded") phase = "saving";
    // A failed read stops the polling, so the user may submit again.
    else if (watch.error_message || (task && ["failed", "canceled", "expired"].includes(task.status))) phase = "ended";
    else phase = "generating";
  }
  return {
    phase,
    task,
    status_text: task ? generation_status_text(task) : null,
    progress: task ? generation_progress_value(task) : null,
    watch_error: task_id ? watch.error_message : null,
  };
}

/** The status line, the progress bar while the task runs, and a failed read in the danger colour. */
export function GenerationStatus(props: { follow: GenerationFollow; className?: string }) {
  const { status_text, progress, watch_error, task } = props.follow;
  if (status_text === null && watch_error === null) return null;
  const failed = task?.status === "failed" || task?.status === "expired";
  return (
    <div data-slot="generation-status" className={cn("flex flex-col gap-2 text-sm", props.className)}>
      {status_text !== null ? (
        <p role="status" className={failed ? "text-danger" : "text-fg-secondary"}>
          {status_text}
        </p>
      ) : null}
      {progress !== null ? (
        <div
          role="progressbar"
          aria-label="生成进度"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress}
          className="h-1.5 w-full overflow-hidden rounded-full bg-muted"
        >
          <div className="h-full rounded-full bg-brand-solid transition-[width] duration-500" style={{ width: `${progress}%` }} />
        </div>
      ) : null}
      {watch_error !== null ? <p className="text-danger">{watch_error}</p> : null}
    </div>
  );
}
