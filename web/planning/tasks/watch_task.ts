import { useCallback, useEffect, useRef, useState } from "react";
import { notify } from "@/core/notify";
import { cancel_task, fetch_task, retry_task } from "./task_api";
import { is_final_for_watch, task_elapsed_seconds, type Task } from "./task_record";

export const WATCH_INTERVAL_MS = 2000;
export const WATCH_READ_FAILED_TEXT = "任务进度读取失败";

export type TaskWatch = {
  /** The last task read, or null before the first read (and for no id). */
  task: Task | null;
  error_message: string | null;
  elapsed_seconds: number;
  /** A cancel or retry is in flight. */
  is_busy: boolean;
  /** Clears the error and reads again at once, polling as before. */
  refresh: () => void;
  cancel: () => Promise<void>;
  retry: () => Promise<void>;
};

type Seen = { id: string | null; task: Task | null; error_message: string | null; elapsed_seconds: number };

const nothing_seen = (id: string | null): Seen => ({ id, task: null, error_message: null, elapsed_seconds: 0 });

function seen_task(id: string, task: Task): Seen {
  return { id, task, error_message: null, elapsed_seconds: task_elapsed_seconds(task, Date.now()) };
}

/**
 * Follows one task for a view: reads it at once, then every 2000 ms until its status
 * is final. A failed read stops the polling until `refresh`. Changing the id or
 * leaving the view stops any pending read; answers for an older id are dropped.
 */
export function watch_task(task_id?: string | null): TaskWatch {
  const id = task_id ? task_id : null;
  const [seen, set_seen] = useState<Seen>(() => nothing_seen(id));
  const [is_busy, set_busy] = useState(false);
  // Bumped to start reading again from the first read.
  const [run, set_run] = useState(0);
  const current_id = useRef(id);
  current_id.current = id;
  const stop_polling = useRef<() => void>(() => {});

  // Nothing of the previous id stays on screen.
  if (seen.id !== id) set_seen(nothing_seen(id));

  useEffect(() => {
    if (!id) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const controller = new AbortController();
    const read = () => {
      fetch_task(id, controller.signal).then(
        (task) => {
          if (!alive) return;
          set_seen(seen_task(id, task));
          if (!is_final_for_watch(task.status)) timer = setTimeout(read, WATCH_INTERVAL_MS);
        },
        (error: unknown) => {
          if (!alive) return;
          const message = error instanceof Error && error.message ? error.message : WATCH_READ_FAILED_TEXT;
          set_seen((prev) => ({ ...prev, error_message: message }));
        },
      );
    };
    const stop = () => {
      alive = false;
      clearTimeout(timer);
      controller.abort();
    };
    stop_polling.current = stop;
    read();
    return stop;
  }, [id, run]);

  const refresh = useCallback(() => {
    set_seen((prev) => ({ ...prev, error_message: null }));
    set_run((n) => n + 1);
  }, []);

  const change = useCallback(
    async (send: (task_id: string) => ReturnType<typeof cancel_task>, restart: boolean) => {
      if (!id) return;
      set_busy(true);
      const result = await send(id);
      set_busy(false);
      if (!result.ok || !result.data) {
        if (!result.ok) notify.error(result.message);
        return;
      }
      if (current_id.current !== id) return;
      const task = result.data;
      if (restart) {
        set_seen(seen_task(id, task));
        set_run((n) => n + 1);
        return;
      }
      set_seen((prev) => ({ ...seen_task(id, task), error_message: prev.error_message }));
      // A final answer ends the polling as a final read would.
      if (is_final_for_watch(task.status)) stop_polling.current();
    },
    [id],
  );

  const cancel = useCallback(() => change(cancel_task, false), [change]);
  const retry = useCallback(() => change(retry_task, true), [change]);

  return { task: seen.task, error_message: seen.error_message, elapsed_seconds: seen.elapsed_seconds, is_busy, refresh, cancel, retry };
}
