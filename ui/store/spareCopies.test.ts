// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { hasSpareCopy, type TreeNode } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import * as store from "./documentStore";
import { keepSpareNodeCopies, SPARE_KEYS_PER_TASK } from "./spareCopies";
import { openWith, project, smallTree, useStoreTestBed } from "./storeTestBed";

useStoreTestBed();

/** A stand-in for "after the next frame": the work waits until the test draws, then runs its tasks. */
const queued: (() => boolean)[] = [];
let tasks = 0;
const afterDrawn = (work: () => boolean) => void queued.push(work);
const draw = () =>
  queued.splice(0).forEach((w) => {
    do tasks++;
    while (w());
  });

let stop = () => {};
afterEach(() => {
  stop();
  queued.length = 0;
  tasks = 0;
});

describe("the spare copy of the active node map", () => {
  it("is made once the change is drawn, for every kind of change of the map", () => {
    stop = keepSpareNodeCopies(afterDrawn);
    openWith(smallTree());
    draw();
    expect(hasSpareCopy(project().tree.nodes)).toBe(true);
    const changes: [string, () => void][] = [
      ["rename", () => store.rename("X1", "a")],
      ["add", () => void store.addChild("M1", "basic")],
      ["undo", () => store.undo()],
      ["redo", () => store.redo()],
    ];
    for (const [what, change] of changes) {
      const before = project().tree.nodes;
      change();
      expect(project().tree.nodes, what).not.toBe(before);
      expect(hasSpareCopy(project().tree.nodes), what).toBe(false);
      draw();
      expect(hasSpareCopy(project().tree.nodes), what).toBe(true);
    }
  });

  it("is made once for several changes before a frame, of the map then current", () => {
    stop = keepSpareNodeCopies(afterDrawn);
    openWith(smallTree());
    draw();
    store.rename("X1", "a");
    store.rename("X1", "ab");
    store.rename("X1", "abc");
    expect(queued).toHaveLength(1);
    draw();
    expect(hasSpareCopy(project().tree.nodes)).toBe(true);
  });

  it("is filled a slice of keys per task, and an edit before it is whole still gets every record", () => {
    stop = keepSpareNodeCopies(afterDrawn);
    const ids = Array.from({ length: 2 * SPARE_KEYS_PER_TASK + 1 }, (_, i) => "X" + (i + 1));
    openWith(makeProject([gate("T", "or", ids), ...ids.map((id) => leaf(id))]));
    draw();
    expect(tasks).toBe(3);
    store.rename("X1", "a");
    const [work] = queued.splice(0);
    work();
    store.rename("X2", "b");
    const nodes = project().tree.nodes;
    expect(Object.keys(nodes)).toEqual(["T", ...ids]);
    expect(Object.values(nodes).map((n: TreeNode) => n.label)).toEqual(["T", "a", "b", ...ids.slice(2)]);
  });

  it("asks for nothing when only other fields change, nor once stopped", () => {
    stop = keepSpareNodeCopies(afterDrawn);
    openWith(smallTree());
    draw();
    store.selectPath(["T", "X3"]);
    expect(queued).toHaveLength(0);
    stop();
    store.rename("X1", "a");
    expect(queued).toHaveLength(0);
  });
});
