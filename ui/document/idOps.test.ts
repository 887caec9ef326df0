import { describe, expect, it } from "vitest";
import {
  changeLeafKind,
  changeNodeId,
  idForKindChange,
  idForLeafKindChange,
  leavesKindIdMap,
  remapNodeIds,
  renumberMap,
  setLeavesKind,
  swapNodeIds,
  type Project,
} from "./index";
import { gate, leaf, project, shape } from "./testProjects";

const base = () =>
  project(
    [
      gate("T", "or", ["M1", "X3"]),
      gate("M1", "fdep", ["X3", "M2"], { trigger: "X3", condition: "X3" }),
      gate("M2", "and", ["X4"]),
      leaf("X3"),
      leaf("X4"),
    ],
    {
      layout: { "T/M1/X3": { x: 1, y: 2 }, "T/M2::out": { x: 3, y: 4 }, "T/M1/M2::out": { x: 5, y: 6 } },
      breaks: { M2: { x: 0, y: 0, n: 1 } },
      floatingRoots: { M1: { x: 9, y: 9 } },
    },
  );

describe("remapNodeIds", () => {
  it("renames ids in nodes, links, top, breaks, roots and layout path keys", () => {
    const p = remapNodeIds(base(), { X3: "X7", M2: "M5" });
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "M1", "M5", "X7", "X4"]);
    expect(p.tree.nodes.M1).toMatchObject({ children: ["X7", "M5"], trigger: "X7", condition: "X7" });
    expect(p.tree.nodes.X7.id).toBe("X7");
    expect(Object.keys(p.layout)).toEqual(["T/M1/X7", "T/M5::out", "T/M1/M5::out"]);
    expect(Object.keys(remapNodeIds(base(), { X3: "X7" }).layout)).toEqual(["T/M1/X7", "T/M2::out", "T/M1/M2::out"]);
    expect(p.breaks).toEqual({ M5: { x: 0, y: 0, n: 1 } });
    expect(p.floatingRoots).toEqual({ M1: { x: 9, y: 9 } });
  });

  it("renames the top event", () => {
    const p = remapNodeIds(base(), new Map([["T", "T0"]]));
    expect(p.tree.topEventId).toBe("T0");
    expect(Object.keys(p.layout)[0]).toBe("T0/M1/X3");
  });

  it("keeps untouched nodes shared", () => {
    const b = base();
    expect(remapNodeIds(b, { X3: "X7" }).tree.nodes.X4).toBe(b.tree.nodes.X4);
  });

  it.each([
    ["an empty map", {}],
    ["an identity map", { X3: "X3", M1: "M1" }],
    ["a map onto a kept id", { X3: "X4" }],
    ["a map merging two nodes", { X3: "X9", X4: "X9" }],
  ])("refuses %s", (_name, map) => {
    const b = base();
    expect(remapNodeIds(b, map)).toBe(b);
  });
});

describe("changeNodeId and swapNodeIds", () => {
  it("rename one id or swap two", () => {
    expect(Object.keys(changeNodeId(base(), "X4", "X1").tree.nodes)).toEqual(["T", "M1", "M2", "X3", "X1"]);
    const s = swapNodeIds(base(), "X3", "X4");
    expect(shape(s)).toMatchObject({ T: "top:M1,X4", M2: "intermediate:X3" });
  });

  it.each<[string, (p: Project) => Project]>([
    ["equal ids", (p) => changeNodeId(p, "X3", "X3")],
    ["a missing old id", (p) => changeNodeId(p, "X9", "X10")],
    ["a taken new id", (p) => changeNodeId(p, "X3", "X4")],
    ["a prototype member as old id", (p) => changeNodeId(p, "toString", "X10")],
    ["swap with itself", (p) => swapNodeIds(p, "X3", "X3")],
    ["swap with a missing id", (p) => swapNodeIds(p, "X3", "constructor")],
  ])("refuses %s", (_name, op) => {
    const b = base();
    expect(op(b)).toBe(b);
  });
});

