import { describe, expect, it } from "vitest";
import { analyzeResult, quantitativeResult } from "../analysis/testResults";
import { gate, leaf, project } from "../document/testProjects";
import { dominantCutSet, keyFinding, methodTag, summarySentence } from "./conclusion";
import { eventInputText } from "./BasicEventList";
import { houseSummary, mcEstimateTexts } from "./ResultOverview";
import {
  clampTrials,
  countText,
  filterSortSets,
  importanceCell,
  initialSetSort,
  isDynamicLayout,
  mttfText,
  nextSetSort,
  nodeProbRows,
  orderSummary,
  setRows,
  setsTsv,
  topShare,
  topShareText,
} from "./resultTexts";
import { eventRows, visibleRange } from "../widgets";

const staticTree = project([gate("T", "or", ["X1", "X2"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2", "basic", { prob: 0.2 })]);
const dynamicTree = project([gate("T", "pand", ["X1", "X2"]), leaf("X1", "basic", { probMode: "rate", rate: 1e-3 }), leaf("X2", "basic", { probMode: "rate", rate: 2e-3 })], {
  taskTime: 100,
});

describe("count and time-to-failure texts", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [12345, "12,345"],
    [100000, "100,000"],
  ])("groups %d as %s", (n, text) => expect(countText(n)).toBe(text));

  it.each([
    [null, "—"],
    [{ kind: "not_applicable" } as const, "—"],
    [{ kind: "infinite" } as const, "∞"],
    [{ kind: "finite", value: 12345.6 } as const, "12350"],
    [{ kind: "finite", value: 0.000123456 } as const, "0.0001235"],
    [{ kind: "finite", value: 1000 } as const, "1000"],
    [{ kind: "finite", value: 1.23456e25 } as const, "1.235e+25"],
  ])("mttfText(%j) is %s", (mttf, text) => expect(mttfText(mttf)).toBe(text));
});

describe("the dynamic layout flag", () => {
  const mc = analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.001 }) });
  const exact = analyzeResult({ quantitative: quantitativeResult() });
  it.each([
    ["a static tree with an exact result", staticTree, exact, false],
    ["a static tree without a result", staticTree, null, false],
    ["a static tree without probabilities", staticTree, analyzeResult(), false],
    ["a static tree with a Monte Carlo estimate", staticTree, mc, true],
    ["a dynamic tree with an exact result", dynamicTree, exact, true],
    ["a dynamic tree without a result", dynamicTree, null, true],
  ])("%s: %s", (_name, p, result, dynamic) => expect(isDynamicLayout(p, result)).toBe(dynamic));
});

describe("the Monte Carlo trial count", () => {
  it.each([
    [null, null],
    [1, 1],
    [2.9, 2],
    [200000.5, 200000],
    [0.5, 1],
    [4294967295, 4294967295],
    [4294967296, 4294967295],
    [1e300, 4294967295],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
  ])("%s is sent as %s", (typed, sent) => expect(clampTrials(typed)).toBe(sent));
});

describe("Monte Carlo overview texts", () => {
  it.each([
    ["an estimate of 0, trials unset", staticTree, 0, 0, "< 1.5×10⁻⁵", "Markov 状态过多，已自动改用蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=200000）"],
    [
      "an estimate of 0, 1000 trials, forced",
      { ...staticTree, mcTrials: 1000, solveMethod: "monte_carlo" as const },
      0,
      0,
      "< 3×10⁻³",
      "蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=1000）",
    ],
    ["an estimate", { ...staticTree, solveMethod: "monte_carlo" as const }, 0.25, 0.01, "≈ 2.5×10⁻¹ ± 1.96×10⁻²", "蒙特卡洛采样·95% 置信（N=200000）"],
  ])("%s", (_name, p, top, se, value, note) => expect(mcEstimateTexts(p, top, se)).toEqual({ value, note }));

  it("lists house switches in id order, joined by an ideographic space", () => {
    const p = project([gate("T", "or", ["H10", "H2", "X1"]), leaf("H10", "house", { state: false }), leaf("H2", "house", { state: true }), leaf("X1")]);
    expect(houseSummary(p)).toBe("开关：H2=1\u3000H10=0");
    expect(houseSummary(staticTree)).toBeNull();
  });
});

