import { lazy, Suspense } from "react";
import type { ChartDirective } from "./chart_directive";

const ChartBlock = lazy(() => import("./chart_block"));

/** The chart, with a box of its final height while the drawing code loads. */
export function LazyChartBlock({ chart }: { chart: ChartDirective }) {
  return (
    <Suspense
      fallback={
        <div data-slot="chart-loading" className="my-3 h-[394px] animate-pulse rounded-md border border-line bg-card" aria-label={`${chart.title}（加载中）`} role="img" />
      }
    >
      <ChartBlock chart={chart} />
    </Suspense>
  );
}
