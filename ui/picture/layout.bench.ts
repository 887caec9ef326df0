// Speed of the layout and of the static picture on a tree of 1000 nodes and on the largest
// reference trees. Run with `npx vitest bench --run` in ui/.
/// <reference types="vite/client" />

import { bench, describe } from "vitest";
import { layoutTree } from "./layout";
import { renderTreeSvg } from "./treePicture";
import { projectFromTreeJson, randomProject, type TreeJson } from "./testFixtures";

const thousand = randomProject(1000, 7);

describe("a random tree of 1000 nodes", () => {
  bench("layoutTree, standard", () => {
    layoutTree(thousand, "full", "standard");
  });
  bench("layoutTree, double", () => {
    layoutTree(thousand, "full", "double");
  });
  bench("layoutTree, free", () => {
    layoutTree({ ...thousand, layoutMode: "free" }, "full", "free");
  });
  bench("renderTreeSvg", () => {
    renderTreeSvg(thousand);
  });
});

// The largest reference tree, from the repository's tests/reference.
const refs = import.meta.glob<TreeJson>("../../tests/reference/static/aralia_edf9203.json", { eager: true, import: "default" });
if (Object.keys(refs).length === 0) throw new Error("tests/reference/static/aralia_edf9203.json is missing");
for (const [file, tree] of Object.entries(refs)) {
  const edf = projectFromTreeJson(tree, file);
  describe("aralia edf9203 (837 nodes, cut at 6000 places)", () => {
    bench("layoutTree, full display", () => {
      layoutTree(edf, "full", "standard");
    });
    bench("layoutTree, transfer display", () => {
      layoutTree(edf, "transfer", "standard");
    });
    bench("renderTreeSvg", () => {
      renderTreeSvg(edf);
    });
  });
}
