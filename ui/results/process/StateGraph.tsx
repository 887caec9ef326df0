// The per-state diagram of a small Markov chain as our own SVG: states in columns by failed
// events, transitions as arrows labelled with their event and rate; hovering an edge or a state
// highlights what belongs to it.
import { useId, useState } from "react";
import { subscriptId, type ProcessState, type ProcessTransition } from "../../analysis";
import { palette } from "../../picture";
import { rateText } from "../curves/curveData";
import { NODE_R, stateGraphLayout, type PlacedEdge } from "./stateGraphLayout";

const MONO = "ui-monospace, Menlo, Consolas, monospace";
const FADE = { transition: "opacity 0.12s" } as const;

type Hover = { edge: number } | { node: number } | null;

/** "{X₁,X₂,X₃,…}": at most the first three failed events; nothing for none. */
export function failedEventsText(ids: readonly string[]): string {
  if (ids.length === 0) return "";
  return "{" + ids.slice(0, 3).map(subscriptId).join(",") + (ids.length > 3 ? ",…" : "") + "}";
}

export function StateGraph({ states, transitions }: { states: readonly ProcessState[]; transitions: readonly ProcessTransition[] }) {
  const uid = useId().replace(/[^A-Za-z0-9_-]/g, "");
  const [hover, setHover] = useState<Hover>(null);
  const layout = stateGraphLayout(states, transitions);

  const edgeActive = (e: PlacedEdge) =>
    hover !== null && ("edge" in hover ? hover.edge === e.key : e.transition.from === hover.node || e.transition.to === hover.node);
  const hoveredEdge = hover && "edge" in hover ? layout.edges.find((e) => e.key === hover.edge) : undefined;
  const nodeHighlighted = (index: number) =>
    hover !== null && ("node" in hover ? hover.node === index : hoveredEdge !== undefined && (hoveredEdge.transition.from === index || hoveredEdge.transition.to === index));
  const edgeOpacity = (e: PlacedEdge) => (hover !== null && !edgeActive(e) ? 0.28 : 1);

  const arrowEdge = `arrow-edge-${uid}`;
  const arrowAccent = `arrow-accent-${uid}`;
  return (
    <svg data-testid="process-diagram" width={layout.width} height={layout.height} viewBox={`0 0 ${layout.width} ${layout.height}`} style={{ display: "block" }}>
      <defs>
        {[
          [arrowEdge, palette.edge],
          [arrowAccent, palette.accent],
        ].map(([id, fill]) => (
          <marker key={id} id={id} markerWidth={9} markerHeight={9} refX={8} refY={3} orient="auto" markerUnits="userSpaceOnUse">
            <path d="M0 .4 L7.4 3 L0 5.6 Z" fill={fill} />
          </marker>
        ))}
      </defs>
      {layout.levels.map((level) => (
        <g key={"level" + level}>
          <text x={layout.levelX(level)} y={14} textAnchor="middle" fontSize={9.5} fill={palette.ink3}>
            {level === 0 ? "初态" : `失效 ${level} 个`}
          </text>
          {level > 0 && <line x1={layout.levelX(level) - 66} y1={22} x2={layout.levelX(level) - 66} y2={layout.bottom + 2} stroke={palette.hairline} />}
        </g>
      ))}
      {layout.edges.map((e) => {
        const active = edgeActive(e);
        return (
          <line
            key={"edge" + e.key}
            data-testid="edge-line"
            data-active={active ? "true" : undefined}
            x1={e.x1}
            y1={e.y1}
            x2={e.x2}
            y2={e.y2}
            stroke={active ? palette.accent : palette.edge}
            strokeWidth={active ? 2.4 : 1.5}
            markerEnd={`url(#${active ? arrowAccent : arrowEdge})`}
            opacity={edgeOpacity(e)}
            style={FADE}
          />
        );
      })}
      {layout.edges.map((e) => {
        const active = edgeActive(e);
        const mx = (e.x1 + e.x2) / 2 - 11 * e.uy;
        const my = (e.y1 + e.y2) / 2 + 11 * e.ux + 3;
        return (
          <text
            key={"label" + e.key}
            data-testid="edge-label"
            x={mx}
            y={my}
            textAnchor="middle"
            fontFamily={MONO}
            fontSize={active ? 10.5 : 9.5}
            fontWeight={active ? 700 : 400}
            fill={palette.accent}
            stroke={palette.canvas}
            strokeWidth={3.5}
            paintOrder="stroke"
            opacity={edgeOpacity(e)}
            style={FADE}
          >
            {subscriptId(e.transition.event) + "·" + rateText(e.transition.rate)}
          </text>
        );
      })}
      {layout.states.map(({ state, x, y }) => {
        const top = state.is_top_failed;
        const lit = nodeHighlighted(state.index);
        const events = failedEventsText(state.failed_events);
        return (
          <g key={"state" + state.index} data-testid="state-node" opacity={hover !== null && !lit ? 0.42 : 1} style={FADE}>
            {state.is_absorbing && <circle cx={x} cy={y} r={23.5} fill="none" stroke={top ? palette.accent : palette.ink2} strokeOpacity={top ? 0.55 : 0.35} strokeWidth={1.1} />}
            <circle cx={x} cy={y} r={NODE_R} fill={top ? palette.accentSoft : "#fff"} stroke={top ? palette.accent : palette.ink2} strokeWidth={lit ? 2.8 : 2} />
            <text x={x} y={y + 4} textAnchor="middle" fontFamily={MONO} fontSize={11.5} fill={palette.ink}>
              {"s" + state.index}
            </text>
            {events && (
              <text data-testid="node-events" x={x} y={y + 35} textAnchor="middle" fontFamily={MONO} fontSize={9} fill={palette.ink3} stroke={palette.canvas} strokeWidth={3} paintOrder="stroke">
                {events}
              </text>
            )}
          </g>
        );
      })}
      {layout.edges.map((e) => (
        <line
          key={"hit" + e.key}
          data-testid="edge-hit"
          x1={e.x1}
          y1={e.y1}
          x2={e.x2}
          y2={e.y2}
          stroke="transparent"
          strokeWidth={14}
          style={{ cursor: "pointer" }}
          onMouseEnter={() => setHover({ edge: e.key })}
          onMouseLeave={() => setHover(null)}
        />
      ))}
      {layout.states.map(({ state, x, y }) => (
        <circle
          key={"hitnode" + state.index}
          data-testid="node-hit"
          cx={x}
          cy={y}
          r={23}
          fill="transparent"
          style={{ cursor: "pointer" }}
          onMouseEnter={() => setHover({ node: state.index })}
          onMouseLeave={() => setHover(null)}
        />
      ))}
    </svg>
  );
}

