import { use_resource } from "@/core/use_resource";
import type { AttributionReport, ReportRange } from "./types";

export const REPORT_LOAD_FAILED_TEXT = "内容效果数据加载失败";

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
  const { data, is_loading, error_message, reload } = use_resource<AttributionReport>(path, REPORT_LOAD_FAILED_TEXT);
  return { report: data, is_loading, error_message, reload };
}
