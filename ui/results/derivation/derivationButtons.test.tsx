// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { analysisKey, type ProcessTrace } from "../../analysis";
import { analyzeResult, quantitativeResult } from "../../analysis/testResults";
import { gate, leaf, project } from "../../document/testProjects";
import { AnalysisPanel } from "../AnalysisPanel";
import { setAnalysis, showDocument, useResultsTestBed } from "../resultsTestBed";

useResultsTestBed();
afterEach(cleanup);

const fxButtons = () => screen.queryAllByTestId("deriv-btn").map((b) => b.getAttribute("aria-label"));

describe("the derivation buttons of the analysis view", () => {
  it("open the derivations of a static result", () => {
    const p = project([gate("T", "or", ["X1", "X2"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2", "basic", { prob: 0.2 })]);
    showDocument(p, {
      result: analyzeResult({
        min_cut_sets: [["X1"], ["X2"]],
        min_path_sets: [["X1", "X2"]],
        structural_importance: [{ event: "X1", value: 0.5 }],
        quantitative: quantitativeResult({ top_probability: 0.28, cut_set_probability: [0.1, 0.2] }),
      }),
    });
    render(<AnalysisPanel />);
    expect(fxButtons()).toEqual(["顶概率演算过程", "定性分析演算过程", "重要度演算过程"]);
    fireEvent.click(screen.getByLabelText("定性分析演算过程"));
    expect(screen.getByRole("dialog", { name: "最小割集" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(screen.queryByTestId("deriv-modal")).toBeNull();
  });

  it("offer the Markov derivation only while the process view belongs to the tree shown", () => {
    const p = project([gate("T", "pand", ["X1", "X2"]), leaf("X1", "basic", { probMode: "rate", rate: 0.001 }), leaf("X2", "basic", { probMode: "rate", rate: 0.002 })], { taskTime: 100 });
    const result = analyzeResult({ min_cut_sequences: [{ events: ["X1", "X2"], ordered: true, probability: 0.005 }], quantitative: quantitativeResult({ top_probability: 0.005 }) });
    const trace: ProcessTrace = { kind: "dynamic", states: [], transitions: [], lambda: 0.003, task_time: 100, top_probability: 0.005, mttf: { kind: "infinite" }, total_states: 0, truncated: false, levels: [], method: "ctmc" };
    showDocument(p, { result, process: trace, processKey: "another tree" });
    render(<AnalysisPanel />);
    expect(fxButtons()).toEqual(["定性分析演算过程"]);
    act(() => setAnalysis({ processKey: analysisKey(p) }));
    expect(fxButtons()).toEqual(["顶概率演算过程", "定性分析演算过程"]);
    fireEvent.click(screen.getByLabelText("顶概率演算过程"));
    expect(screen.getByRole("dialog", { name: "顶事件概率（马尔可夫）" })).toBeTruthy();
  });
});
