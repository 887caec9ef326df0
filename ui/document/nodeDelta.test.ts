import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { invertDelta, nodeDelta, withNodeDelta } from "./nodeDelta";
import { changedIds, copyRecord, keepSpareCopy, nodeMapOf, replaceNodes, replacedIds } from "./nodeMap";
import { changeNodeId } from "./idOps";
import { addChildNode, addGateChildNode, deleteNodes, deleteSubtree } from "./structure";
import { leaf, gate, project } from "./testProjects";
import type { NodeMap, Project, TreeNode } from "./types";

/** The map's ids in order with each record, compared by identity. */
function entries(nodes: NodeMap): [string, TreeNode][] {
  return Object.keys(nodes).map((id) => [id, nodes[id]]);
}

function expectSameMap(actual: NodeMap, expected: NodeMap): void {
  const a = entries(actual);
  const e = entries(expected);
  expect(a.map(([id]) => id)).toEqual(e.map(([id]) => id));
  a.forEach(([id, r], i) => expect(r, id).toBe(e[i][1]));
}

const withMap = (nodes: NodeMap): Project => ({ ...project([]), tree: { topEventId: "T", nodes } });

// Node maps of some ids of a small pool (some named like object members), in any order, each
// record in one of two versions.
const pool = ["T", "M1", "M2", "X1", "X2", "X3", "D1", "C1", "constructor", "__proto__"];
const versions = pool.map((id) => [leaf(id), leaf(id, "basic", { label: id + "′" })]);
const mapArb = fc
  .shuffledSubarray(pool.map((_, i) => i))
  .chain((ix) => fc.tuple(fc.constant(ix), fc.array(fc.boolean(), { minLength: ix.length, maxLength: ix.length })))
  .map(([ix, alt]) => nodeMapOf(ix.map((i, k) => versions[i][alt[k] ? 1 : 0])));

describe("node deltas", () => {
  it("rebuild the other map exactly, key order and records, between any two maps", () => {
    fc.assert(
      fc.property(mapArb, mapArb, (from, to) => {
        expectSameMap(withNodeDelta(withMap(from), nodeDelta(from, to)).tree.nodes, to);
        expectSameMap(withNodeDelta(withMap(to), nodeDelta(to, from)).tree.nodes, from);
      }),
    );
  });

  it("turn back into the map they were applied to, with or without a copy of it kept ahead", () => {
    fc.assert(
      fc.property(mapArb, mapArb, fc.boolean(), (from, to, spare) => {
        const delta = nodeDelta(from, to);
        const before = nodeMapOf(Object.values(from));
        if (spare) keepSpareCopy(from);
        const made = withNodeDelta(withMap(from), delta).tree.nodes;
        expectSameMap(made, to);
        // The copy kept ahead went into the result alone: the map it copies stays as it was.
        expectSameMap(from, before);
        const back = invertDelta(delta, from);
        if (spare) keepSpareCopy(made);
        expectSameMap(withNodeDelta(withMap(made), back).tree.nodes, from);
        expect([...back.ids].sort()).toEqual([...delta.ids].sort());
      }),
    );
  });

  const tree = project([gate("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), leaf("X1"), leaf("X2"), leaf("X3")]);
  const renamed = replaceNodes(tree, [{ ...tree.tree.nodes.X2, label: "泵" }]);
  it.each([
    ["a record replaced", renamed, ["X2"], false],
    ["a child added", addChildNode(tree, "M1", "basic"), ["M1", "X4"], true],
    ["a subtree deleted", deleteSubtree(tree, "M1"), ["T", "M1", "X1", "X2"], true],
    ["an id changed in place", changeNodeId(tree, "X1", "X9"), ["M1", "X9", "X1"], true],
  ])("hold only what changed: %s", (_, edited, ids, moves) => {
    for (const [from, to] of [[tree, edited], [edited, tree]]) {
      const delta = nodeDelta(from.tree.nodes, to.tree.nodes);
      expect([...delta.ids].sort()).toEqual([...ids].sort());
      expect(delta.order).toBeNull();
      expect(delta.inserts !== null).toBe(moves);
      expectSameMap(withNodeDelta(from, delta).tree.nodes, to.tree.nodes);
    }
  });

  it.each([
    ["a record replaced", renamed, ["X2"]],
    ["a child added", addChildNode(tree, "M1", "basic"), ["M1", "X4"]],
    ["an inhibit gate added with its condition", addGateChildNode(tree, "M1", { type: "inhibit" }), ["M1", "M2", "M2", "C1"]],
    ["a subtree deleted", deleteSubtree(tree, "M1"), ["T", "M1", "X1", "X2"]],
    ["nodes deleted and the unreachable pruned", deleteNodes(tree, ["M1"]), ["T", "M1", "X1", "X2"]],
  ])("name the ids an edit changed, either way and after a step of the history: %s", (_, edited, ids) => {
    const sorted = (list: readonly string[] | null) => (list === null ? null : [...new Set(list)].sort());
    const want = sorted(ids);
    expect(sorted(changedIds(tree.tree.nodes, edited.tree.nodes))).toEqual(want);
    expect(sorted(changedIds(edited.tree.nodes, tree.tree.nodes))).toEqual(want);
    // Undo and redo rebuild the maps from deltas: they name what they changed too.
    const undone = withNodeDelta(edited, nodeDelta(edited.tree.nodes, tree.tree.nodes));
    const redone = withNodeDelta(undone, nodeDelta(undone.tree.nodes, edited.tree.nodes));
    expect(sorted(changedIds(edited.tree.nodes, undone.tree.nodes))).toEqual(want);
    expect(sorted(changedIds(undone.tree.nodes, redone.tree.nodes))).toEqual(want);
    // A map made some other way is not known.
    expect(changedIds(tree.tree.nodes, copyRecord(edited.tree.nodes))).toBeNull();
  });

  it("replace records through replaceNodes, so views still see which records changed", () => {
    const back = withNodeDelta(renamed, nodeDelta(renamed.tree.nodes, tree.tree.nodes));
    expect(replacedIds(renamed.tree.nodes, back.tree.nodes)).toEqual(["X2"]);
    expect(withNodeDelta(tree, nodeDelta(tree.tree.nodes, tree.tree.nodes))).toBe(tree);
  });
});
