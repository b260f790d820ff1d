import { useCallback, useEffect, useRef, useState } from "react";
import { api_request, api_send, encode_path_segment, unwrap_result } from "@/core/api";
import type { SubagentRole, SubagentRolePatch } from "./types";

export interface SubagentRoles {
  roles: SubagentRole[];
  is_loading: boolean;
  error_message: string | null;
  /** The role whose change is on its way, or null. */
  saving_role: string | null;
  reload: () => void;
  /** Sends one change; resolves with the saved role, or fails after the refusal's notice. */
  update: (role_code: string, patch: SubagentRolePatch) => Promise<SubagentRole>;
}

const LOAD_FAILED = "同事配置加载失败";

function message_of(error: unknown): string {
  return error instanceof Error && error.message !== "" ? error.message : LOAD_FAILED;
}

/** The configured colleague roles, read silently, and their changes. */
export function use_subagent_roles(): SubagentRoles {
  const [roles, set_roles] = useState<SubagentRole[]>([]);
  const [is_loading, set_loading] = useState(true);
  const [error_message, set_error] = useState<string | null>(null);
  const [saving_role, set_saving_role] = useState<string | null>(null);
  const [reload_count, set_reload_count] = useState(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    set_loading(true);
    api_request<SubagentRole[]>("/subagents/roles", { silent: true }).then(
      (list) => {
        if (!current) return;
        set_roles(Array.isArray(list) ? list : []);
        set_error(null);
        set_loading(false);
      },
      (error: unknown) => {
        if (!current) return;
        set_roles([]);
        set_error(message_of(error));
        set_loading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [reload_count]);

  const reload = useCallback(() => set_reload_count((n) => n + 1), []);

  const update = useCallback(async (role_code: string, patch: SubagentRolePatch) => {
    set_saving_role(role_code);
    try {
      const saved = unwrap_result(
        await api_send<SubagentRole>(`/subagents/roles/${encode_path_segment(role_code)}`, { method: "PATCH", body: patch }),
      );
      if (mounted.current) set_roles((list) => list.map((role) => (role.role_code === role_code ? saved : role)));
      return saved;
    } finally {
      if (mounted.current) set_saving_role(null);
    }
  }, []);

  return { roles, is_loading, error_message, saving_role, reload, update };
}
