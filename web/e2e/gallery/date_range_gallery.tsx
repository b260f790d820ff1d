// The billing date range picker on its own, on a fixed clock, until the account
// pages that use it are built.
import { useState } from "react";
import { DateRangePicker } from "@/billing/date_range_picker";
import { preset_range, range_query } from "@/billing/date_range";

// 17:30 UTC: already the next day in Shanghai, so the UTC day rule shows.
const NOW = new Date("2026-12-16T17:30:00.000Z");

export function DateRangeGallery() {
  const [value, set_value] = useState(() => preset_range("last30", NOW));
  return (
    <main className="flex h-full flex-col gap-4 p-5">
      <h1 className="text-xl font-semibold">时间维度</h1>
      <div>
        <DateRangePicker value={value} onChange={set_value} now={NOW} />
      </div>
      <p data-slot="date-range-query" className="font-mono text-xs text-fg-muted">
        {range_query(value)}
      </p>
    </main>
  );
}
