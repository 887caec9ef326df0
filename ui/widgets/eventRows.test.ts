import { describe, expect, it } from "vitest";
import { formatProb } from "../analysis";
import { linkChild, setLeafProb, setNodeLabel } from "../document";
import { gate, leaf, project } from "../document/testProjects";
import { commonValue, effectiveProb, eventRows, sortEventRows, type EventRow } from "./eventRows";

const shared = project([
  gate("T", "or", ["M1", "X1", "H1"]),
  gate("M1", "and", ["X1", "X2", "C1"], { condition: "C1" }),
  leaf("X1", "basic", { prob: 0.2, label: "泵" }),
  leaf("X2", "basic", { probMode: "rate", rate: 0.001, label: "阀" }),
  leaf("C1", "conditional"),
  leaf("H1", "house", { state: false }),
]);

describe("eventRows", () => {
  it("makes one row per node in node order with kinds, counts and flags", () => {
    const rows = eventRows(shared);
    expect(rows.map((r) => r.id)).toEqual(["T", "M1", "X1", "X2", "C1", "H1"]);
    const by = Object.fromEntries(rows.map((r) => [r.id, r]));
    expect(by.T).toMatchObject({ kindLabel: "顶事件", isLeaf: false, probMode: "fixed", refs: 0, missingProb: false, shared: false });
    expect(by.X1).toMatchObject({ kindLabel: "基本事件", isLeaf: true, prob: 0.2, refs: 2, shared: true, missingProb: false });
    expect(by.X2).toMatchObject({ probMode: "rate", rate: 0.001, missingProb: false, refs: 1 });
    expect(by.C1).toMatchObject({ kindLabel: "条件事件", isLeaf: true, missingProb: true });
    expect(by.H1).toMatchObject({ kindLabel: "屋形事件", isLeaf: false, houseState: false, missingProb: false });
  });

  it("counts a child listed twice by one gate twice", () => {
    const p = project([gate("T", "or", ["X1", "X1"]), leaf("X1")]);
    expect(eventRows(p)[1]).toMatchObject({ refs: 2, shared: true });
  });

  it("a leaf in rate mode misses its rate, not its probability", () => {
    const p = project([gate("T", "or", ["X1", "D1"]), leaf("X1", "basic", { probMode: "rate", prob: 0.5 }), leaf("D1", "undeveloped", { rate: 1 })]);
    const [, x1, d1] = eventRows(p);
    expect(x1.missingProb).toBe(true);
    expect(d1.missingProb).toBe(true);
  });
});

describe("rows made once per node map", () => {
  // An edit's rows: the same array again for the same map; new row objects only for the records
  // the edit replaced or whose reference count it changed; the rest kept.
  it.each([
    ["a rename", (p: typeof shared) => setNodeLabel(p, "X2", "新阀"), ["X2"]],
    ["a value", (p: typeof shared) => setLeafProb(p, "X1", 0.3), ["X1"]],
    ["a new reference", (p: typeof shared) => linkChild(p, "T", "X2"), ["T", "X2"]],
  ] as const)("after %s only the changed rows are new", (_, edit, changed) => {
    const before = eventRows(shared);
    expect(eventRows(shared)).toBe(before);
    const next = edit(shared);
    const after = eventRows(next);
    expect(after).toEqual(eventRows({ ...next, tree: { ...next.tree, nodes: { ...next.tree.nodes } } }));
    const renewed = after.filter((r, i) => r !== before[i]).map((r) => r.id);
    expect(renewed).toEqual(changed);
  });

  // After an edit the order is made again where the edit changed what it reads, else kept.
  it.each([
    ["id", (p: typeof shared) => setNodeLabel(p, "X1", "zz"), ["C1", "H1", "M1", "T", "X1", "X2"]],
    ["prob", (p: typeof shared) => setLeafProb(p, "C1", 0.1), ["C1", "X1", "H1", "M1", "T", "X2"]],
    ["prob", (p: typeof shared) => setNodeLabel(p, "C1", "zz"), ["X1", "C1", "H1", "M1", "T", "X2"]],
    ["refs", (p: typeof shared) => linkChild(p, "T", "C1"), ["T", "H1", "M1", "X2", "C1", "X1"]],
  ] as const)("sorted by %s after an edit", (key, edit, expected) => {
    sortEventRows(eventRows(shared), key, "asc");
    expect(sortEventRows(eventRows(edit(shared)), key, "asc").map((r) => r.id)).toEqual(expected);
  });

  it("sorts each array of rows once per order, and a new array anew", () => {
    const rows = eventRows(shared);
    const sorted = sortEventRows(rows, "label", "asc");
    expect(sortEventRows(rows, "label", "asc")).toBe(sorted);
    expect(sortEventRows(rows, "label", "desc")).not.toBe(sorted);
    const renamed = eventRows(setNodeLabel(shared, "X1", "阿"));
    expect(sortEventRows(renamed, "label", "asc").map((r) => r.label)).toEqual(["阿", ...sorted.map((r) => r.label).filter((l) => l !== "泵")]);
  });
});

