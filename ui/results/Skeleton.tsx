// Shimmering placeholders shown while a result or a chart is on its way.
import { palette } from "../picture";

export function Skeleton({ width, height = 12, radius = 6 }: { width: number | string; height?: number; radius?: number }) {
  return <div data-testid="skeleton" className="tovra-shimmer" style={{ width, height, borderRadius: radius }} />;
}

export function ChartSkeleton() {
  return (
    <div data-testid="chart-skeleton" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <Skeleton width={160} height={10} />
      <div
        style={{
          position: "relative",
          minHeight: 160,
          flex: 1,
          borderLeft: `1px dashed ${palette.hairline}`,
          borderBottom: `1px dashed ${palette.hairline}`,
        }}
      >
        <div className="tovra-shimmer" style={{ position: "absolute", inset: 8, borderRadius: 8, opacity: 0.7 }} />
      </div>
      <Skeleton width={120} height={10} />
    </div>
  );
}
