import { afterEach, describe, expect, it, vi } from "vitest";
import { filterSortSets, initialSetSort, nextSetSort, setRows, type SetSort } from "./resultTexts";
import { prepareSetSearch, searchIndexOf, searchPositions, setSearcher, sortedPositions } from "./setSearch";

// Rows whose ids share prefixes and cases, with ties of probability and size.
const sets = [["X2", "X1"], ["X3"], ["X10", "x4", "X5"], ["X12"], ["AB", "CD"], ["Pump_A"], ["X1", "X3"]];
const probs = [0.1, 0.3, 0.1, 0.3, 0.2, 0.2, 0.1];

afterEach(() => {
  vi.useRealTimers();
});

describe("set search", () => {
  const sorts: SetSort[] = [initialSetSort(true), nextSetSort(initialSetSort(true), "order"), nextSetSort(nextSetSort(initialSetSort(true), "order"), "order"), nextSetSort(initialSetSort(true), "prob")];

  it.each(sorts)("finds what a scan of every id finds, typed on or deleted, sorted by $key $dir", (sort) => {
    const rows = setRows(sets, probs);
    const searcher = setSearcher(rows, sortedPositions(rows, sort));
    // Typing on narrows the hits of a shorter text; deleting answers the kept hits; other texts
    // scan every row. "bc" spans two ids of one set and is found in none.
    for (const text of ["x", "x1", "X12", "x1", " x ", "", "p", "pump_a", "bc", "b", "x3", "x31", "x"]) {
      const found = searchPositions(searcher, text) ?? searcher.order!;
      expect(Array.from(found, (i) => rows[i]), text).toEqual(filterSortSets(rows, text, sort));
    }
  });

  it("sorts positions as the rows sort: stable on ties", () => {
    const rows = setRows(sets, probs);
    for (const sort of sorts) expect(sortedPositions(rows, sort).map((i) => rows[i])).toEqual(filterSortSets(rows, "", sort));
  });

  it("builds the index in slices after the table is shown, keeps it per list of rows and stops when asked", () => {
    // The slices' clock stays real: each ends after a few milliseconds of work.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const rows = setRows(Array.from({ length: 200000 }, (_, i) => [`X${i}`, `Y${i % 7}`]));
    const stop = prepareSetSearch(rows);
    const index = searchIndexOf(rows);
    expect(index.built).toBe(0);
    vi.advanceTimersToNextTimer();
    expect(index.built).toBeGreaterThan(0);
    expect(index.built).toBeLessThan(rows.length);
    stop();
    const built = index.built;
    vi.runAllTimers();
    expect(index.built).toBe(built);
    prepareSetSearch(rows);
    vi.runAllTimers();
    expect(index.built).toBe(rows.length);
    expect(searchIndexOf(rows)).toBe(index);
    expect(searchIndexOf([...rows])).not.toBe(index);
  });

  it("answers a search typed before the index is whole", () => {
    const rows = setRows(Array.from({ length: 3000 }, (_, i) => [`X${i}`]));
    const found = searchPositions(setSearcher(rows, null), "x299")!;
    expect(Array.from(found, (i) => rows[i].set[0]).sort()).toEqual(["X299", ...Array.from({ length: 10 }, (_, k) => `X299${k}`)].sort());
  });
});
