// What turns one node map into another: the records that differ and, only where ids come or go,
// where they stand. The undo history keeps these instead of whole maps, so a step costs the
// records an edit changed, not the tree. Needs ./types and ./nodeMap. Pure.
import { copyNodeMap, emptyNodeMap, hasSpareCopy, noteChangedIds, replacedIds, replaceNodes, withNodes } from "./nodeMap";
import type { NodeMap, Project, TreeNode } from "./types";

/** The changes that turn a node map into another one. */
export interface NodeDelta {
  /** The ids whose records change, come or go. */
  readonly ids: readonly string[];
  /** Per id of `ids`, the record to put in place; null removes the id. */
  readonly records: readonly (TreeNode | null)[];
  /**
   * The ids the map lacks, each with its place in the result (ascending), while the ids both
   * hold keep their order; null when both hold the same ids in the same order.
   */
  readonly inserts: readonly (readonly [number, string])[] | null;
  /** The result's whole key order where the ids both hold are ordered otherwise; else null. */
  readonly order: readonly string[] | null;
}

/** Whether the ids `a` and `b` share stand in the same order in both. */
function sameCommonOrder(ka: readonly string[], a: NodeMap, kb: readonly string[], b: NodeMap): boolean {
  let j = 0;
  for (const id of ka) {
    if (!Object.hasOwn(b, id)) continue;
    while (j < kb.length && !Object.hasOwn(a, kb[j])) j++;
    if (j === kb.length || kb[j] !== id) return false;
    j++;
  }
  return true;
}

/**
 * The delta that turns `from` into `to`. A map made from the other by replacing records costs a
 * look at those records alone; any other pair a pass over both.
 */
export function nodeDelta(from: NodeMap, to: NodeMap): NodeDelta {
  const ids: string[] = [];
  const records: (TreeNode | null)[] = [];
  const replaced = replacedIds(from, to);
  if (replaced !== null) {
    for (const id of replaced) {
      if (from[id] === to[id]) continue;
      ids.push(id);
      records.push(to[id]);
    }
    return { ids, records, inserts: null, order: null };
  }
  const kf = Object.keys(from);
  const kt = Object.keys(to);
  let comes = false;
  for (const id of kt) {
    const has = Object.hasOwn(from, id);
    if (!has) comes = true;
    if (!has || from[id] !== to[id]) {
      ids.push(id);
      records.push(to[id]);
    }
  }
  let goes = false;
  for (const id of kf) {
    if (Object.hasOwn(to, id)) continue;
    goes = true;
    ids.push(id);
    records.push(null);
  }
  if (!comes && !goes) {
    const sameOrder = kf.every((id, i) => kt[i] === id);
    return { ids, records, inserts: null, order: sameOrder ? null : kt };
  }
  if (!sameCommonOrder(kf, from, kt, to)) return { ids, records, inserts: null, order: kt };
  const inserts: [number, string][] = [];
  kt.forEach((id, i) => {
    if (!Object.hasOwn(from, id)) inserts.push([i, id]);
  });
  return { ids, records, inserts, order: null };
}

/**
 * The delta that turns the map `delta` makes of `base` back into `base`: the records `base` holds
 * for the ids it names, and the ids it removes put back at their places. Costs a look at those
 * ids, and a pass over the keys only where ids come or go.
 */
export function invertDelta(delta: NodeDelta, base: NodeMap): NodeDelta {
  const ids = delta.ids;
  const records = ids.map((id) => (Object.hasOwn(base, id) ? base[id] : null));
  if (delta.order !== null) return { ids, records, inserts: null, order: Object.keys(base) };
  if (delta.inserts === null) return { ids, records, inserts: null, order: null };
  const back = new Set(ids.filter((id, i) => delta.records[i] === null && Object.hasOwn(base, id)));
  const inserts: [number, string][] = [];
  if (back.size > 0) {
    Object.keys(base).forEach((id, i) => {
      if (back.has(id)) inserts.push([i, id]);
    });
  }
  return { ids, records, inserts, order: null };
}

