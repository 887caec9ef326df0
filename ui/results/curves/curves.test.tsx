// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { CurvePoint } from "../../analysis";
import { analyzeResult, quantitativeResult } from "../../analysis/testResults";
import { gate, leaf, project } from "../../document/testProjects";
import { requests, setAnalysis, showDocument, useResultsTestBed } from "../resultsTestBed";
import { curveCase, curveMethodLabel, curveNeedsFetch, densityPeak, densityPoints, densityText, FIXED_PROB_NOTE, fixedProbNote, rateText, type CurveRecord } from "./curveData";
import { DensityCurve, UnreliabilityCurve } from "./CurveViews";

useResultsTestBed();
afterEach(cleanup);

const rateTree = project([gate("T", "or", ["X1", "X2"]), leaf("X1", "basic", { probMode: "rate", rate: 0.001 }), leaf("X2", "basic", { prob: 0.01 })], { taskTime: 600 });
const result = analyzeResult({ min_cut_sets: [["X1"], ["X2"]], quantitative: quantitativeResult({ top_probability: 0.45 }) });
const curveOf = (n: number): CurvePoint[] => Array.from({ length: n + 1 }, (_, i) => ({ t: (600 * i) / n, unreliability: 1 - Math.exp(-0.001 * ((600 * i) / n)), density: 0.001 * Math.exp(-0.001 * ((600 * i) / n)) }));

describe("the curve's key", () => {
  const KEY = "key-now";
  const rec = (r: Partial<CurveRecord>): CurveRecord => ({ result, curve: null, curveKey: null, curveError: null, ...r });
  const points = curveOf(2);

  it.each([
    ["no result", rec({ result: null, curve: points, curveKey: KEY }), "no-result", false],
    ["no curve yet", rec({}), "pending", true],
    ["a curve of another key", rec({ curve: points, curveKey: "key-before" }), "pending", true],
    ["a failure under the key", rec({ curveKey: KEY, curveError: ["曲线计算失败"] }), "error", true],
    ["a failure with an older curve kept", rec({ curve: points, curveKey: "key-before", curveError: ["曲线计算失败"] }), "pending", true],
    ["an empty curve of the key", rec({ curve: [], curveKey: KEY }), "empty", false],
    ["the curve of the key", rec({ curve: points, curveKey: KEY }), "curve", false],
  ])("%s", (_name, record, kind, fetch) => {
    expect(curveCase(record, KEY).kind).toBe(kind);
    expect(curveNeedsFetch(record, KEY)).toBe(fetch);
  });
});

