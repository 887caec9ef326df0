// The shape of a drawing: what the layout, the edges, the gate symbols and the far-out drawing read
// of the nodes (kind, children, gate, condition, trigger, drawn size) as opposed to what only the
// node's own drawing reads (label, values, house state). Offers the comparison of two node maps by
// shape and the layout cache that keeps the previous layout, and the node map it was made from,
// while an edit changes no shape: typing a name lays nothing out again and leaves the edges, the
// symbols and the far-out drawing as they are. An edit that changes shapes lays out through the
// cache's layout memo: only the subtrees it changed, every place left where it was kept as the same
// object. Needs the project model, the layout and ./canvasScene. Pure but for the cache record the
// canvas owns.
import { changedIds, replacedIds } from "../document";
import type { NodeMap, Project, TreeNode } from "../document";
import { createLayoutMemo, type LayoutMemo } from "../picture/layout";
import type { InstanceLayout, LayoutBlock, TreeLayout } from "../picture/layoutTypes";
import { canvasLayout, type LayoutInputs } from "./canvasScene";

function sameChildren(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Whether two records of a node draw the same shape (labels and values aside). */
export function sameShape(a: TreeNode, b: TreeNode): boolean {
  if (a === b) return true;
  return (
    a.id === b.id &&
    a.kind === b.kind &&
    a.condition === b.condition &&
    a.trigger === b.trigger &&
    a.width === b.width &&
    a.radius === b.radius &&
    a.gate?.type === b.gate?.type &&
    a.gate?.k === b.gate?.k &&
    (a.gate === undefined) === (b.gate === undefined) &&
    sameChildren(a.children, b.children)
  );
}

/** The ids of each node map compared, in order: a map is compared as the new one, then as the old. */
const idLists = new WeakMap<NodeMap, string[]>();

function idsOf(nodes: NodeMap): string[] {
  let ids = idLists.get(nodes);
  if (ids === undefined) {
    ids = Object.keys(nodes);
    idLists.set(nodes, ids);
  }
  return ids;
}

/**
 * Whether two node maps hold the same ids, in the same order, with nodes of the same shape. A
 * map that shares its node records with the other (an edit of one node) costs one identity test
 * per node; one made from the other by an edit that noted an id it added or removed, a look at
 * the ids it changed.
 */
export function sameShapes(a: NodeMap, b: NodeMap): boolean {
  if (a === b) return true;
  const replaced = replacedIds(a, b);
  if (replaced !== null) return replaced.every((id) => sameShape(a[id], b[id]));
  // An edit that added or removed a node (or an undo of one) differs in that id: no pass over
  // every key of a large map to find that out.
  const changed = changedIds(a, b);
  if (changed !== null && changed.some((id) => Object.hasOwn(a, id) !== Object.hasOwn(b, id))) return false;
  const ka = idsOf(a);
  const kb = idsOf(b);
  if (ka.length !== kb.length) return false;
  for (let i = 0; i < ka.length; i++) {
    const id = ka[i];
    if (id !== kb[i]) return false;
    const x = a[id];
    const y = b[id];
    if (x !== y && !sameShape(x, y)) return false;
  }
  return true;
}

/** The project fields besides the nodes that the layout reads. */
function sameLayoutFields(a: Project, b: Project): boolean {
  return (
    a.tree.topEventId === b.tree.topEventId &&
    a.breaks === b.breaks &&
    a.floatingRoots === b.floatingRoots &&
    a.layout === b.layout &&
    a.layoutMode === b.layoutMode &&
    a.nodeSize === b.nodeSize
  );
}

/** A layout with what it was made from; `nodes` is the node map whose shapes it drew. */
export interface ShapedLayout {
  inputs: LayoutInputs;
  layout: TreeLayout;
  nodes: NodeMap;
  /** What the layouts so far were made from, for the next one. */
  memo: LayoutMemo;
}

/** `prev` where `next` holds the very same places (the memo gives back places that did not move). */
function keptLayout(prev: InstanceLayout, next: InstanceLayout): InstanceLayout {
  const a = prev.instances;
  const b = next.instances;
  if (a.length !== b.length || prev.width !== next.width || prev.height !== next.height) return next;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return next;
  return prev;
}

function keptBlocks(prev: readonly LayoutBlock[], next: LayoutBlock[]): LayoutBlock[] {
  const old = new Map(prev.map((b) => [b.nodeId, b]));
  return next.map((b) => {
    const o = old.get(b.nodeId);
    if (o === undefined) return b;
    const layout = keptLayout(o.layout, b.layout);
    return layout === o.layout && o.n === b.n && o.x === b.x && o.y === b.y ? o : { ...b, layout };
  });
}

/** `next` with each tree that drew the same places as in `prev` given back as `prev`'s own. */
function keptTrees(prev: TreeLayout | null, next: TreeLayout): TreeLayout {
  if (prev === null) return next;
  return { main: keptLayout(prev.main, next.main), blocks: keptBlocks(prev.blocks, next.blocks), floatingFDEPs: keptBlocks(prev.floatingFDEPs, next.floatingFDEPs) };
}

/**
 * The layout of the inputs: `prev`'s own record when only labels or values changed since, else a
 * new layout, made through `prev`'s memo, whose unchanged places (and trees) are `prev`'s objects.
 * The new map is compared with the last one seen, which has `prev.nodes`'s shapes: one edit's map
 * is made from the last, so only its replaced records are looked at.
 */
export function shapedLayout(prev: ShapedLayout | null, inputs: LayoutInputs): ShapedLayout {
  if (prev !== null) {
    const a = prev.inputs;
    if (
      a.displayMode === inputs.displayMode &&
      a.nameInCircle === inputs.nameInCircle &&
      a.probsShown === inputs.probsShown &&
      (a.project === inputs.project || (sameLayoutFields(a.project, inputs.project) && sameShapes(a.project.tree.nodes, inputs.project.tree.nodes)))
    ) {
      return prev.inputs.project === inputs.project ? prev : { ...prev, inputs };
    }
  }
  const memo = prev?.memo ?? createLayoutMemo();
  const layout = keptTrees(prev?.layout ?? null, canvasLayout(inputs, memo));
  return { inputs, layout, nodes: inputs.project.tree.nodes, memo };
}