/** The key to the diagram's colours, rings and labels. */
export function StateGraphLegend() {
  const swatch = (fill: string, stroke: string, ring = false) => (
    <svg width={ring ? 18 : 14} height={ring ? 18 : 14} aria-hidden style={{ flex: "none" }}>
      {ring && <circle cx={9} cy={9} r={8.2} fill="none" stroke={stroke} strokeOpacity={0.55} strokeWidth={1} />}
      <circle cx={ring ? 9 : 7} cy={ring ? 9 : 7} r={5.5} fill={fill} stroke={stroke} strokeWidth={1.5} />
    </svg>
  );
  const item = { display: "inline-flex", alignItems: "center", gap: 4 } as const;
  return (
    <div data-testid="state-graph-legend" style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: "4px 14px", fontSize: 11, color: palette.ink2 }}>
      <span style={item}>
        {swatch("#fff", palette.ink2)}初态 / 顶未失效
      </span>
      <span style={item}>
        {swatch(palette.accentSoft, palette.accent)}顶事件已失效
      </span>
      <span style={item}>
        {swatch(palette.accentSoft, palette.accent, true)}吸收态（无出边）
      </span>
      <span style={item}>
        <span style={{ fontFamily: MONO, color: palette.ink3 }}>{"{X₁,X₃}"}</span>圆下方 = 该状态已失效的事件集
      </span>
      <span style={item}>线上标注 = 触发该转移的事件 · 失效率</span>
      <span style={item}>悬停某条边或某个状态可高亮，理清交叉处的归属</span>
    </div>
  );
}
