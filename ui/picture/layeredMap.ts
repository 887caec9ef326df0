// A read-only map made from another by a few changes without copying it: a shared base map and a
// small map of the keys changed since (a removed key marked as such), the keys of a map as a set,
// and counts moved on by some deltas. The canvas's scene and the place counts keep their maps this
// way, so an edit of a large tree costs the keys it changed, not a copy of every key. The changes
// are folded into a new base once they grow past a share of it. Pure.

const GONE: unique symbol = Symbol("gone");

export class LayeredMap<K, V> implements ReadonlyMap<K, V> {
  private constructor(
    private readonly base: ReadonlyMap<K, V>,
    private readonly over: ReadonlyMap<K, V | typeof GONE>,
    readonly size: number,
  ) {}

  /** `base` as it stands, taken as this map's own from now on (the caller changes it no more). */
  static of<K, V>(base: ReadonlyMap<K, V>): LayeredMap<K, V> {
    return base instanceof LayeredMap ? base : new LayeredMap(base, new Map(), base.size);
  }

  /** This map with the keys of `set` set and those of `remove` removed; this map stays as it is. */
  with(set: readonly (readonly [K, V])[], remove: readonly K[] = []): LayeredMap<K, V> {
    // Folded into a new base once the changes are a good part of the map.
    if (this.over.size + set.length + remove.length > Math.max(64, this.base.size / 4)) {
      const flat = new Map(this.base);
      for (const [k, v] of this.over) {
        if (v === GONE) flat.delete(k);
        else flat.set(k, v);
      }
      for (const k of remove) flat.delete(k);
      for (const [k, v] of set) flat.set(k, v);
      return new LayeredMap(flat, new Map(), flat.size);
    }
    const over = new Map(this.over);
    const base = this.base;
    const present = (k: K) => (over.has(k) ? over.get(k) !== GONE : base.has(k));
    let size = this.size;
    for (const k of remove) {
      if (!present(k)) continue;
      over.set(k, GONE);
      size -= 1;
    }
    for (const [k, v] of set) {
      if (!present(k)) size += 1;
      over.set(k, v);
    }
    return new LayeredMap(base, over, size);
  }

  get(key: K): V | undefined {
    const v = this.over.get(key);
    if (v === GONE) return undefined;
    return v !== undefined || this.over.has(key) ? v : this.base.get(key);
  }

  has(key: K): boolean {
    const v = this.over.get(key);
    if (v === GONE) return false;
    return this.over.has(key) || this.base.has(key);
  }

  *entries(): MapIterator<[K, V]> {
    for (const [k, v] of this.base) if (!this.over.has(k)) yield [k, v];
    for (const [k, v] of this.over) if (v !== GONE) yield [k, v];
  }

  *keys(): MapIterator<K> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): MapIterator<V> {
    for (const [, v] of this.entries()) yield v;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  forEach(fn: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [k, v] of this.entries()) fn.call(thisArg, v, k, this);
  }
}

/** The keys of a map as a read-only set (a view: it follows the map it was made from). */
export function keySet<K>(map: ReadonlyMap<K, unknown>): ReadonlySet<K> {
  const set: ReadonlySet<K> = {
    get size() {
      return map.size;
    },
    has: (k: K) => map.has(k),
    keys: () => map.keys(),
    values: () => map.keys(),
    *entries(): SetIterator<[K, K]> {
      for (const k of map.keys()) yield [k, k];
    },
    forEach(fn, thisArg) {
      for (const k of map.keys()) fn.call(thisArg, k, k, set);
    },
    [Symbol.iterator]: () => map.keys(),
  };
  return set;
}

/** `base` with the counts moved by `deltas` (an entry that comes to 0 removed), sharing `base`; `base` itself when none moves. */
export function movedCounts<K>(base: ReadonlyMap<K, number>, deltas: ReadonlyMap<K, number>): ReadonlyMap<K, number> {
  const set: [K, number][] = [];
  const removed: K[] = [];
  for (const [k, d] of deltas) {
    if (d === 0) continue;
    const n = (base.get(k) ?? 0) + d;
    if (n === 0) removed.push(k);
    else set.push([k, n]);
  }
  return set.length === 0 && removed.length === 0 ? base : LayeredMap.of(base).with(set, removed);
}
