// Linking by wire: pressed on a gate's connect port, a dashed wire follows the pointer; every place
// of a node the gate may take as a child is cued, the one under the pointer strongest. Released
// over such a place the wire action menu opens there (move the node into the gate, or reference
// it); released elsewhere, cancelled or escaped, nothing changes.
import { isGateNode, linkCandidates, lookupNode, type NodePath, type Project } from "../../document";
import { gateWidthOf, leafRadiusOf, nodeSizeOf, type LayoutInstance } from "../../picture";
import { screenToWorld } from "../camera";
import { idle } from "./idle";
import type { Interaction, InteractionHost, PointerSample } from "./types";

export const PORT_DY = 74;

export interface Wire {
  from: { x: number; y: number };
  to: { x: number; y: number };
  /** Ids the gate may take as children. */
  targets: ReadonlySet<string>;
  /** The place under the pointer, when it belongs to a target. */
  hovered: LayoutInstance | null;
}

/** The first place of a valid target under the world point. */
export function wireTargetAt(project: Project, all: readonly LayoutInstance[], targets: ReadonlySet<string>, x: number, y: number): LayoutInstance | null {
  const size = nodeSizeOf(project);
  for (const i of all) {
    if (!targets.has(i.nodeId) || i.transfer || i.xfer === "out") continue;
    const n = lookupNode(project.tree.nodes, i.nodeId);
    if (n && isGateNode(n)) {
      if (Math.abs(x - i.x) <= gateWidthOf(n, size) / 2 && Math.abs(y - i.y) <= 24) return i;
    } else {
      const r = n?.kind === "conditional" ? 28 : leafRadiusOf(n, size);
      if (Math.abs(x - i.x) <= r + 8 && Math.abs(y - i.y) <= r) return i;
    }
  }
  return null;
}

export interface WireDrop {
  targetPath: NodePath;
  targetId: string;
  sourceId: string;
  /** Screen point of the release. */
  x: number;
  y: number;
}

export function linking(host: InteractionHost, start: PointerSample, gate: LayoutInstance, onDrop: (drop: WireDrop) => void): Interaction {
  const project = host.project();
  const all = host.instances();
  const targets = new Set(linkCandidates(project, gate.nodeId).filter((c) => c.valid).map((c) => c.id));
  const from = { x: gate.x, y: gate.y + PORT_DY };
  let wire: Wire = { from, to: from, targets, hovered: null };
  const state: Interaction = {
    name: "linking",
    cursor: "crosshair",
    get wire() {
      return wire;
    },
    move(p) {
      const w = screenToWorld(host.camera(), p.x, p.y);
      wire = { from, to: w, targets, hovered: wireTargetAt(project, all, targets, w.x, w.y) };
      return state;
    },
    up(p) {
      state.move(p);
      const t = wire.hovered;
      if (t) onDrop({ targetPath: t.path, targetId: t.nodeId, sourceId: gate.nodeId, x: p.x, y: p.y });
      return idle;
    },
    cancel: () => idle,
  };
  void start;
  return state;
}
