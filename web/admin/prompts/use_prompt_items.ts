import { useCallback, useEffect, useState } from "react";
import { api_request } from "@/core/api";
import { use_session_user } from "@/core/use_resource";
import type { PromptItem } from "./types";

const LOAD_FAILED = "提示词视图加载失败";

export interface PromptItems {
  items: PromptItem[];
  is_loading: boolean;
  error_message: string | null;
  reload: () => void;
}

/** The prompt list, read silently; an answer for an earlier load or user is dropped. */
export function use_prompt_items(): PromptItems {
  const user = use_session_user();
  const [items, set_items] = useState<PromptItem[]>([]);
  const [is_loading, set_loading] = useState(true);
  const [error_message, set_error] = useState<string | null>(null);
  const [reload_count, set_reload_count] = useState(0);

  useEffect(() => {
    if (user === null) return;
    let current = true;
    set_loading(true);
    api_request<PromptItem[]>("/prompts", { silent: true }).then(
      (list) => {
        if (!current) return;
        set_items(Array.isArray(list) ? list : []);
        set_error(null);
        set_loading(false);
      },
      (error: unknown) => {
        if (!current) return;
        const reason = error instanceof Error ? error.message : "";
        set_items([]);
        set_error(reason && reason !== LOAD_FAILED ? `${LOAD_FAILED}：${reason}` : LOAD_FAILED);
        set_loading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [user, reload_count]);

  const reload = useCallback(() => set_reload_count((n) => n + 1), []);
  return { items, is_loading, error_message, reload };
}
