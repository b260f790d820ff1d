import { useCallback, useEffect, useState } from "react";
import { use_paged_list, use_session_user, type PagedList } from "@/core/use_resource";
import { fetch_approval, fetch_approvals, type ApprovalTab } from "./approval_api";
import type { ApprovalRecord } from "./types";

export type ApprovalState = {
  item: ApprovalRecord | null;
  is_loading: boolean;
  error_message: string | null;
  reload: () => void;
  /** Shows a record the service returned in place of the current one, without reading. */
  apply: (record: ApprovalRecord) => void;
};

type Answer = { key: string; item: ApprovalRecord | null; error_message: string | null };

/**
 * One approval form, read silently while signed in. An answer for another id, user
 * or an older reload is dropped, so a card never shows a form it no longer names.
 */
export function use_approval(id: string): ApprovalState {
  const user = use_session_user();
  const [reload_count, set_reload_count] = useState(0);
  const [answer, set_answer] = useState<Answer | null>(null);
  const key = JSON.stringify([user, id, reload_count]);

  useEffect(() => {
    if (user === null) return;
    let current = true;
    fetch_approval(id).then(
      (item) => {
        if (current) set_answer({ key, item, error_message: null });
      },
      (error: unknown) => {
        const text = error instanceof Error && error.message !== "" ? error.message : "审批单加载失败";
        if (current) set_answer({ key, item: null, error_message: text });
      },
    );
    return () => {
      current = false;
    };
  }, [user, id, key]);

  const reload = useCallback(() => set_reload_count((n) => n + 1), []);
  const apply = useCallback((record: ApprovalRecord) => set_answer({ key, item: record, error_message: null }), [key]);

  const fresh = answer !== null && answer.key === key;
  return {
    item: fresh ? answer.item : null,
    is_loading: user !== null && !fresh,
    error_message: fresh ? answer.error_message : null,
    reload,
    apply,
  };
}

/** The approvals list of one tab; a tab is its own filter. */
export function use_approvals(tab: ApprovalTab): PagedList<ApprovalRecord> {
  return use_paged_list((page, page_size) => fetch_approvals(tab, page, page_size), { filter_key: tab, page_size: 20 });
}
