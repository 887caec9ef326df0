// Where the per-state diagram of a Markov chain puts its states and edges: one column per number of
// failed events, the states of a column centred on one middle line. Pure.
import type { ProcessState, ProcessTransition } from "../../analysis";

/** Columns are this far apart, states within a column this far. */
export const LEVEL_GAP = 132;
export const STATE_GAP = 78;
const LEFT = 53;
export const NODE_R = 19;

export interface PlacedState {
  state: ProcessState;
  level: number;
  x: number;
  y: number;
}

export interface PlacedEdge {
  key: number;
  transition: ProcessTransition;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  /** Unit vector from source to target. */
  ux: number;
  uy: number;
}

export interface StateGraphLayout {
  states: PlacedState[];
  edges: PlacedEdge[];
  levels: number[];
  width: number;
  height: number;
  bottom: number;
  levelX(level: number): number;
}

export function stateGraphLayout(states: readonly ProcessState[], transitions: readonly ProcessTransition[]): StateGraphLayout {
  const groups = new Map<number, ProcessState[]>();
  for (const s of states) {
    const level = s.failed_events.length;
    const g = groups.get(level);
    if (g) g.push(s);
    else groups.set(level, [s]);
  }
  const maxLevel = Math.max(0, ...groups.keys());
  const maxGroup = Math.max(1, ...[...groups.values()].map((g) => g.length));
  const span = (maxGroup - 1) * STATE_GAP;
  const centre = LEFT + span / 2;
  const levelX = (level: number) => LEFT + LEVEL_GAP * level;

  const placed: PlacedState[] = [];
  const byIndex = new Map<number, PlacedState>();
  for (const [level, group] of groups) {
    group.forEach((state, k) => {
      const p = { state, level, x: levelX(level), y: centre + STATE_GAP * k - (STATE_GAP * (group.length - 1)) / 2 };
      placed.push(p);
      byIndex.set(state.index, p);
    });
  }
  placed.sort((a, b) => states.indexOf(a.state) - states.indexOf(b.state));

  const edges: PlacedEdge[] = [];
  transitions.forEach((transition, key) => {
    const a = byIndex.get(transition.from);
    const b = byIndex.get(transition.to);
    if (!a || !b) return;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const len = Math.hypot(dx, dy) || 1;
    const ux = dx / len;
    const uy = dy / len;
    edges.push({ key, transition, ux, uy, x1: a.x + NODE_R * ux, y1: a.y + NODE_R * uy, x2: b.x - 23 * ux, y2: b.y - 23 * uy });
  });

  const bottom = centre + span / 2 + NODE_R + 16 + 6;
  return {
    states: placed,
    edges,
    levels: [...groups.keys()].sort((a, b) => a - b),
    width: 68 + LEVEL_GAP * maxLevel + 38,
    height: bottom + 14,
    bottom,
    levelX,
  };
}
