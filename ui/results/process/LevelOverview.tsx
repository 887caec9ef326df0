// The diagram of a large Markov chain aggregated by number of failed events: one circle per level,
// sized by its state count, joined by arrows as thick as the level's outgoing transitions.
import type { ProcessLevel } from "../../analysis";
import { palette } from "../../picture";

const Y = 96;

export interface PlacedLevel {
  level: ProcessLevel;
  x: number;
  r: number;
}

/** The circles of the levels and the picture's width. */
export function levelOverviewLayout(levels: readonly ProcessLevel[]): { placed: PlacedLevel[]; width: number; maxOut: number } {
  const maxStates = Math.max(1, ...levels.map((l) => l.states));
  const maxOut = Math.max(1, ...levels.map((l) => l.out_transitions));
  const placed = levels.map((level, k) => ({ level, x: 70 + 96 * k, r: 15 + 17 * Math.sqrt(level.states / maxStates) }));
  return { placed, width: 80 + 96 * Math.max(0, levels.length - 1) + 60, maxOut };
}

export function LevelOverview({ levels, totalStates }: { levels: readonly ProcessLevel[]; totalStates: number }) {
  const { placed, width, maxOut } = levelOverviewLayout(levels);
  return (
    <svg data-testid="process-overview" width={width} height={172} viewBox={`0 0 ${width} 172`} style={{ display: "block", overflow: "visible" }}>
      <text x={40} y={16} fontSize={11} fill={palette.ink2}>
        {`按「已失效事件数」聚合 · ${totalStates} 个状态 → ${levels.length} 层`}
      </text>
      {placed.slice(0, -1).map((p, k) => {
        const next = placed[k + 1];
        const from = p.x + p.r + 2;
        const to = next.x - next.r - 6;
        if (to <= from) return null;
        const width = 3 + (13 * p.level.out_transitions) / maxOut;
        // The head is drawn as its own triangle, a little wider than the line, so thick lines keep a small head.
        const head = Math.min(8, to - from);
        const half = width / 2 + 3;
        return (
          <g key={"flow" + k} data-testid="overview-flow" opacity={0.45}>
            <path d={`M${from} ${Y} L${to - head} ${Y}`} stroke={palette.edge} strokeWidth={width} fill="none" />
            <path d={`M${to - head} ${Y - half} L${to} ${Y} L${to - head} ${Y + half} Z`} fill={palette.edge} />
          </g>
        );
      })}
      {placed.map(({ level, x, r }, k) => {
        const top = level.top_failed_states > 0;
        return (
          <g key={"level" + k} data-testid="overview-level">
            <circle cx={x} cy={Y} r={r} fill={top ? palette.accentSoft : palette.well} stroke={top ? palette.accent : palette.ink2} strokeWidth={level.out_transitions === 0 ? 2.6 : 1.8} />
            <text x={x} y={Y + 4.5} textAnchor="middle" fontFamily="ui-monospace, Menlo, Consolas, monospace" fontSize={12.5} fill={palette.ink}>
              {level.states}
            </text>
            <text x={x} y={144 + Math.max(26, r)} textAnchor="middle" fontSize={10.5} fill={palette.ink2}>
              {level.failed_count === 0 ? "初态" : `失效 ${level.failed_count}`}
            </text>
            {top && (
              <text x={x} y={Y - r - 6} textAnchor="middle" fontSize={10} fill={palette.accent}>
                {`顶失效 ${level.top_failed_states}`}
              </text>
            )}
          </g>
        );
      })}
    </svg>
  );
}
