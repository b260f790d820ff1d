import { use_resource } from "@/core/use_resource";
import type { AttributionReport, ReportRange } from "./types";

export type AttributionReportState = {
  report: AttributionReport | null;
  is_loading: boolean;
  error_message: string | null;
  reload: () => void;
};

/**
 * The attribution report for a range (the service's default without one), read while
 * signed in and again when the range changes. Anonymous visitors get neither a report
 * nor a loading state; a failure gives no report and the reason.
 */
export function use_attribution_report(range?: ReportRange | null): AttributionReportState {
  const path = range ? `/attribution/report?range=${encodeURIComponent(range)}` : "/attribution/report";
  // The client gives every failure a message (the service's, or one for the status or
  // the network), so the report never needs a text of its own.
  const { data, is_loading, error_message, reload } = use_resource<AttributionReport>(path);
  return { report: data, is_loading, error_message, reload };
}