/** Whether the delta changes nothing. */
export function isEmptyDelta(delta: NodeDelta): boolean {
  return delta.ids.length === 0 && delta.order === null;
}

/**
 * The delta applied to the copy of `from` kept ahead for its next edit (`keepSpareCopy`) when
 * every id it adds goes after all the ids kept (an undo of an addition, its redo): the copy loses
 * the ids removed, takes the replaced records in place and the new ids at its end, so the kept
 * ids keep their order without a rebuild of the map key by key while the user waits. (A fresh
 * copy costs about as much as the rebuild, hence only the kept one.) Null when an id comes
 * between kept ones.
 */
function withTailInserts(from: NodeMap, delta: NodeDelta): NodeMap | null {
  const inserts = delta.inserts ?? [];
  let kept = inserts.length === 0 ? 0 : Object.keys(from).length;
  const removed: string[] = [];
  delta.ids.forEach((id, i) => {
    if (delta.records[i] === null && Object.hasOwn(from, id)) removed.push(id);
  });
  kept -= removed.length;
  if (!inserts.every(([at], k) => at === kept + k)) return null;
  const put = new Map<string, TreeNode | null>();
  delta.ids.forEach((id, i) => put.set(id, delta.records[i]));
  const nodes = copyNodeMap(from);
  for (const id of removed) delete nodes[id];
  for (const [id, r] of put) if (r !== null && Object.hasOwn(from, id)) nodes[id] = r;
  for (const [, id] of inserts) nodes[id] = put.get(id) as TreeNode;
  return nodes;
}

/**
 * The project with the delta applied to its node map (everything else shared). A delta that only
 * replaces records goes through `replaceNodes`, so views still tell which records changed.
 */
export function withNodeDelta(project: Project, delta: NodeDelta): Project {
  if (isEmptyDelta(delta)) return project;
  const from = project.tree.nodes;
  if (delta.inserts === null && delta.order === null) {
    return replaceNodes(project, delta.records as TreeNode[]);
  }
  if (delta.order === null && hasSpareCopy(from)) {
    const edited = withTailInserts(from, delta);
    if (edited !== null) {
      noteChangedIds(from, edited, delta.ids);
      return withNodes(project, edited);
    }
  }
  const put = new Map<string, TreeNode | null>();
  delta.ids.forEach((id, i) => put.set(id, delta.records[i]));
  const nodes = emptyNodeMap();
  const place = (id: string) => {
    const r = put.has(id) ? put.get(id) : from[id];
    if (r) nodes[id] = r;
  };
  if (delta.order !== null) {
    for (const id of delta.order) place(id);
    noteChangedIds(from, nodes, delta.ids);
    return withNodes(project, nodes);
  }
  const inserts = delta.inserts ?? [];
  let next = 0;
  let at = 0;
  const insertDue = () => {
    while (next < inserts.length && inserts[next][0] === at) {
      place(inserts[next][1]);
      next++;
      at++;
    }
  };
  for (const id of Object.keys(from)) {
    if (put.get(id) === null) continue;
    insertDue();
    place(id);
    at++;
  }
  insertDue();
  for (; next < inserts.length; next++) place(inserts[next][1]);
  noteChangedIds(from, nodes, delta.ids);
  return withNodes(project, nodes);
}

/**
 * The delta with records of `extra` added for ids it does not name yet: what turns a map that
 * differs from the delta's own starting map in those records alone into the same result.
 */
export function withExtraRecords(delta: NodeDelta, extra: readonly TreeNode[]): NodeDelta {
  const named = new Set(delta.ids);
  const more = extra.filter((r) => !named.has(r.id));
  if (more.length === 0) return delta;
  return { ...delta, ids: [...delta.ids, ...more.map((r) => r.id)], records: [...delta.records, ...more] };
}
