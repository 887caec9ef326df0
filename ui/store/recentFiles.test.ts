import { describe, expect, it } from "vitest";
import { addRecentFile, loadRecentFiles, RECENT_KEY, removeRecentFile, storeRecentFiles, type KeyValueStorage, type RecentFile } from "./recentFiles";

function memoryStorage(initial?: string): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(RECENT_KEY, initial);
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

const entries = (n: number): RecentFile[] => Array.from({ length: n }, (_, i) => ({ path: `/d/${i}.tov`, savedAt: 1000 - i }));

describe("addRecentFile", () => {
  it("puts a path already in a full list at the head and keeps nine entries", () => {
    const list = entries(9);
    const next = addRecentFile(list, { path: "/d/5.tov", savedAt: 2000 });
    expect(next).toHaveLength(9);
    expect(next[0]).toEqual({ path: "/d/5.tov", savedAt: 2000 });
    expect(next.filter((r) => r.path === "/d/5.tov")).toHaveLength(1);
    expect(next.slice(1).map((r) => r.path)).toEqual(list.filter((r) => r.path !== "/d/5.tov").map((r) => r.path));
  });

  it("a new path drops the oldest of a full list", () => {
    const next = addRecentFile(entries(9), { path: "/d/new.tov", savedAt: 2000 });
    expect(next.map((r) => r.path)).toEqual(["/d/new.tov", ...entries(8).map((r) => r.path)]);
  });

  it("honours another limit and leaves the input list unchanged", () => {
    const list = entries(3);
    expect(addRecentFile(list, { path: "x", savedAt: 1 }, 2).map((r) => r.path)).toEqual(["x", "/d/0.tov"]);
    expect(list).toEqual(entries(3));
  });

  it("removeRecentFile drops every entry of the path", () => {
    const list = [...entries(2), { path: "/d/0.tov", savedAt: 1 }];
    expect(removeRecentFile(list, "/d/0.tov").map((r) => r.path)).toEqual(["/d/1.tov"]);
  });
});

describe("loadRecentFiles and storeRecentFiles", () => {
  it.each([
    ["no entry", undefined, []],
    ["text that is not JSON", "{nope", []],
    ["an object", '{"path":"a","savedAt":1}', []],
    ["a list with bad entries", '[{"path":"a","savedAt":1},{"path":2,"savedAt":1},{"path":"b"},null,"c",{"path":"d","savedAt":"3"},{"path":"e","savedAt":5,"x":1}]', [{ path: "a", savedAt: 1 }, { path: "e", savedAt: 5 }]],
  ])("%s", (_name, stored, expected) => {
    expect(loadRecentFiles(memoryStorage(stored))).toEqual(expected);
  });

  it("stores the list as JSON under tovra.recent and reads it back", () => {
    const s = memoryStorage();
    storeRecentFiles(entries(2), s);
    expect(JSON.parse(s.data.get("tovra.recent") as string)).toEqual(entries(2));
    expect(loadRecentFiles(s)).toEqual(entries(2));
  });

  it("a failing storage gives an empty list and a lost write, never an error", () => {
    const broken: KeyValueStorage = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    expect(loadRecentFiles(broken)).toEqual([]);
    expect(() => storeRecentFiles(entries(1), broken)).not.toThrow();
    expect(loadRecentFiles(undefined)).toEqual([]);
  });
});
