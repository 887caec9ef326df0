// A layout made with a memo (the canvas's, kept from edit to edit) is the layout made from
// scratch, over random sequences of structural edits, undos and redos on generated trees of every
// gate and leaf kind; and it lays out again only what an edit changed.
import { describe, expect, it } from "vitest";
import {
  addChildNode,
  addGateChildNode,
  applyNodeRadius,
  applyNodeWidth,
  deleteSubtree,
  GATE_TYPES,
  isGateNode,
  linkChild,
  moveChild,
  moveChildStep,
  pathKey,
  setGateTrigger,
  setNodeGate,
  setNodeLabel,
  subtreeIds,
  withNodes,
} from "../document";
import type { AddableKind, LayoutMode, Project, TreeNode } from "../document";
import { allInstances, createLayoutMemo, layoutTree, mainTreeLayout, type DisplayMode, type LayoutMemo } from "./layout";
import { mixedRandomProject, xorshift } from "./testFixtures";

type Rnd = () => number;

const pick = <T,>(rnd: Rnd, list: readonly T[]): T => list[Math.floor(rnd() * list.length)];

const gatesOf = (p: Project): TreeNode[] => Object.values(p.tree.nodes).filter((n) => isGateNode(n));

/** A copy of the node's subtree under fresh ids, put under the gate (as a paste does). */
function pasteCopy(p: Project, nodeId: string, gateId: string, tag: string): Project {
  const ids = subtreeIds(p, nodeId);
  const rename = (id: string) => (ids.has(id) ? id + "_" + tag : id);
  const nodes = Object.assign(Object.create(null), p.tree.nodes) as Project["tree"]["nodes"];
  for (const id of ids) {
    const n = p.tree.nodes[id];
    const copy: TreeNode = { ...n, id: rename(id) };
    if (n.children) copy.children = n.children.map(rename);
    if (n.condition !== undefined) copy.condition = rename(n.condition);
    if (n.trigger !== undefined) copy.trigger = rename(n.trigger);
    nodes[copy.id] = copy;
  }
  const gate = nodes[gateId];
  nodes[gateId] = { ...gate, children: [...(gate.children ?? []), rename(nodeId)] };
  return withNodes(p, nodes);
}

function toggleBreak(p: Project, id: string): Project {
  const breaks = { ...(p.breaks ?? {}) };
  if (Object.hasOwn(breaks, id)) delete breaks[id];
  else breaks[id] = { x: 2000, y: 0, n: Object.keys(breaks).length + 1 };
  return { ...p, breaks };
}

function addFloating(p: Project, tag: string, under: string[]): Project {
  const id = "F_" + tag;
  const nodes = Object.assign(Object.create(null), p.tree.nodes) as Project["tree"]["nodes"];
  nodes[id] = { id, kind: "intermediate", label: "浮动", gate: { type: "fdep" }, children: under, trigger: under[0] };
  return { ...withNodes(p, nodes), floatingRoots: { ...(p.floatingRoots ?? {}), [id]: { x: -900, y: 300 } } };
}