describe("the curve texts", () => {
  it.each([
    [0, "0"],
    [0.001, "0.001"],
    [0.00099, "9.9e-4"],
    [0.0123456, "0.0123"],
    [1.5e-7, "1.5e-7"],
    [9999, "10000"],
    [12345, "1.2e+4"],
    [-0.5, "-0.5"],
  ])("rateText(%s) = %s", (x, text) => {
    expect(rateText(x)).toBe(text);
  });

  it("writes densities with two decimals and finds the first highest peak", () => {
    expect(densityText(0)).toBe("0");
    expect(densityText(0.000321)).toBe("3.21e-4");
    const pts = densityPoints([
      { t: 0, unreliability: 0, density: null },
      { t: 1, unreliability: 0.1, density: 0.5 },
      { t: 2, unreliability: 0.2, density: 0.5 },
      { t: 3, unreliability: 0.3, density: 0.2 },
    ]);
    expect(pts.map((p) => p.t)).toEqual([1, 2, 3]);
    expect(densityPeak(pts)).toEqual({ t: 1, density: 0.5 });
    expect(densityPeak([])).toBeNull();
  });

  it("names the method of the curve", () => {
    const dynamic = project([gate("T", "pand", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
    const mc = analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.01 }) });
    expect(curveMethodLabel(result, rateTree)).toBe("精确（BDD）");
    expect(curveMethodLabel(result, dynamic)).toBe("精确（Markov）");
    expect(curveMethodLabel(analyzeResult(), dynamic)).toBe("精确（Markov）");
    expect(curveMethodLabel(mc, dynamic)).toBe("蒙特卡洛近似");
    expect(curveMethodLabel(mc, rateTree, true)).toBe("蒙特卡洛（核密度估计）");
  });

  describe("says how fixed probabilities enter a sampled or Markov curve", () => {
    const mc = analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.01 }) });
    const rateOnly = project([gate("T", "or", ["X1"]), leaf("X1", "basic", { probMode: "rate", rate: 0.001 })], { taskTime: 600 });
    const dynamic = (x2: Parameters<typeof leaf>[2]) => project([gate("T", "pand", ["X1", "X2"]), leaf("X1", "basic", { probMode: "rate", rate: 0.001 }), leaf("X2", "basic", x2)], { taskTime: 600 });
    it.each([
      ["the static exact curve", result, rateTree, null],
      ["a Monte Carlo curve with a fixed probability", mc, rateTree, FIXED_PROB_NOTE],
      ["a Monte Carlo curve of rates only", mc, rateOnly, null],
      ["a Markov curve with a fixed probability", result, dynamic({ prob: 0.2 }), FIXED_PROB_NOTE],
      ["a Markov curve with a certain event (failed from the start)", result, dynamic({ prob: 1 }), null],
      ["a Markov curve with an impossible event", result, dynamic({ prob: 0 }), null],
      ["a Markov curve whose event in rate mode keeps an old probability", result, dynamic({ probMode: "rate", rate: 0.002, prob: 0.2 }), null],
    ])("%s", (_name, r, p, note) => expect(fixedProbNote(r, p)).toBe(note));
  });
});

describe("the curve views", () => {
  it("ask once for 60 intervals, show the skeleton, then the end point and the peak", async () => {
    showDocument(rateTree, { result });
    render(
      <>
        <UnreliabilityCurve />
        <DensityCurve />
      </>,
    );
    expect(screen.getAllByTestId("chart-skeleton")).toHaveLength(2);
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ cmd: "analyze_curve", args: { numPoints: 60 } });
    await act(async () => requests[0].resolve(curveOf(60)));
    expect(screen.getByTestId("ft-curve").dataset.points).toBe("61");
    expect(screen.getByText("顶事件不可靠度 F(t) · 精确（BDD）")).toBeTruthy();
    expect(screen.getByTestId("ft-curve-endpoint").textContent).toBe("F(T=600) ≈ 4.51188363906×10⁻¹");
    expect(screen.getByTestId("density-peak").textContent).toBe("峰值 f(0) ≈ 1.00e-3／单位时间");
    expect(screen.queryByTestId("ft-curve-fixed-note")).toBeNull();
    expect(requests).toHaveLength(1);
  });

  it("show the failure text without asking again, the empty texts and a curve without density", async () => {
    showDocument(rateTree, { result });
    const { rerender } = render(
      <>
        <UnreliabilityCurve />
        <DensityCurve />
      </>,
    );
    await act(async () => requests[0].reject([{ kind: "missing_task_time" }]));
    expect(screen.getAllByText("曲线计算失败")).toHaveLength(2);
    expect(requests).toHaveLength(1);
    act(() => setAnalysis({ curve: [], curveError: null }));
    expect(screen.getByText("此树无 F(t) 曲线")).toBeTruthy();
    expect(screen.getByText("此树无 f(t) 曲线")).toBeTruthy();
    act(() => setAnalysis({ curve: curveOf(3).map((p) => ({ ...p, density: null })) }));
    rerender(
      <>
        <UnreliabilityCurve />
        <DensityCurve />
      </>,
    );
    expect(screen.getByTestId("ft-curve-endpoint")).toBeTruthy();
    expect(screen.getByTestId("density-unavailable").textContent).toBe("本次求解未能给出失效密度（失效样本不足或退化）。可增大采样次数或改用精确求解后重试。");
  });

  it("show the hint without a result and ask nothing", () => {
    showDocument(rateTree);
    render(<UnreliabilityCurve />);
    expect(screen.getByText("点击『计算』运行分析")).toBeTruthy();
    expect(requests).toHaveLength(0);
  });
});