describe("set rows", () => {
  const sets = [["X2", "X1"], ["X3"], ["X10", "X4", "X5"], ["X12"]];
  it("sort by probability, highest first, ties in the engine's order; without probabilities by size", () => {
    expect(setRows(sets, [0.1, 0.3, 0.1, 0.3]).map((r) => r.set)).toEqual([["X3"], ["X12"], ["X2", "X1"], ["X10", "X4", "X5"]]);
    expect(setRows(sets).map((r) => r.set)).toEqual([["X3"], ["X12"], ["X2", "X1"], ["X10", "X4", "X5"]]);
    expect(orderSummary(sets)).toBe("1 阶 ×2，2 阶 ×1，3 阶 ×1");
  });

  it("search for x1 keeps the rows holding X1, X10 or X12, and the copy renumbers them from 1", () => {
    const rows = setRows(sets, [0.00012345678901234, 0.5, 1e-7, 0.25]);
    const found = filterSortSets(rows, "  x1 ", initialSetSort(true));
    expect(found.map((r) => r.set)).toEqual([["X12"], ["X2", "X1"], ["X10", "X4", "X5"]]);
    expect(setsTsv(found, true)).toBe("#\t割集\t阶\t概率\n1\tX12\t1\t0.25\n2\tX1,X2\t2\t0.000123456789012\n3\tX4,X5,X10\t3\t1e-7");
    expect(setsTsv(filterSortSets(setRows(sets), "", initialSetSort(false)), false)).toBe("#\t集合\t阶\n1\tX3\t1\n2\tX12\t1\n3\tX1,X2\t2\n4\tX4,X5,X10\t3");
  });

  it("sorts by a column head: the active one flips, the other starts in its own direction", () => {
    const rows = setRows(sets, [0.1, 0.3, 0.2, 0.4]);
    let sort = initialSetSort(true);
    expect(sort).toEqual({ key: "prob", dir: "desc" });
    sort = nextSetSort(sort, "order");
    expect(sort).toEqual({ key: "order", dir: "asc" });
    expect(filterSortSets(rows, "", sort).map((r) => r.set.length)).toEqual([1, 1, 2, 3]);
    sort = nextSetSort(sort, "order");
    expect(filterSortSets(rows, "", sort).map((r) => r.set.length)).toEqual([3, 2, 1, 1]);
    sort = nextSetSort(sort, "prob");
    expect(sort).toEqual({ key: "prob", dir: "desc" });
    expect(filterSortSets(rows, "", nextSetSort(sort, "prob")).map((r) => r.prob)).toEqual([0.1, 0.2, 0.3, 0.4]);
  });

  it.each([
    [0, 100000, { from: 0, to: 22 }],
    [300, 100000, { from: 4, to: 32 }],
    [2999700, 100000, { from: 99984, to: 100000 }],
    [0, 5, { from: 0, to: 5 }],
  ])("the virtual list at offset %d of %d rows holds %j", (offset, count, range) => expect(visibleRange(offset, count, 30, 460)).toEqual(range));
});

