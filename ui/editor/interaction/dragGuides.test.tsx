// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { LayoutInstance } from "../../picture";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import { press } from "./idle";
import { DragGuideLines } from "./InteractionOverlay";
import { testHost } from "./testHost";

// A and B 100 apart in one row, C lower and off the grid; the reference pair of the gap is A, B.
const PROJECT = projectOf([gate("T", "and", ["A", "B", "C"]), leaf("A"), leaf("B"), leaf("C")], { layoutMode: "free" });
const INSTANCES: LayoutInstance[] = [
  { path: ["T"], nodeId: "T", x: 100, y: 40 },
  { path: ["T", "A"], nodeId: "A", x: 0, y: 200 },
  { path: ["T", "B"], nodeId: "B", x: 100, y: 200 },
  { path: ["T", "C"], nodeId: "C", x: 233, y: 300 },
];
const pt = (x: number, y: number) => ({ x, y, shift: false, mod: false, alt: false });

afterEach(cleanup);

/** The dashed connectors drawn while C is dragged to (x, y), each as [x, from y, to y]. */
function connectorsAt(x: number, y: number, instances = INSTANCES) {
  const c = instances.find((i) => i.nodeId === "C")!;
  const s = press(testHost(PROJECT, instances).host, pt(c.x, c.y), c).move(pt(x, y));
  const { container } = render(
    <svg>
      <DragGuideLines guides={s.guides} bounds={{ x: 0, y: 0, w: 300, h: 300 }} />
    </svg>,
  );
  expect(container.querySelector('[data-testid="gap-indicator"]')).not.toBeNull();
  return [...container.querySelectorAll('[data-testid="gap-ext"]')].map((l) => ["x1", "y1", "y2"].map((a) => Number(l.getAttribute(a))));
}

describe("the equal-gap indicator's connectors", () => {
  it.each([
    // C lands 100 right of B (a radius of 28 each side): the new gap runs from 128 to 172 at B's level.
    ["none when the dragged node is on the measured row", 203, 202, INSTANCES, []],
    ["from the new gap's dragged end down to the dragged node", 202, 300, INSTANCES, [[172, 200, 300]]],
    [
      "also at the reference pair's right edge when the pair sits at two levels",
      202,
      300,
      INSTANCES.map((i) => (i.nodeId === "B" ? { ...i, y: 230 } : i)),
      // The new gap is measured from B, now at 230; the reference pair A, B spans 200 to 230.
      [
        [172, 230, 300],
        [72, 200, 230],
      ],
    ],
  ] as const)("%s", (_, x, y, instances, expected) => {
    expect(connectorsAt(x, y, instances as LayoutInstance[])).toEqual(expected);
  });
});
