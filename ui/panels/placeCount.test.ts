import { describe, expect, it } from "vitest";
import { addChildNode, deleteSubtree, isGateNode, linkChild, type Project } from "../document";
import { mainTreeLayout } from "../picture";
import { mixedRandomProject, xorshift } from "../picture/testFixtures";
import { placeCounts } from "./placeCount";

/** The counts of a fresh layout. */
function counted(p: Project): Map<string, number> {
  const out = new Map<string, number>();
  for (const inst of mainTreeLayout(p).instances) out.set(inst.nodeId, (out.get(inst.nodeId) ?? 0) + 1);
  return out;
}

describe("place counts", () => {
  it("follow additions, links, deletions and returns to earlier maps as a fresh count gives them", () => {
    const rnd = xorshift(77);
    const history: Project[] = [mixedRandomProject(600, 8)];
    for (let step = 0; step < 30; step++) {
      const p = history[history.length - 1];
      const gates = Object.values(p.tree.nodes).filter((n) => isGateNode(n));
      const g = gates[Math.floor(rnd() * gates.length)].id;
      const others = Object.keys(p.tree.nodes).filter((id) => id !== p.tree.topEventId);
      const n = others[Math.floor(rnd() * others.length)];
      const r = rnd();
      const next = r < 0.4 ? addChildNode(p, g, "basic") : r < 0.6 ? linkChild(p, g, n) : r < 0.8 ? deleteSubtree(p, n) : history[Math.floor(rnd() * history.length)];
      history.push(next);
      expect(new Map(placeCounts(next))).toEqual(counted(next));
    }
  });
});
