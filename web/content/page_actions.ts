import type { ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import type { ContentPageActions } from "./types";

/**
 * Sends one change under the page's busy flag, then shows the outcome: the
 * service's message on failure, or `success` and a fresh snapshot. The flag stays
 * set through the reload so nothing can be pressed against the old rows.
 * `applied` receives what the service answered before the reload starts, for a
 * view that shows the changed record at once.
 */
export async function run_change<T>(
  actions: ContentPageActions,
  send: () => Promise<ApiResult<T>>,
  success: string,
  applied?: (data: T) => void,
): Promise<boolean> {
  actions.set_busy(true);
  try {
    const result = await send();
    if (!result.ok) {
      notify.error(result.message);
      return false;
    }
    applied?.(result.data as T);
    notify.success(success);
    await actions.reload();
    return true;
  } finally {
    actions.set_busy(false);
  }
}