/** One random edit of the project, or the project itself when the edit does not apply. */
function randomEdit(p: Project, rnd: Rnd, step: number): Project {
  const gates = gatesOf(p);
  const all = Object.values(p.tree.nodes);
  const nonTop = all.filter((n) => n.id !== p.tree.topEventId);
  const g = pick(rnd, gates).id;
  const n = nonTop.length > 0 ? pick(rnd, nonTop).id : g;
  switch (Math.floor(rnd() * 13)) {
    case 0:
      return addChildNode(p, g, pick(rnd, ["intermediate", "basic", "undeveloped", "house"] as AddableKind[]));
    case 1: {
      const type = pick(rnd, GATE_TYPES);
      return addGateChildNode(p, g, type === "vote" ? { type, k: 2 } : { type });
    }
    case 2:
      return deleteSubtree(p, n);
    case 3: {
      const from = gates.find((x) => x.children?.includes(n));
      return from ? moveChild(p, from.id, n, g) : p;
    }
    case 4: {
      const type = pick(rnd, GATE_TYPES);
      const next = setNodeGate(p, g, type === "vote" ? { type, k: 1 } : { type });
      const kids = next.tree.nodes[g].children ?? [];
      return type === "fdep" && kids.length > 0 ? setGateTrigger(next, g, pick(rnd, kids)) : next;
    }
    case 5:
      return linkChild(p, g, n);
    case 6: {
      const kids = p.tree.nodes[g].children ?? [];
      return kids.length > 1 ? moveChildStep(p, g, pick(rnd, kids), rnd() < 0.5 ? "up" : "down") : p;
    }
    case 7: {
      const conds = nonTop.filter((x) => x.kind === "conditional");
      const target = conds.length > 0 && rnd() < 0.5 ? pick(rnd, conds).id : g;
      return applyNodeWidth(p, target, rnd() < 0.3 ? undefined : 80 + Math.floor(rnd() * 150) + 0.3);
    }
    case 8:
      return applyNodeRadius(p, n, rnd() < 0.3 ? undefined : 20 + Math.floor(rnd() * 30));
    case 9:
      return setNodeLabel(p, n, "改名" + step);
    case 10:
      return subtreeIds(p, n).has(g) ? p : pasteCopy(p, n, g, String(step));
    case 11: {
      const mids = nonTop.filter((x) => x.kind === "intermediate");
      return mids.length > 0 ? toggleBreak(p, pick(rnd, mids).id) : p;
    }
    default: {
      const leaves = nonTop.filter((x) => x.kind === "basic").slice(0, 3);
      return leaves.length >= 2 ? addFloating(p, String(step), leaves.map((x) => x.id)) : p;
    }
  }
}

interface Settings {
  display: DisplayMode;
  mode: LayoutMode;
  idOnly: boolean;
  rowExtra: number;
  nameInCircle: boolean;
}

const SETTINGS: Settings[] = [
  { display: "full", mode: "standard", idOnly: false, rowExtra: 129, nameInCircle: false },
  { display: "transfer", mode: "double", idOnly: false, rowExtra: 161, nameInCircle: false },
  { display: "full", mode: "compact", idOnly: false, rowExtra: 129, nameInCircle: true },
  { display: "transfer", mode: "free", idOnly: false, rowExtra: 129, nameInCircle: false },
  { display: "full", mode: "double", idOnly: true, rowExtra: 100, nameInCircle: false },
];

const lay = (p: Project, s: Settings, memo?: LayoutMemo) => layoutTree(p, s.display, s.mode, s.idOnly, s.rowExtra, s.nameInCircle, memo);

/** A few stored free positions, so the free arrangement mixes stored and automatic places. */
function withSomeStored(p: Project, rnd: Rnd): Project {
  const layout = { ...p.layout };
  for (const inst of allInstances(layoutTree(p, "full", "standard"))) if (rnd() < 0.05) layout[pathKey(inst.path)] = { x: inst.x + 7, y: inst.y - 3 };
  return { ...p, layout, layoutMode: "free" };
}

