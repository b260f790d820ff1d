import { useEffect, useState } from "react";
import { api_request, encode_path_segment } from "@/core/api";
import type { SessionColleague } from "@/agent/chat/types";

const NONE: SessionColleague[] = [];

type Answer = { session_id: string; colleagues: SessionColleague[] };

/**
 * The colleagues configured for a session, read once per session shown. The
 * list is only a backdrop for the runs, so a failed read shows no notice and
 * leaves the panel to the runs alone.
 */
export function use_session_colleagues(session_id: string | null): SessionColleague[] {
  const [answer, set_answer] = useState<Answer | null>(null);
  useEffect(() => {
    if (session_id === null) return;
    let current = true;
    api_request<SessionColleague[]>(`/sessions/${encode_path_segment(session_id)}/colleagues`, { silent: true }).then(
      (list) => {
        if (current) set_answer({ session_id, colleagues: Array.isArray(list) ? list : NONE });
      },
      () => {
        if (current) set_answer({ session_id, colleagues: NONE });
      },
    );
    return () => {
      current = false;
    };
  }, [session_id]);
  return answer !== null && answer.session_id === session_id ? answer.colleagues : NONE;
}
