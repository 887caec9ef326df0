// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { hasSpareCopy } from "../document";
import * as store from "./documentStore";
import { keepSpareNodeCopies } from "./spareCopies";
import { openWith, project, smallTree, useStoreTestBed } from "./storeTestBed";

useStoreTestBed();

/** A stand-in for "after the next frame": the work waits until the test draws. */
const queued: (() => void)[] = [];
const afterDrawn = (work: () => void) => void queued.push(work);
const draw = () => queued.splice(0).forEach((w) => w());

let stop = () => {};
afterEach(() => {
  stop();
  queued.length = 0;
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
