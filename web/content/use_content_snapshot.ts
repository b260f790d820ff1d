import { useCallback, useEffect, useRef, useState } from "react";
import { use_session_user } from "@/core/use_resource";
import { fetch_content_lists, type ContentLists } from "./content_api";
import type { ContentItem, ContentOptions, ContentOverview, PublishRecord, Topic } from "./types";

export type ContentSnapshot = {
  overview: ContentOverview | null;
  topics: Topic[];
  items: ContentItem[];
  records: PublishRecord[];
  options: ContentOptions | null;
  error_message: string | null;
};

export const EMPTY_SNAPSHOT: ContentSnapshot = {
  overview: null,
  topics: [],
  items: [],
  records: [],
  options: null,
  error_message: null,
};

const LOAD_FAILED_TEXT = "内容数据加载失败";

/** The whole snapshot from one load: all five lists, or nothing and the reason. */
export async function load_content_snapshot(fetch_lists: () => Promise<ContentLists> = fetch_content_lists): Promise<ContentSnapshot> {
  try {
    const lists = await fetch_lists();
    return { ...lists, error_message: null };
  } catch (error) {
    const message = error instanceof Error && error.message !== "" ? error.message : LOAD_FAILED_TEXT;
    return { ...EMPTY_SNAPSHOT, error_message: message };
  }
}

export type ContentSnapshotState = {
  snapshot: ContentSnapshot;
  /** True until the first load for the signed-in user has answered. */
  loading: boolean;
  reload: () => Promise<void>;
};

/**
 * Holds the page's snapshot. Each load is numbered and only the newest one may
 * replace the snapshot, so a slow answer never overwrites a later reload's.
 */
export function use_content_snapshot(load: () => Promise<ContentSnapshot> = load_content_snapshot): ContentSnapshotState {
  const user = use_session_user();
  const [state, set_state] = useState<{ user: string | null; snapshot: ContentSnapshot | null }>({ user, snapshot: null });
  const latest = useRef(0);
  const mounted = useRef(true);

  const reload = useCallback(async () => {
    if (user === null) return;
    const ticket = ++latest.current;
    const snapshot = await load();
    if (mounted.current && ticket === latest.current) set_state({ user, snapshot });
  }, [user, load]);

  useEffect(() => {
    mounted.current = true;
    void reload();
    return () => {
      mounted.current = false;
      latest.current += 1;
    };
  }, [reload]);

  const fresh = state.user === user ? state.snapshot : null;
  return { snapshot: fresh ?? EMPTY_SNAPSHOT, loading: user !== null && fresh === null, reload };
}
