import { useCallback, useState } from "react";
import type { ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import type { Built } from "./rules";

/**
 * One write of an asset dialog: a failed check or a refused write shows in the dialog,
 * which keeps its input; success says so and lets the dialog close and reload.
 */
export function use_asset_write() {
  const [error, set_error] = useState<string | null>(null);
  const [saving, set_saving] = useState(false);

  const write = async <T, R>(built: Built<T>, send: (value: T) => Promise<ApiResult<R>>, success: string) => {
    if (!built.ok) {
      set_error(built.message);
      return false;
    }
    set_error(null);
    set_saving(true);
    try {
      const result = await send(built.value);
      if (!result.ok) {
        set_error(result.message);
        return false;
      }
      notify.success(success);
      return true;
    } finally {
      set_saving(false);
    }
  };

  const clear_error = useCallback(() => set_error(null), []);
  return { error, saving, write, clear_error };
}
