import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { keySet, LayeredMap, movedCounts } from "./layeredMap";

describe("layered maps", () => {
  it("hold what a copied and changed map holds, over any sequence of changes, and leave the maps they came from as they were", () => {
    // Small steps that stay in layers and large ones that fold them into a new base.
    const key = fc.integer({ min: 0, max: 150 });
    const step = fc.record({ set: fc.array(fc.tuple(key, fc.integer()), { maxLength: 90 }), remove: fc.array(key, { maxLength: 40 }) });
    fc.assert(
      fc.property(fc.array(fc.tuple(key, fc.integer())), fc.array(step, { maxLength: 30 }), (start, steps) => {
        let plain = new Map(start);
        let layered = LayeredMap.of(new Map(start));
        const kept: [LayeredMap<number, number>, Map<number, number>][] = [];
        for (const { set, remove } of steps) {
          kept.push([layered, plain]);
          plain = new Map(plain);
          for (const k of remove) plain.delete(k);
          for (const [k, v] of set) plain.set(k, v);
          layered = layered.with(set, remove);
          expect(layered.size).toBe(plain.size);
          expect(new Map(layered)).toEqual(plain);
          for (let k = 0; k <= 150; k++) {
            expect(layered.get(k)).toBe(plain.get(k));
            expect(layered.has(k)).toBe(plain.has(k));
          }
          expect([...keySet(layered)].sort()).toEqual([...plain.keys()].sort());
          expect(keySet(layered).size).toBe(plain.size);
        }
        for (const [l, p] of kept) expect(new Map(l)).toEqual(p);
      }),
    );
  });

  it("move counts on, dropping those that come to nothing and keeping the map when nothing moves", () => {
    const base = new Map([["a", 1], ["b", 2]]);
    const moved = movedCounts(base, new Map([["a", -1], ["b", 1], ["c", 3], ["d", 0]]));
    expect(new Map(moved)).toEqual(new Map([["b", 3], ["c", 3]]));
    expect(new Map(base)).toEqual(new Map([["a", 1], ["b", 2]]));
    expect(movedCounts(base, new Map([["a", 0]]))).toBe(base);
  });
});
