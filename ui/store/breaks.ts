// The document store's transfer breaks and floating gates: a break added with its blocks arranged
// anew, moved or removed; floating functional-dependency gates with their triggers. Each change is
// one undo step. Needs the project model, the layout and ./history.
import {
  copyNodeMap,
  copyRecord,
  FLOATING_FDEP_PREFIX,
  getNode,
  idPrefixByKind,
  isFloatingRoot,
  linkChild,
  nextFreeId,
  setGateTrigger,
  triggerOf,
  unlinkChild,
  withNodes,
} from "../document";
import type { BreakEntry, Point, Project, TreeNode } from "../document";
import { arrangeBlocks, layoutTree } from "../picture";
import { activeDoc } from "./docState";
import { commit } from "./history";

function breaksOf(p: Project): Record<string, BreakEntry> {
  return copyRecord(p.breaks ?? (Object.create(null) as Record<string, BreakEntry>));
}

/**
 * Adds a transfer break with the smallest free number and arranges every block anew beside the
 * main tree, or removes the node's break. Only intermediate nodes take a break.
 */
export function toggleBreak(nodeId: string): void {
  const d = activeDoc();
  if (!d) return;
  commit((p) => {
    if (getNode(p, nodeId)?.kind !== "intermediate") return p;
    const breaks = breaksOf(p);
    if (Object.hasOwn(breaks, nodeId)) {
      delete breaks[nodeId];
      return { ...p, breaks };
    }
    const used = new Set(Object.values(breaks).map((b) => b.n));
    let n = 1;
    while (used.has(n)) n++;
    breaks[nodeId] = { x: 0, y: 0, n };
    const withBreak = { ...p, breaks };
    const origins = arrangeBlocks(withBreak, d.displayMode);
    const arranged = copyRecord(breaks);
    for (const [id, o] of Object.entries(origins)) {
      if (Object.hasOwn(arranged, id)) arranged[id] = { ...arranged[id], x: o.x, y: o.y };
    }
    return { ...p, breaks: arranged };
  });
}

export function moveBreak(nodeId: string, x: number, y: number): void {
  commit((p) => {
    const b = p.breaks && Object.hasOwn(p.breaks, nodeId) ? p.breaks[nodeId] : undefined;
    if (!b || (b.x === x && b.y === y)) return p;
    const breaks = breaksOf(p);
    breaks[nodeId] = { ...b, x, y };
    return { ...p, breaks };
  });
}

export function arrangeBreaks(positions: Record<string, Point>): void {
  commit((p) => {
    if (!p.breaks) return p;
    const breaks = breaksOf(p);
    let changed = false;
    for (const [id, pos] of Object.entries(positions)) {
      if (!Object.hasOwn(breaks, id)) continue;
      const b = breaks[id];
      if (b.x === pos.x && b.y === pos.y) continue;
      breaks[id] = { ...b, x: pos.x, y: pos.y };
      changed = true;
    }
    return changed ? { ...p, breaks } : p;
  });
}

const FDEP_LABEL = "功能相关门";
const TRIGGER_LABEL = "触发事件";
/** A new floating gate goes this far below the main tree, and each further one this much lower. */
export const FLOATING_DY = 140;
export const FLOATING_STEP = 180;

function withFloatingGate(p: Project, gate: TreeNode, at: Point): Project {
  const nodes = copyNodeMap(p.tree.nodes);
  nodes[gate.id] = gate;
  const roots = copyRecord(p.floatingRoots ?? (Object.create(null) as Record<string, Point>));
  roots[gate.id] = at;
  return { ...withNodes(p, nodes), floatingRoots: roots };
}

/** A new floating functional-dependency gate over the node, below the main tree and the other floating gates. */
export function createFloatingFDEP(nodeId: string): void {
  const d = activeDoc();
  if (!d) return;
  commit((p) => {
    if (!getNode(p, nodeId)) return p;
    const main = layoutTree(p, d.displayMode, p.layoutMode ?? "standard").main;
    const count = Object.keys(p.floatingRoots ?? {}).length;
    const id = nextFreeId(p.tree.nodes, FLOATING_FDEP_PREFIX);
    const gate: TreeNode = { kind: "intermediate", id, label: FDEP_LABEL, gate: { type: "fdep" }, children: [nodeId] };
    return withFloatingGate(p, gate, { x: 0, y: main.height + FLOATING_DY + FLOATING_STEP * count });
  });
}

export function createEmptyFloatingFDEP(x: number, y: number): void {
  commit((p) => {
    const id = nextFreeId(p.tree.nodes, FLOATING_FDEP_PREFIX);
    const gate: TreeNode = { kind: "intermediate", id, label: FDEP_LABEL, gate: { type: "fdep" }, children: [] };
    return withFloatingGate(p, gate, { x, y });
  });
}

/** The gate without its trigger other than `keep` (unlinked, so an orphaned trigger is pruned). */
function withoutOldTrigger(p: Project, gateId: string, keep?: string): Project {
  const trigger = triggerOf(getNode(p, gateId));
  return trigger !== undefined && trigger !== keep ? unlinkChild(p, gateId, trigger) : p;
}

export function linkAsTrigger(gateId: string, nodeId: string): void {
  commit((p) => {
    if (!getNode(p, gateId)) return p;
    const linked = linkChild(withoutOldTrigger(p, gateId, nodeId), gateId, nodeId);
    return setGateTrigger(linked, gateId, nodeId);
  });
}

function addTrigger(gateId: string, make: (id: string) => TreeNode, prefix: string): void {
  commit((p) => {
    const gate = getNode(p, gateId);
    if (gate?.kind !== "intermediate" || gate.gate?.type !== "fdep") return p;
    const id = nextFreeId(p.tree.nodes, prefix);
    const q = withoutOldTrigger(p, gateId);
    const g = getNode(q, gateId);
    if (!g) return p;
    const nodes = copyNodeMap(q.tree.nodes);
    nodes[gateId] = { ...g, children: [...(g.children ?? []), id], trigger: id };
    nodes[id] = make(id);
    return withNodes(q, nodes);
  });
}

export function addTriggerEvent(gateId: string): void {
  addTrigger(gateId, (id) => ({ kind: "basic", id, label: TRIGGER_LABEL }), idPrefixByKind.basic);
}

export function addTriggerGate(gateId: string): void {
  addTrigger(
    gateId,
    (id) => ({ kind: "intermediate", id, label: TRIGGER_LABEL, gate: { type: "or" }, children: [] }),
    idPrefixByKind.intermediate,
  );
}

export function moveFloatingFDEP(gateId: string, x: number, y: number): void {
  commit((p) => {
    if (!isFloatingRoot(p, gateId)) return p;
    const at = (p.floatingRoots as Record<string, Point>)[gateId];
    if (at.x === x && at.y === y) return p;
    const roots = copyRecord(p.floatingRoots as Record<string, Point>);
    roots[gateId] = { x, y };
    return { ...p, floatingRoots: roots };
  });
}
