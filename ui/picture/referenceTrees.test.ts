// @vitest-environment jsdom
// The published reference fault trees (tests/reference) lay out in every mode and
// render to well-formed pictures.
/// <reference types="vite/client" />
import { describe, expect, it } from "vitest";
import { allInstances, layoutTree, type LayoutInstance } from "./layout";
import { renderTreeSvg } from "./treePicture";
import { projectFromTreeJson, type TreeJson } from "./testFixtures";
import { pathKey } from "../document";

// Tests run from ui/; the reference folder is the repository's tests/reference.
const trees = import.meta.glob<TreeJson>(["../../tests/reference/static/*.json", "../../tests/reference/galileo/*.json"], {
  eager: true,
  import: "default",
});
const files = Object.keys(trees)
  .sort()
  .map((key) => ({ key, name: key.replace(/^.*\/reference\//, "") }));

/** Every instance's path is a real chain of parent and child in the project. */
function badPaths(instances: readonly LayoutInstance[], nodes: Record<string, { children?: string[] }>): string[] {
  const bad: string[] = [];
  for (const i of instances) {
    let ok = i.nodeId === i.path[i.path.length - 1] && Number.isFinite(i.x) && Number.isFinite(i.y);
    for (let k = 0; ok && k + 1 < i.path.length; k++) ok = !!nodes[i.path[k]].children?.includes(i.path[k + 1]);
    if (!ok) bad.push(pathKey(i.path));
  }
  return bad;
}

describe("reference fault trees", () => {
  it("are found", () => {
    expect(files.length).toBeGreaterThan(40);
  });

  it.each(files)("$name lays out in every mode and renders well-formed pictures", { timeout: 60_000 }, ({ key, name }) => {
    const project = projectFromTreeJson(trees[key], name);
    for (const mode of ["standard", "compact", "double", "free"] as const) {
      for (const display of ["full", "transfer"] as const) {
        const l = layoutTree(project, display, mode);
        const all = allInstances(l);
        expect(all.length).toBeGreaterThan(0);
        expect(badPaths(all, project.tree.nodes)).toEqual([]);
        // Every place has its own key.
        expect(new Set(all.map((i) => pathKey(i.path))).size).toBe(all.length);
      }
    }
    // One strict parse per tree (the big pictures take a second or two in the test DOM); the
    // id-only picture is checked for the characters XML forbids.
    const svg = renderTreeSvg({ ...project, layoutMode: "double" }, { caption: name });
    const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
    expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
    expect(Number(doc.documentElement.getAttribute("width"))).toBeGreaterThan(0);
    const ids = renderTreeSvg(project, { labelMode: "id" });
    expect(ids).toMatch(/^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" [^<]*>.*<\/svg>$/s);
    expect(ids).not.toMatch(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/);
  });
});
