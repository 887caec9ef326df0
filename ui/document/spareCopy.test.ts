import { describe, expect, it } from "vitest";
import { copyNodeMap, hasSpareCopy, keepSpareCopy, replaceNodes, replacedIds } from "./nodeMap";
import { setNodeLabel } from "./properties";
import { addChildNode } from "./structure";
import { gate, leaf, project } from "./testProjects";
import type { NodeMap, Project } from "./types";

/** The project's node map behind a proxy that counts the passes over all its keys. */
function counted(p: Project): { project: Project; passes: () => number } {
  let passes = 0;
  const nodes = new Proxy(p.tree.nodes, {
    ownKeys(target) {
      passes++;
      return Reflect.ownKeys(target);
    },
  });
  return { project: { ...p, tree: { ...p.tree, nodes } }, passes: () => passes };
}

const tree = () => project([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
const labels = (nodes: NodeMap) => Object.values(nodes).map((n) => n.label);

describe("the spare copy of a node map", () => {
  it("is taken by the next edit of that map, which then makes no pass over its keys", () => {
    const { project: p, passes } = counted(tree());
    keepSpareCopy(p.tree.nodes);
    expect(passes()).toBe(1);
    const renamed = setNodeLabel(p, "X1", "a");
    expect(passes()).toBe(1);
    expect(labels(renamed.tree.nodes)).toEqual(["T", "a", "X2"]);
    expect(replacedIds(p.tree.nodes, renamed.tree.nodes)).toEqual(["X1"]);
    expect(labels(p.tree.nodes)).toEqual(["T", "X1", "X2"]);
  });

  it("is handed out once: a second edit of the same map copies it afresh and shares nothing with the first", () => {
    const { project: p, passes } = counted(tree());
    keepSpareCopy(p.tree.nodes);
    const a = setNodeLabel(p, "X1", "a");
    expect(hasSpareCopy(p.tree.nodes)).toBe(false);
    const b = setNodeLabel(p, "X2", "b");
    expect(passes()).toBe(2);
    expect(a.tree.nodes).not.toBe(b.tree.nodes);
    expect(labels(a.tree.nodes)).toEqual(["T", "a", "X2"]);
    expect(labels(b.tree.nodes)).toEqual(["T", "X1", "b"]);
  });

  it("serves only the map it copies, and a newer one replaces it", () => {
    const p = tree();
    const other = replaceNodes(p, [leaf("X2", "basic", { label: "z" })]);
    keepSpareCopy(p.tree.nodes);
    keepSpareCopy(other.tree.nodes);
    expect(hasSpareCopy(p.tree.nodes)).toBe(false);
    const edited = setNodeLabel(p, "X1", "a");
    expect(labels(edited.tree.nodes)).toEqual(["T", "a", "X2"]);
    expect(hasSpareCopy(other.tree.nodes)).toBe(true);
    expect(labels(copyNodeMap(other.tree.nodes))).toEqual(["T", "X1", "z"]);
  });

  it("serves structural edits too, with the new node in its place", () => {
    const p = tree();
    keepSpareCopy(p.tree.nodes);
    const grown = addChildNode(p, "T", "basic");
    expect(Object.keys(grown.tree.nodes)).toEqual(["T", "X1", "X2", "X3"]);
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "X1", "X2"]);
    expect(Object.getPrototypeOf(grown.tree.nodes)).toBeNull();
  });
});