describe("renumberMap", () => {
  it("numbers breadth first; an id met in place keeps it", () => {
    const p = project([
      gate("T", "or", ["M5", "X9"]),
      gate("M5", "and", ["X2", "X9"]),
      leaf("X2"),
      leaf("X9"),
    ]);
    expect(renumberMap(p)).toEqual({ M5: "M1", X9: "X1" });
  });

  it("gives each kind its prefix", () => {
    const p = project([
      gate("T", "or", ["A", "B", "Q", "Z"]),
      gate("A", "inhibit", ["K", "W"], { condition: "K" }),
      leaf("B", "undeveloped"),
      leaf("Q", "house"),
      leaf("Z", "basic"),
      leaf("K", "conditional"),
      leaf("W", "basic"),
    ]);
    expect(renumberMap(p)).toEqual({ A: "M1", B: "D1", Q: "H1", Z: "X1", K: "C1", W: "X2" });
  });

  it("visits floating roots after the top, so no id is given twice", () => {
    const p = project(
      [gate("T", "or", ["X5", "X7"]), leaf("X5"), leaf("X7"), gate("F1", "fdep", ["X1", "X5"], { trigger: "X1" }), leaf("X1")],
      { floatingRoots: { F1: { x: 0, y: 0 } } },
    );
    const map = renumberMap(p);
    expect(map).toEqual({ X5: "X1", X7: "X2", F1: "M1", X1: "X3" });
    const q = remapNodeIds(p, map);
    expect(q).not.toBe(p);
    expect(Object.keys(q.tree.nodes).sort()).toEqual(["M1", "T", "X1", "X2", "X3"]);
    expect(q.floatingRoots).toEqual({ M1: { x: 0, y: 0 } });
  });

  it("skips ids held by nodes that hang under no root", () => {
    const p = project([gate("T", "or", ["X5"]), leaf("X5"), leaf("X1")]);
    expect(renumberMap(p)).toEqual({ X5: "X2" });
  });

  it("is empty for numbered trees and for an empty project", () => {
    const p = project([gate("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2"]), leaf("X1"), leaf("X2")]);
    expect(renumberMap(p)).toEqual({});
    expect(renumberMap(project([], { tree: { topEventId: "", nodes: {} } }))).toEqual({});
  });

  it("handles a 20000-deep chain", () => {
    const nodes = [gate("T", "or", ["M2"])];
    for (let i = 2; i <= 20000; i++) nodes.push(gate(`M${i}`, "or", [i < 20000 ? `M${i + 1}` : "X1"]));
    nodes.push(leaf("X1"));
    const p = project(nodes);
    const map = renumberMap(p);
    expect(Object.keys(map)).toHaveLength(19999);
    expect(map.M20000).toBe("M19999");
    expect(Object.keys(remapNodeIds(p, map).tree.nodes)).toHaveLength(20001);
  });
});

describe("kind changes", () => {
  const p = project([gate("T", "or", ["X1", "X2", "D1", "E7"]), leaf("X1"), leaf("X2"), leaf("D1", "undeveloped"), leaf("E7")]);

  it("idForKindChange and idForLeafKindChange", () => {
    expect(idForKindChange(p, "X1", "basic", "undeveloped")).toBe("D2");
    expect(idForKindChange(p, "E7", "basic", "undeveloped")).toBeNull();
    expect(idForKindChange(p, "D1", "undeveloped", "basic")).toBe("X3");
    expect(idForLeafKindChange(p, "X2", "undeveloped")).toBe("D2");
    expect(idForLeafKindChange(p, "X2", "basic")).toBeNull();
    expect(idForLeafKindChange(p, "T", "basic")).toBeNull();
  });

  it("changeLeafKind renames X… to D… and keeps other ids", () => {
    const q = changeLeafKind(p, "X2", "undeveloped");
    expect(q.tree.nodes.T.children).toEqual(["X1", "D2", "D1", "E7"]);
    expect(q.tree.nodes.D2).toEqual({ kind: "undeveloped", id: "D2", label: "X2" });
    expect(changeLeafKind(p, "E7", "undeveloped").tree.nodes.E7.kind).toBe("undeveloped");
    expect(changeLeafKind(p, "X1", "basic")).toBe(p);
    expect(changeLeafKind(p, "T", "basic")).toBe(p);
  });

  it("setLeavesKind numbers the new ids one after another", () => {
    expect(leavesKindIdMap(p, ["X1", "X2", "T", "X1"], "undeveloped")).toEqual({ X1: "D2", X2: "D3" });
    const q = setLeavesKind(p, ["X1", "X2"], "undeveloped");
    expect(q.tree.nodes.T.children).toEqual(["D2", "D3", "D1", "E7"]);
    expect(q.tree.nodes.D3.kind).toBe("undeveloped");
    expect(setLeavesKind(p, ["D1", "T"], "undeveloped")).toBe(p);
  });
});
