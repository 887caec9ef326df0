import { describe, expect, it } from "vitest";
import {
  addChildNode,
  addConditionNode,
  addGateChildNode,
  addSiblingNode,
  clampVoteK,
  conditionOf,
  deleteNodes,
  deleteSubtree,
  linkCandidates,
  linkChild,
  moveChild,
  moveChildStep,
  promoteChildren,
  pruneUnreachable,
  reachableIds,
  removeConditionNode,
  setChildOrder,
  setGateTrigger,
  subtreeIds,
  triggerOf,
  unlinkChild,
  unlinkEverywhere,
  type Project,
} from "./index";
import { gate, leaf, project, shape } from "./testProjects";

/** T(or: M1, X1), M1(and: X2, X3), X1, X2, X3. */
const base = () =>
  project([gate("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2", "X3"]), leaf("X1"), leaf("X2"), leaf("X3")]);

/** Every child id names a node. */
function expectNoDangling(p: Project) {
  for (const n of Object.values(p.tree.nodes)) {
    for (const c of n.children ?? []) expect(Object.hasOwn(p.tree.nodes, c), `${n.id} → ${c}`).toBe(true);
  }
}

describe("refusals return the input itself", () => {
  const p = base();
  const cases: [string, (q: Project) => Project][] = [
    ["addChildNode under a leaf", (q) => addChildNode(q, "X1", "basic")],
    ["addChildNode under a missing id", (q) => addChildNode(q, "M9", "basic")],
    ["addChildNode under a prototype member", (q) => addChildNode(q, "constructor", "basic")],
    ["addGateChildNode under a leaf", (q) => addGateChildNode(q, "X1", { type: "and" })],
    ["addSiblingNode with a sibling that is not a child", (q) => addSiblingNode(q, "T", "X2", "basic")],
    ["addConditionNode on a leaf", (q) => addConditionNode(q, "X1")],
    ["removeConditionNode without a condition", (q) => removeConditionNode(q, "M1")],
    ["setGateTrigger with a non-child", (q) => setGateTrigger(q, "M1", "X1")],
    ["linkChild of the gate itself", (q) => linkChild(q, "M1", "M1")],
    ["linkChild of an existing child", (q) => linkChild(q, "M1", "X2")],
    ["linkChild of an ancestor (cycle)", (q) => linkChild(q, "M1", "T")],
    ["linkChild of a missing node", (q) => linkChild(q, "M1", "X9")],
    ["linkChild under a leaf", (q) => linkChild(q, "X1", "X2")],
    ["moveChild to the same gate", (q) => moveChild(q, "M1", "X2", "M1")],
    ["moveChild of a non-child", (q) => moveChild(q, "M1", "X1", "T")],
    ["moveChild into its own subtree", (q) => moveChild(q, "T", "M1", "M1")],
    ["moveChild to a gate already holding it", (q) => moveChild(q, "T", "X1", "T")],
    ["moveChildStep up from the first place", (q) => moveChildStep(q, "M1", "X2", "up")],
    ["moveChildStep down from the last place", (q) => moveChildStep(q, "M1", "X3", "down")],
    ["setChildOrder with another length", (q) => setChildOrder(q, "M1", ["X2"])],
    ["setChildOrder with a repeat", (q) => setChildOrder(q, "M1", ["X2", "X2"])],
    ["setChildOrder with a stranger", (q) => setChildOrder(q, "M1", ["X2", "X1"])],
    ["setChildOrder with the same order", (q) => setChildOrder(q, "M1", ["X2", "X3"])],
    ["unlinkChild of a non-child", (q) => unlinkChild(q, "M1", "X1")],
    ["unlinkEverywhere of the top", (q) => unlinkEverywhere(q, "T")],
    ["deleteSubtree of the top", (q) => deleteSubtree(q, "T")],
    ["deleteSubtree of a missing node", (q) => deleteSubtree(q, "X9")],
    ["promoteChildren of a leaf", (q) => promoteChildren(q, "X1")],
    ["promoteChildren of the top", (q) => promoteChildren(q, "T")],
    ["deleteNodes of the top only", (q) => deleteNodes(q, ["T", "X9"])],
    ["clampVoteK without vote gates", (q) => clampVoteK(q)],
  ];
  it.each(cases)("%s", (_name, op) => {
    expect(op(p)).toBe(p);
  });
});

