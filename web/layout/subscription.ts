import { useEffect } from "react";
import { use_resource } from "@/core/use_resource";

export const CREDITS_CHANGED_EVENT = "billing:credits-changed";

type Credits = { subscription?: { current_period_end?: string | null } | null };

/** The user's subscription (null when none or not loaded), re-read when the balance changes. */
export function use_subscription() {
  const credits = use_resource<Credits>("/billing/credits");
  const { reload } = credits;
  useEffect(() => {
    window.addEventListener(CREDITS_CHANGED_EVENT, reload);
    return () => window.removeEventListener(CREDITS_CHANGED_EVENT, reload);
  }, [reload]);
  return credits.data?.subscription ?? null;
}
