import { describe, expect, it } from "vitest";
import type { AnalyzeResult, Quantitative } from "./engineTypes";
import { analyzeResult, quantitativeResult } from "./testResults";
import { emptyProject, nodeMapOf, type Project, type SolveMethod } from "../document";
import { constantTopKind, cutSetListing, importanceRows, orderCounts, pathSetListing, setListingNote, sortImportanceRows } from "./resultHelpers";

const result = (extra: Partial<AnalyzeResult>): AnalyzeResult => analyzeResult({ min_cut_sets: [["X1"]], min_path_sets: [["X1"]], ...extra });
const quantitative = (extra: Partial<Quantitative>): Quantitative => quantitativeResult(extra);

describe("constantTopKind", () => {
  it.each([
    [[], "const_false"],
    [[["X1"], []], "const_true"],
    [[["X1"], ["X2", "X3"]], null],
  ])("%j → %s", (sets, kind) => {
    expect(constantTopKind(result({ min_cut_sets: sets }))).toBe(kind);
  });
});

describe("orderCounts", () => {
  it("counts sets per size, ascending", () => {
    expect(orderCounts([["X1", "X2"], ["X3"], ["X1", "X4"], ["X1", "X2", "X3"]])).toEqual([
      { order: 1, count: 1 },
      { order: 2, count: 2 },
      { order: 3, count: 1 },
    ]);
    expect(orderCounts([])).toEqual([]);
  });
});

describe("importanceRows", () => {
  it("gives structural rows only without quantitative results", () => {
    const r = result({ structural_importance: [{ event: "X2", value: 0.5 }, { event: "X1", value: 0.25 }] });
    expect(importanceRows(r)).toEqual([
      { event: "X2", structural: 0.5 },
      { event: "X1", structural: 0.25 },
    ]);
  });

  it("merges the measures per event in order of first appearance", () => {
    const r = result({
      structural_importance: [{ event: "X1", value: 0.5 }],
      quantitative: quantitative({
        birnbaum: [{ event: "X2", value: 0.9 }, { event: "X1", value: 0.8 }],
        fussell_vesely: [{ event: "X1", value: 0.7 }],
        raw: [{ event: "X2", value: 3 }],
        rrw: [{ event: "X3", value: 1.5 }],
      }),
    });
    expect(importanceRows(r)).toEqual([
      { event: "X1", structural: 0.5, birnbaum: 0.8, fussellVesely: 0.7 },
      { event: "X2", birnbaum: 0.9, raw: 3 },
      { event: "X3", rrw: 1.5 },
    ]);
  });

  it("follows the Birnbaum order for a dynamic result", () => {
    const r = result({
      quantitative: quantitative({ birnbaum: [{ event: "X9", value: 1 }, { event: "X1", value: 2 }] }),
    });
    expect(importanceRows(r).map((row) => row.event)).toEqual(["X9", "X1"]);
  });
});

describe("sortImportanceRows", () => {
  const rows = [
    { event: "X10", birnbaum: 0.2 },
    { event: "X2" },
    { event: "X1", birnbaum: 0.5 },
    { event: "X3" },
  ];

  it.each([
    ["event", "asc", ["X1", "X2", "X3", "X10"]],
    ["event", "desc", ["X10", "X3", "X2", "X1"]],
    ["birnbaum", "asc", ["X2", "X3", "X10", "X1"]],
    ["birnbaum", "desc", ["X1", "X10", "X2", "X3"]],
  ] as const)("by %s %s", (key, dir, order) => {
    expect(sortImportanceRows(rows, key, dir).map((r) => r.event)).toEqual(order);
    expect(rows[0].event).toBe("X10");
  });
});

describe("set listings", () => {
  const projectWith = (top: "or" | "pand", solveMethod?: SolveMethod): Project => ({
    ...emptyProject("测试", "2026-01-01T00:00:00.000Z"),
    tree: {
      topEventId: "T",
      nodes: nodeMapOf([
        { id: "T", kind: "top", label: "", gate: { type: top }, children: ["X1", "X2"] },
        { id: "X1", kind: "basic", label: "", prob: 0.1 },
        { id: "X2", kind: "basic", label: "", prob: 0.2 },
      ]),
    },
    ...(solveMethod ? { solveMethod } : {}),
  });
  const exact = quantitative({});
  const sampled = quantitative({ top_probability_std_error: 0.001 });
  const notes = (project: Project, r: AnalyzeResult) => [setListingNote("最小割集", cutSetListing(project, r)), setListingNote("最小径集", pathSetListing(project, r))];

  it.each([
    ["a static tree solved exactly", projectWith("or"), result({ quantitative: exact }), [null, null]],
    ["an empty list that was solved stays a list", projectWith("or"), result({ min_cut_sets: [], min_path_sets: [], quantitative: exact }), [null, null]],
    ["too many path sets", projectWith("or"), result({ min_path_sets: [], min_path_sets_counted: 786432 }), [null, "最小径集过多（786432 个），未列出"]],
    ["a saturated count", projectWith("or"), result({ min_path_sets: [], min_path_sets_counted: 18446744073709551615 }), [null, "最小径集过多（≥18446744073709551615 个），未列出"]],
    ["a static Monte Carlo run", projectWith("or"), result({ min_cut_sets: [], min_path_sets: [], quantitative: sampled }), ["本次以蒙特卡洛采样估计顶事件概率，未求解最小割集", "本次以蒙特卡洛采样估计顶事件概率，未求解最小径集"]],
    ["a static Monte Carlo run without probabilities", projectWith("or", "monte_carlo"), result({ min_cut_sets: [], min_path_sets: [] }), ["本次以蒙特卡洛采样估计顶事件概率，未求解最小割集", "本次以蒙特卡洛采样估计顶事件概率，未求解最小径集"]],
    ["a dynamic Monte Carlo run keeps its path sets", projectWith("pand", "monte_carlo"), result({ min_cut_sets: [], quantitative: sampled }), ["本事故树含动态门，不求静态最小割集，以最小割序代之", null]],
    ["a dynamic tree with too many path sets", projectWith("pand"), result({ min_cut_sets: [], min_path_sets: [], min_path_sets_counted: 100001 }), ["本事故树含动态门，不求静态最小割集，以最小割序代之", "最小径集过多（100001 个），未列出"]],
  ])("%s", (_, project, r, expected) => {
    expect(notes(project, r)).toEqual(expected);
  });
});