describe("adding nodes", () => {
  it.each([
    ["intermediate", { kind: "intermediate", id: "M2", label: "新事件", gate: { type: "or" }, children: [] }],
    ["basic", { kind: "basic", id: "X4", label: "新事件" }],
    ["undeveloped", { kind: "undeveloped", id: "D1", label: "新事件" }],
    ["house", { kind: "house", id: "H1", label: "屋形事件", state: true }],
  ] as const)("addChildNode %s", (kind, node) => {
    const p = addChildNode(base(), "M1", kind);
    expect(p.tree.nodes.M1.children).toEqual(["X2", "X3", node.id]);
    expect(p.tree.nodes[node.id]).toEqual(node);
    expect(Object.keys(p.tree.nodes).at(-1)).toBe(node.id);
  });

  it("addGateChildNode with inhibit adds the gate and its condition", () => {
    const p = addGateChildNode(base(), "T", { type: "inhibit" });
    expect(p.tree.nodes.T.children).toEqual(["M1", "X1", "M2"]);
    expect(p.tree.nodes.M2).toEqual({
      kind: "intermediate",
      id: "M2",
      label: "新事件",
      gate: { type: "inhibit" },
      children: ["C1"],
      condition: "C1",
    });
    expect(p.tree.nodes.C1).toEqual({ kind: "conditional", id: "C1", label: "条件事件" });
  });

  it("addGateChildNode keeps the vote threshold", () => {
    const p = addGateChildNode(base(), "T", { type: "vote", k: 2 });
    expect(p.tree.nodes.M2.gate).toEqual({ type: "vote", k: 2 });
  });

  it("addSiblingNode inserts after the first occurrence", () => {
    const p = project([gate("T", "or", ["X1", "X2", "X1"]), leaf("X1"), leaf("X2")]);
    expect(addSiblingNode(p, "T", "X1", "basic").tree.nodes.T.children).toEqual(["X1", "X3", "X2", "X1"]);
    const q = addSiblingNode(p, "T", "X2", "intermediate", { type: "inhibit" });
    expect(q.tree.nodes.T.children).toEqual(["X1", "X2", "M1", "X1"]);
    expect(conditionOf(q.tree.nodes.M1)).toBe("C1");
    expect(addSiblingNode(p, "T", "X2", "intermediate").tree.nodes.M1.gate).toEqual({ type: "or" });
  });

  it("addConditionNode is refused when the gate has a condition", () => {
    const p = addConditionNode(base(), "M1");
    expect(p.tree.nodes.M1).toMatchObject({ children: ["X2", "X3", "C1"], condition: "C1" });
    expect(addConditionNode(p, "M1")).toBe(p);
  });

  it("removeConditionNode drops the condition and the event", () => {
    const p = removeConditionNode(addConditionNode(base(), "M1"), "M1");
    expect(p.tree.nodes.M1).toEqual(base().tree.nodes.M1);
    expect(Object.hasOwn(p.tree.nodes, "C1")).toBe(false);
  });
});

