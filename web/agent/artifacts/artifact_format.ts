// How an artifact's size and time read in its row.
import { MISSING, format_date, format_time } from "@/core/format";

const MEGABYTE = 1024 * 1024;

/** "—" for nothing, kilobytes with one decimal below a megabyte, else megabytes. */
export function format_artifact_size(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return MISSING;
  if (bytes < MEGABYTE) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / MEGABYTE).toFixed(1)} MB`;
}

/** Month/day and hour:minute in Shanghai, for example 03/14 09:05; "—" when unreadable. */
export function format_artifact_time(created_at: string | null | undefined): string {
  const date = format_date(created_at);
  if (date === MISSING) return MISSING;
  // format_date gives "YYYY/MM/DD"; the row has room for the month and day only.
  return `${date.slice(date.indexOf("/") + 1)} ${format_time(created_at)}`;
}