describe("sortEventRows", () => {
  const rows = (ps: [string, Partial<EventRow>][]): EventRow[] =>
    ps.map(([id, extra]) => ({ id, label: id, kind: "basic", kindLabel: "", isLeaf: true, probMode: "fixed", refs: 1, missingProb: false, shared: false, ...extra }));
  const sample = rows([
    ["X10", { prob: 0.1, label: "乙", refs: 2 }],
    ["X2", { label: "甲", refs: 1, kind: "undeveloped" }],
    ["M1", { prob: 0.5, label: "丙", kind: "intermediate", refs: 1 }],
    ["X1", { prob: 0.1, label: "阿", refs: 2 }],
    ["T", { kind: "top", refs: 0, label: "顶" }],
  ]);
  const ids = (key: string, dir: "asc" | "desc") => sortEventRows(sample, key, dir).map((r) => r.id);

  it.each([
    ["id", "asc", ["M1", "T", "X1", "X2", "X10"]],
    ["id", "desc", ["X10", "X2", "X1", "T", "M1"]],
    ["prob", "asc", ["X1", "X10", "M1", "T", "X2"]],
    ["prob", "desc", ["M1", "X1", "X10", "T", "X2"]],
    ["refs", "desc", ["X1", "X10", "M1", "X2", "T"]],
    ["kind", "asc", ["T", "M1", "X1", "X10", "X2"]],
    ["kind", "desc", ["X2", "X1", "X10", "M1", "T"]],
    ["label", "asc", ["X1", "M1", "T", "X2", "X10"]],
    ["unknown", "desc", ["X10", "X2", "X1", "T", "M1"]],
  ] as const)("by %s %s", (key, dir, expected) => {
    expect(ids(key, dir)).toEqual(expected);
  });

  it("does not change its input", () => {
    const before = sample.map((r) => r.id);
    sortEventRows(sample, "prob", "desc");
    expect(sample.map((r) => r.id)).toEqual(before);
  });
});

describe("effectiveProb and commonValue", () => {
  it.each([
    ["fixed", 0.3, 5, 10, 0.3],
    ["fixed", undefined, 5, 10, null],
    [undefined, 0.4, undefined, undefined, 0.4],
    ["rate", 0.3, undefined, 10, null],
    ["rate", 0.3, 0.001, undefined, null],
    ["rate", undefined, 0, 10, 0],
  ] as const)("mode %s prob %s rate %s T %s gives %s", (mode, prob, rate, t, expected) => {
    expect(effectiveProb(mode, prob, rate, t)).toBe(expected);
  });

  it("turns a rate into 1 − e^(−λT)", () => {
    expect(formatProb(effectiveProb("rate", undefined, 0.001, 1000) as number)).toBe(formatProb(1 - Math.exp(-1)));
    expect(effectiveProb("rate", undefined, 1e-12, 1)).toBeCloseTo(1e-12, 20);
  });

  it.each([
    [[], null],
    [["a"], 1],
    [["a", "b"], 1],
    [["a", "c"], "mixed"],
  ] as const)("commonValue of %j is %s", (ids, expected) => {
    const values: Record<string, number> = { a: 1, b: 1, c: 2 };
    expect(commonValue(ids, (id) => values[id])).toBe(expected);
  });
});