describe("node probability and importance rows", () => {
  const p = project([
    gate("T", "inhibit", ["M1", "C1"]),
    gate("M1", "or", ["X1", "U1"], { label: "子系统" }),
    leaf("X1", "basic", { prob: 0.1, label: "泵" }),
    leaf("U1", "undeveloped", { prob: 0.2 }),
    leaf("C1", "conditional", { prob: 0.5 }),
  ]);
  const result = analyzeResult({
    node_probabilities: [
      { node_id: "T", prob: 0.14 },
      { node_id: "M1", prob: 0.28 },
      { node_id: "X1", prob: 0.1 },
      { node_id: "U1", prob: 0.2 },
      { node_id: "C1", prob: 0.5 },
      { node_id: "T__base", prob: 0.28 },
    ],
  });

  it("leave out conditional events, name unknown nodes by id and sort by probability", () => {
    expect(nodeProbRows(p, result, "desc").map((r) => [r.id, r.label, r.kind ?? "-"])).toEqual([
      ["M1", "子系统", "intermediate"],
      ["T__base", "T__base", "-"],
      ["U1", "U1", "undeveloped"],
      ["T", "T", "top"],
      ["X1", "泵", "basic"],
    ]);
    expect(nodeProbRows(p, result, "asc").map((r) => r.id)).toEqual(["X1", "T", "U1", "M1", "T__base"]);
  });

  it.each([
    [0.05, 0.1, 0.5],
    [0.2, 0.1, 1],
    [0.05, 0, null],
    [0.05, undefined, null],
  ])("a node of %s under a top of %s fills %s of the bar", (prob, top, share) => expect(topShare(prob, top)).toBe(share));

  it.each([
    [0.05, 0.1, "50%"],
    // More likely than the top (an input of an AND gate): the bar is full, the number says how much.
    [0.2, 0.1, "200%"],
    [0.3, 0.0132, "2273%"],
    [0.00034, 0.01, "3.4%"],
    [0.000012, 0.01, "0.12%"],
    [1e-9, 0.01, "<0.01%"],
    [0, 0.01, "0%"],
    [0.05, 0, ""],
    [0.05, undefined, ""],
  ])("a node of %s under a top of %s is %s of the top", (prob, top, text) => expect(topShareText(prob, top)).toBe(text));

  it.each([
    [undefined, "—"],
    [0.000123456, "0.000123"],
    [1.5e-7, "1.50e-7"],
    [0.5, "0.500"],
    [12.345, "12.3"],
  ])("an importance of %s reads %s", (v, text) => expect(importanceCell(v)).toBe(text));
});

describe("the conclusion", () => {
  const q = quantitativeResult({
    top_probability: 0.0123,
    cut_set_probability: [0.002, 0.008, 0.008],
    fussell_vesely: [
      { event: "X1", value: 0.2 },
      { event: "X3", value: 0.81234 },
      { event: "X2", value: 0.81234 },
    ],
  });
  const result = analyzeResult({ min_cut_sets: [["X1"], ["X3", "X2"], ["X4"]], quantitative: q });

  it("finds the dominant cut set (first on ties) with its share, and the key finding", () => {
    expect(dominantCutSet(result, false)).toEqual({ ids: ["X2", "X3"], share: 0.4444444444444444 });
    expect(dominantCutSet(result, true)).toBeNull();
    expect(dominantCutSet(analyzeResult({ min_cut_sets: [["X1"]] }), false)).toBeNull();
    expect(dominantCutSet(analyzeResult({ min_cut_sets: [["X1"]], quantitative: quantitativeResult({ cut_set_probability: [0] }) }), false)?.share).toBe(0);
    expect(keyFinding(result)).toEqual({ event: "X3", value: 0.81234 });
    expect(keyFinding(analyzeResult())).toBeNull();
  });

  it.each([
    ["static exact", result, false, "静态树 · BDD 精确"],
    ["dynamic exact", result, true, "动态树 · CTMC 精确"],
    ["Monte Carlo", analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.1 }) }), false, "蒙特卡洛近似"],
  ])("tags a %s result", (_n, r, dynamic, tag) => expect(methodTag(r, dynamic)).toBe(tag));

  it("writes the summary sentence", () => {
    expect(summarySentence(result, { ...staticTree, taskTime: 8760 }, dominantCutSet(result, false))).toBe(
      "任务时间 T=8760 内，顶事件发生概率 1.23×10⁻²；主导割集 {X₂, X₃}（占 44%）。",
    );
    // Without a mission time the sentence leaves the clause out rather than write "T=— 内".
    expect(summarySentence(result, staticTree, null)).toBe("顶事件发生概率 1.23×10⁻²。");
    expect(summarySentence(analyzeResult(), staticTree, null)).toBe("缺基本事件发生概率，本次仅定性分析（见下方明细）。");
  });

  it("shows each leaf's input as entered", () => {
    const p = project([
      gate("T", "or", ["X1", "X2", "X3", "X4"]),
      leaf("X1", "basic", { prob: 0.015 }),
      leaf("X2", "basic", { probMode: "rate", rate: 0.00012 }),
      leaf("X3", "basic", { probMode: "rate" }),
      leaf("X4", "undeveloped"),
    ]);
    expect(eventRows(p).filter((r) => r.isLeaf).map(eventInputText)).toEqual(["P=0.015", "λ=1.2e-4", "—", "—"]);
  });
});
