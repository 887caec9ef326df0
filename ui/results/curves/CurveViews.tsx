// The analysis view's two time charts of the active document: the unreliability F(t) with its end
// point (and, for a Markov or Monte Carlo curve with fixed-probability events, how those entered it)
// and the failure density f(t) with its peak. Both fetch the curve themselves.
import type { ReactNode } from "react";
import { formatProb, type CurvePoint } from "../../analysis";
import { palette } from "../../picture";
import { CurveChart } from "./CurveChart";
import { curveCase, curveMethodLabel, densityPeak, densityPoints, densityText, fixedProbNote } from "./curveData";
import { ChartSkeleton } from "../Skeleton";
import { useActiveCurve, type ActiveCurve } from "./useCurve";

const column = { display: "flex", flexDirection: "column", gap: 6, height: "100%", minHeight: 0 } as const;
const caption = { fontSize: 11.5, color: palette.ink2 } as const;
const plain = (text: string, color: string = palette.ink3, fontSize = 12.5) => <div style={{ color, fontSize, padding: "8px 0" }}>{text}</div>;

/** The cases both charts share, or null when there is a curve to draw. */
function commonCase(active: ActiveCurve, emptyText: string): ReactNode | CurvePoint[] {
  const c = curveCase(active.record, active.key);
  switch (c.kind) {
    case "no-result":
      return plain("点击『计算』运行分析");
    case "error":
      return plain(c.text, palette.warn, 12);
    case "pending":
      return <ChartSkeleton />;
    case "empty":
      return plain(emptyText, palette.ink3);
    case "curve":
      return c.points;
  }
}

export function UnreliabilityCurve() {
  const active = useActiveCurve();
  const shown = commonCase(active, "此树无 F(t) 曲线");
  if (!Array.isArray(shown) || !active.project) return <>{shown}</>;
  const points = shown as CurvePoint[];
  const last = points[points.length - 1];
  const T = active.project.taskTime;
  const note = fixedProbNote(active.record.result, active.project);
  return (
    <div style={column}>
      <div style={caption}>{"顶事件不可靠度 F(t) · " + curveMethodLabel(active.record.result, active.project)}</div>
      <div data-testid="ft-curve" data-points={points.length} style={{ flex: 1, minHeight: 160 }}>
        <CurveChart points={points} valueKey="unreliability" name="F(t)" format={formatProb} marked={{ t: last.t, value: last.unreliability }} />
      </div>
      <div data-testid="ft-curve-endpoint" style={{ fontSize: 12, color: palette.ink2, fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}>
        {"F(T=" + (typeof T === "number" ? String(T) : "") + ") ≈ " + formatProb(last.unreliability)}
      </div>
      {note && (
        <div data-testid="ft-curve-fixed-note" style={{ fontSize: 11, color: palette.ink3 }}>
          {note}
        </div>
      )}
    </div>
  );
}

export function DensityCurve() {
  const active = useActiveCurve();
  const shown = commonCase(active, "此树无 f(t) 曲线");
  if (!Array.isArray(shown) || !active.project) return <>{shown}</>;
  const points = densityPoints(shown as CurvePoint[]);
  const peak = densityPeak(points);
  if (!peak) {
    return (
      <div data-testid="density-unavailable" style={{ fontSize: 12.5, color: palette.ink3, padding: "8px 0" }}>
        本次求解未能给出失效密度（失效样本不足或退化）。可增大采样次数或改用精确求解后重试。
      </div>
    );
  }
  return (
    <div style={column}>
      <div style={caption}>{"顶事件失效密度 f(t)=dF/dt · " + curveMethodLabel(active.record.result, active.project, true)}</div>
      <div data-testid="density-curve" data-points={points.length} style={{ flex: 1, minHeight: 160 }}>
        <CurveChart points={points} valueKey="density" name="f(t)" format={densityText} marked={{ t: peak.t, value: peak.density }} />
      </div>
      <div data-testid="density-peak" style={{ fontSize: 12, color: palette.ink2, fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}>
        {"峰值 f(" + peak.t + ") ≈ " + densityText(peak.density) + "／单位时间"}
      </div>
    </div>
  );
}