describe("layout with a memo", () => {
  it.each([
    [1, 150],
    [2, 400],
    [3, 900],
  ])("equals the whole layout over random edits, undos and redos (seed %i, %i nodes)", (seed, size) => {
    const rnd = xorshift(seed * 7919);
    const history: Project[] = [mixedRandomProject(size, seed)];
    let at = 0;
    const memos = SETTINGS.map(() => createLayoutMemo());
    for (let step = 0; step < 60; step++) {
      const r = rnd();
      if (r < 0.15 && at > 0) at -= 1 + Math.floor(rnd() * Math.min(at, 3));
      else if (r < 0.25 && at < history.length - 1) at += 1;
      else {
        let next = randomEdit(history[at], rnd, step);
        if (rnd() < 0.1) next = withSomeStored(next, rnd);
        history.splice(at + 1, history.length, next);
        at += 1;
      }
      const p = history[at];
      SETTINGS.forEach((s, k) => {
        const project = s.mode === "free" ? { ...p, layoutMode: "free" as const } : p;
        expect(lay(project, s, memos[k])).toEqual(lay(project, s));
      });
    }
  });

  it("equals the whole layout where a large tree is cut at the visit limit and edits move the cut", () => {
    const rnd = xorshift(4242);
    const memo = createLayoutMemo();
    const mainMemo = createLayoutMemo();
    const s = SETTINGS[1];
    let p = mixedRandomProject(7000, 9);
    expect(lay(p, s).main.instances.some((i) => i.transfer)).toBe(true);
    for (let step = 0; step < 12; step++) {
      p = randomEdit(p, rnd, step);
      expect(lay(p, s, memo)).toEqual(lay(p, s));
      expect(mainTreeLayout(p, "full", "standard", 129, false, mainMemo)).toEqual(mainTreeLayout(p));
    }
  });

  it("equals the whole layout when the settings change under the same memo", () => {
    const p = mixedRandomProject(300, 5);
    const memo = createLayoutMemo();
    for (const s of [...SETTINGS, ...SETTINGS.slice().reverse()]) expect(lay(p, s, memo)).toEqual(lay(p, s));
  });

  it("equals the whole layout when a subtree changes while it is drawn as marks and comes back", () => {
    // Past the visit limit the subtrees are marks and their places are not visited: records
    // changed there meanwhile must be laid out when they are drawn in full again.
    for (const s of [SETTINGS[0], SETTINGS[1]]) {
      let p = mixedRandomProject(7000, 21);
      const gateKid = (id: string) => (p.tree.nodes[id].children ?? []).find((c) => isGateNode(p.tree.nodes[c]) && (p.tree.nodes[c].children ?? []).length > 0);
      const marked = lay(p, s).main.instances.filter((i) => i.transfer && gateKid(i.nodeId) !== undefined).map((i) => i.nodeId);
      expect(marked.length).toBeGreaterThan(0);
      // A subtree drawn before the cut, without which the marks are drawn in full (small enough
      // that the memo looks into the changed subtrees alone).
      const drawnInFull = (q: Project) => lay(q, s).main.instances.filter((i) => !i.transfer && marked.includes(i.nodeId)).length;
      const early = lay(p, s).main.instances.filter((i) => isGateNode(p.tree.nodes[i.nodeId]) && !i.transfer && !marked.some((id) => subtreeIds(p, i.nodeId).has(id)));
      const freeing = early.find((i) => subtreeIds(p, i.nodeId).size > 300 && subtreeIds(p, i.nodeId).size < 700 && drawnInFull(deleteSubtree(p, i.nodeId)) > 0)!.nodeId;
      const memo = createLayoutMemo();
      // Drawn in full, then as marks (the subtree back), then changed two levels down, then in full.
      lay(deleteSubtree(p, freeing), s, memo);
      lay(p, s, memo);
      for (const [k, id] of marked.slice(0, 6).entries()) {
        const below = p.tree.nodes[gateKid(id)!].children ?? [];
        p = applyNodeRadius(p, below[below.length - 1], 31 + k);
        p = applyNodeWidth(p, below[0], 150.5 + k);
        expect(lay(p, s, memo)).toEqual(lay(p, s));
      }
      p = deleteSubtree(p, freeing);
      expect(drawnInFull(p)).toBeGreaterThan(0);
      expect(lay(p, s, memo)).toEqual(lay(p, s));
    }
  });

  it.each([
    ["an addition", (p: Project, g: string) => addChildNode(p, g, "basic")],
    ["a new gate", (p: Project, g: string) => addGateChildNode(p, g, { type: "inhibit" })],
    ["a width", (p: Project, g: string) => applyNodeWidth(p, g, 177.5)],
    ["a deletion", (p: Project, g: string) => deleteSubtree(p, (p.tree.nodes[g].children ?? []).at(-1) as string)],
  ])("walks into only the places above what %s changed, also when undone", (_, edit) => {
    const p = mixedRandomProject(2500, 17);
    const s = SETTINGS[0];
    const memo = createLayoutMemo();
    const before = lay(p, s, memo);
    expect(before.main.instances.some((i) => i.transfer)).toBe(false);
    const deep = before.main.instances.filter((i) => isGateNode(p.tree.nodes[i.nodeId]) && i.path.length >= 4);
    const g = deep[Math.floor(deep.length / 2)].nodeId;
    const q = edit(p, g);
    // The places whose subtree holds a changed record: every place on the way to one (a
    // condition, or the trigger of a gate other than fdep, is a place of its gate's own).
    const above = (layout: ReturnType<typeof lay>, changed: ReadonlySet<string>, nodes: Project["tree"]["nodes"]) => {
      const keys = new Set<string>();
      for (const i of layout.main.instances) {
        if (!changed.has(i.nodeId)) continue;
        const parent = i.path.length > 1 ? nodes[i.path[i.path.length - 2]] : undefined;
        const ownPlace = parent !== undefined && (parent.condition === i.nodeId || (parent.trigger === i.nodeId && parent.gate?.type !== "fdep"));
        for (let k = 1; k <= i.path.length - (ownPlace ? 1 : 0); k++) keys.add(pathKey(i.path.slice(0, k)));
      }
      return keys.size;
    };
    const changed = new Set(Object.keys(q.tree.nodes).filter((id) => q.tree.nodes[id] !== p.tree.nodes[id]));
    for (const id of Object.keys(p.tree.nodes)) if (!Object.hasOwn(q.tree.nodes, id)) changed.add(id);
    const after = lay(q, s, memo);
    expect(after).toEqual(lay(q, s));
    expect(memo.walked).toBe(above(after, changed, q.tree.nodes));
    expect(memo.walked).toBeLessThan(after.main.instances.length / 20);
    expect(lay(p, s, memo)).toEqual(before);
    expect(memo.walked).toBe(above(before, changed, p.tree.nodes));
    // The same map again: nothing to walk but the top.
    lay(p, s, memo);
    expect(memo.walked).toBeLessThanOrEqual(above(before, changed, p.tree.nodes));
  });

  it("walks into few places where an edit before the visit limit moves the cut", () => {
    const p = mixedRandomProject(9000, 23);
    const s = SETTINGS[0];
    const memo = createLayoutMemo();
    const before = lay(p, s, memo);
    expect(before.main.instances.some((i) => i.transfer)).toBe(true);
    const first = before.main.instances.find((i) => i.path.length >= 3 && isGateNode(p.tree.nodes[i.nodeId]) && !i.transfer)!;
    const q = addChildNode(p, first.nodeId, "basic");
    const after = lay(q, s, memo);
    expect(after).toEqual(lay(q, s));
    expect(memo.walked).toBeLessThan(after.main.instances.length / 10);
  });

  it("gives back the places an edit did not move as the same objects", () => {
    const p = mixedRandomProject(600, 14);
    const memo = createLayoutMemo();
    const s = SETTINGS[0];
    const before = lay(p, s, memo).main.instances;
    // A new leaf under the last gate child of the top: the top's first subtree stays where it was.
    const top = p.tree.nodes[p.tree.topEventId];
    const kids = top.children ?? [];
    const first = kids[0];
    const last = [...kids].reverse().find((c) => isGateNode(p.tree.nodes[c])) as string;
    expect(last).not.toBe(first);
    const edited = addChildNode(p, last, "basic");
    const after = lay(edited, s, memo).main.instances;
    const firstKey = pathKey([p.tree.topEventId, first]);
    const under = (i: { path: readonly string[] }) => pathKey(i.path.slice(0, 2)) === firstKey;
    const kept = before.filter(under);
    expect(kept.length).toBeGreaterThan(1);
    expect(after.filter(under)).toEqual(kept);
    for (const [k, inst] of after.filter(under).entries()) expect(inst).toBe(kept[k]);
    // Undoing the edit draws the very places of before wherever they stood before.
    const back = lay(p, s, memo).main.instances;
    expect(back).toEqual(before);
    expect(back.filter(under).every((inst, k) => inst === kept[k])).toBe(true);
  });
});