describe("condition and trigger", () => {
  it("count only while among the children", () => {
    expect(conditionOf(gate("M1", "or", ["X1"], { condition: "C1" }))).toBeUndefined();
    expect(conditionOf(gate("M1", "or", ["C1"], { condition: "C1" }))).toBe("C1");
    expect(triggerOf(gate("F1", "fdep", ["X1"], { trigger: "X5" }))).toBeUndefined();
    expect(triggerOf(leaf("X1", "basic", { trigger: "X1" }))).toBeUndefined();
  });

  it("setGateTrigger sets it once", () => {
    const p = project([gate("T", "fdep", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
    const q = setGateTrigger(p, "T", "X2");
    expect(q.tree.nodes.T.trigger).toBe("X2");
    expect(setGateTrigger(q, "T", "X2")).toBe(q);
  });
});

describe("linking and moving", () => {
  it("linkChild shares the node", () => {
    const p = linkChild(base(), "M1", "X1");
    expect(shape(p)).toMatchObject({ T: "top:M1,X1", M1: "intermediate:X2,X3,X1" });
  });

  it("linkChild makes a conditional node the condition, once", () => {
    const p = project([
      gate("T", "or", ["M1", "M2"]),
      gate("M1", "or", ["X1", "C1"], { condition: "C1" }),
      gate("M2", "or", ["X2"]),
      leaf("X1"),
      leaf("X2"),
      leaf("C1", "conditional"),
      leaf("C2", "conditional"),
    ]);
    const q = linkChild(p, "M2", "C1");
    expect(q.tree.nodes.M2).toMatchObject({ children: ["X2", "C1"], condition: "C1" });
    expect(linkChild(q, "M2", "C2")).toBe(q);
  });

  it("linkCandidates gives the reasons in order of precedence", () => {
    const p = project([
      gate("T", "or", ["M1", "X1"]),
      gate("M1", "and", ["X2", "C1"], { condition: "C1" }),
      leaf("X1"),
      leaf("X2"),
      leaf("C1", "conditional"),
      leaf("C2", "conditional"),
    ]);
    expect(linkCandidates(p, "M1").map((c) => [c.id, c.valid, c.reason])).toEqual([
      ["T", false, "会成环"],
      ["M1", false, "自身"],
      ["X1", true, undefined],
      ["X2", false, "已是子节点"],
      ["C1", false, "已是子节点"],
      ["C2", false, "门已有条件"],
    ]);
    expect(linkCandidates(p, "M1")[2]).toEqual({ id: "X1", label: "X1", kind: "basic", valid: true });
  });

  it("moveChild moves to the end and prunes", () => {
    const p = moveChild(base(), "M1", "X2", "T");
    expect(shape(p)).toMatchObject({ T: "top:M1,X1,X2", M1: "intermediate:X3" });
  });

  it("moveChild of a condition makes it the condition of the target", () => {
    const p = project([
      gate("T", "or", ["M1", "M2"]),
      gate("M1", "or", ["X1", "C1"], { condition: "C1" }),
      gate("M2", "or", ["X2"]),
      leaf("X1"),
      leaf("X2"),
      leaf("C1", "conditional"),
    ]);
    const q = moveChild(p, "M1", "C1", "M2");
    expect(q.tree.nodes.M1).toEqual(gate("M1", "or", ["X1"]));
    expect(q.tree.nodes.M2).toMatchObject({ children: ["X2", "C1"], condition: "C1" });
  });

  it("moveChildStep swaps with the neighbour", () => {
    expect(moveChildStep(base(), "M1", "X3", "up").tree.nodes.M1.children).toEqual(["X3", "X2"]);
    expect(moveChildStep(base(), "T", "M1", "down").tree.nodes.T.children).toEqual(["X1", "M1"]);
  });

  it("setChildOrder takes a copy of the list", () => {
    const order = ["X3", "X2"];
    const p = setChildOrder(base(), "M1", order);
    expect(p.tree.nodes.M1.children).toEqual(["X3", "X2"]);
    expect(p.tree.nodes.M1.children).not.toBe(order);
  });
});

describe("unlinking and deleting", () => {
  it("unlinkChild prunes what lost its only parent", () => {
    const p = unlinkChild(base(), "T", "M1");
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "X1"]);
  });

  it("unlinkChild keeps a shared node", () => {
    const p = unlinkChild(linkChild(base(), "M1", "X1"), "T", "X1");
    expect(shape(p)).toMatchObject({ T: "top:M1", M1: "intermediate:X2,X3,X1", X1: "basic" });
  });

  it("unlinkChild clears a condition or trigger naming the child", () => {
    const p = project([gate("T", "fdep", ["X1", "X2"], { trigger: "X1" }), leaf("X1"), leaf("X2")]);
    const q = unlinkChild(p, "T", "X1");
    expect(q.tree.nodes.T).toEqual(gate("T", "fdep", ["X2"]));
  });

  it("unlinkEverywhere removes all links, keeping a floating root", () => {
    const shared = linkChild(base(), "M1", "X1");
    expect(Object.hasOwn(unlinkEverywhere(shared, "X1").tree.nodes, "X1")).toBe(false);
    const p = project([gate("T", "or", ["X1", "F1"]), leaf("X1"), gate("F1", "fdep", ["X1"])], {
      floatingRoots: { F1: { x: 1, y: 2 } },
    });
    const q = unlinkEverywhere(p, "F1");
    expect(shape(q)).toEqual({ T: "top:X1", X1: "basic", F1: "intermediate:X1" });
  });

  it("deleteSubtree removes shared descendants everywhere", () => {
    const p = project([
      gate("T", "or", ["M1", "M2"]),
      gate("M1", "and", ["X1", "X2"]),
      gate("M2", "or", ["X2", "X3"]),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
    ]);
    const q = deleteSubtree(p, "M1");
    expect(shape(q)).toEqual({ T: "top:M2", M2: "intermediate:X3", X3: "basic" });
    expectNoDangling(q);
  });

  it("promoteChildren puts the children in the node's place, without its condition", () => {
    const p = project([
      gate("T", "or", ["P", "G", "Q"]),
      gate("G", "or", ["A", "B", "C1"], { condition: "C1" }),
      leaf("P"),
      leaf("Q"),
      leaf("A"),
      leaf("B"),
      leaf("C1", "conditional"),
    ]);
    const q = promoteChildren(p, "G");
    expect(q.tree.nodes.T.children).toEqual(["P", "A", "B", "Q"]);
    expect(Object.keys(q.tree.nodes)).toEqual(["T", "P", "Q", "A", "B"]);
  });

  it("promoteChildren removes promoted ids already under the parent and clamps vote k", () => {
    const p = project([
      gate("T", { type: "vote", k: 3 }, ["A", "G", "B"]),
      gate("G", "or", ["A", "B"]),
      leaf("A"),
      leaf("B"),
    ]);
    const q = promoteChildren(p, "G");
    expect(q.tree.nodes.T.children).toEqual(["A", "B"]);
    expect(q.tree.nodes.T.gate).toEqual({ type: "vote", k: 2 });
  });

  it("promoteChildren is refused for a floating root and for a gate with only a condition", () => {
    const p = project([gate("T", "or", ["M1"]), gate("M1", "or", ["C1"], { condition: "C1" }), leaf("C1", "conditional"), gate("F1", "fdep", ["X1"]), leaf("X1")], {
      floatingRoots: { F1: { x: 0, y: 0 } },
    });
    expect(promoteChildren(p, "M1")).toBe(p);
    expect(promoteChildren(p, "F1")).toBe(p);
  });

  it("deleteNodes removes the listed nodes and prunes", () => {
    const q = deleteNodes(base(), ["M1", "T"]);
    expect(shape(q)).toEqual({ T: "top:X1", X1: "basic" });
  });
});

describe("pruning and queries", () => {
  it("keeps floating roots and their subtrees, drops stale root entries", () => {
    const p = project([gate("T", "or", ["X1"]), leaf("X1"), leaf("X9"), gate("F1", "fdep", ["X2"]), leaf("X2")], {
      floatingRoots: { F1: { x: 0, y: 0 }, F7: { x: 1, y: 1 } },
    });
    const q = pruneUnreachable(p);
    expect(Object.keys(q.tree.nodes)).toEqual(["T", "X1", "F1", "X2"]);
    expect(q.floatingRoots).toEqual({ F1: { x: 0, y: 0 } });
    expect(pruneUnreachable(base())).not.toBe(base());
  });

  it("subtreeIds holds the id even when it names no node", () => {
    expect([...subtreeIds(base(), "M1")]).toEqual(["M1", "X2", "X3"]);
    expect([...subtreeIds(base(), "Z")]).toEqual(["Z"]);
    expect([...reachableIds(base())].sort()).toEqual(["M1", "T", "X1", "X2", "X3"]);
  });

  it("clampVoteK clamps k into 1..children", () => {
    const p = project([
      gate("T", "or", ["M1", "M2", "M3"]),
      gate("M1", { type: "vote", k: 3 }, ["X1", "X2"]),
      gate("M2", { type: "vote" }, []),
      gate("M3", { type: "vote", k: 0 }, ["X1"]),
      leaf("X1"),
      leaf("X2"),
    ]);
    const q = clampVoteK(p);
    expect(q.tree.nodes.M1.gate).toEqual({ type: "vote", k: 2 });
    expect(q.tree.nodes.M2).toBe(p.tree.nodes.M2);
    expect(q.tree.nodes.M3.gate).toEqual({ type: "vote", k: 1 });
  });
});

describe("deep trees", () => {
  /** A legal chain T → M1 → … → M(n-1) → X1. */
  function chain(n: number): Project {
    const nodes = [gate("T", "or", ["M1"])];
    for (let i = 1; i < n; i++) nodes.push(gate(`M${i}`, "or", [i + 1 < n ? `M${i + 1}` : "X1"]));
    nodes.push(leaf("X1"));
    return project(nodes);
  }

  it("a 20000-deep chain is walked, linked, pruned and deleted without overflow", () => {
    const p = chain(20000);
    expect(reachableIds(p).size).toBe(20001);
    expect(linkChild(p, "M19999", "M1")).toBe(p);
    const q = addChildNode(p, "M19999", "basic");
    expect(q.tree.nodes.M19999.children).toEqual(["X1", "X2"]);
    expect(Object.keys(deleteSubtree(p, "M1").tree.nodes)).toEqual(["T"]);
    expect(Object.keys(unlinkChild(p, "M10000", "M10001").tree.nodes)).toHaveLength(10001);
    expect(linkCandidates(p, "M19999").filter((c) => c.valid).map((c) => c.id)).toEqual([]);
  });
});
