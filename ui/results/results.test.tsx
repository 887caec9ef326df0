// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnalyzeResult } from "../analysis";
import { analyzeResult, quantitativeResult } from "../analysis/testResults";
import type { Project } from "../document";
import { gate, leaf, project } from "../document/testProjects";
import { setNativeBridge } from "../native";
import { activeDoc, openDocTab, setAnalysis, setProb, useDocumentStore, useUiStore } from "../store";
import { AnalysisPanel } from "./AnalysisPanel";
import { AnalysisSettingsPopover } from "./AnalysisSettingsPopover";
import { FullSetDialog } from "./FullSetDialog";
import { ImportanceTable } from "./ImportanceTable";
import { MethodBadge } from "./MethodBadge";
import { ResultsPanel } from "./ResultsPanel";
import { setRows } from "./resultTexts";
import { SetTable } from "./SetTable";
import { TermHelp } from "./TermHelp";
import { TexSpan } from "./TexSpan";

const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let clipboard: string[] = [];

beforeEach(() => {
  calls.length = 0;
  clipboard = [];
  setNativeBridge({
    invoke: <T,>(cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      return new Promise<T>(() => {});
    },
    listen: async () => () => {},
    channel: (onmessage) => ({ onmessage }),
  });
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (t: string) => void clipboard.push(t) } });
  useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
});
afterEach(() => {
  cleanup();
  setNativeBridge(null);
});

const fixedTree = () =>
  project([gate("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2", "basic", { prob: 0.2 }), leaf("X3", "basic", { prob: 0.01 })]);
const staticResult = (): AnalyzeResult =>
  analyzeResult({
    min_cut_sets: [["X3"], ["X1", "X2"]],
    min_path_sets: [["X1", "X3"], ["X2", "X3"]],
    structural_importance: [
      { event: "X1", value: 0.25 },
      { event: "X2", value: 0.25 },
      { event: "X3", value: 0.75 },
    ],
    quantitative: quantitativeResult({
      top_probability: 0.0298,
      cut_set_probability: [0.01, 0.02],
      fussell_vesely: [
        { event: "X1", value: 0.67 },
        { event: "X3", value: 0.34 },
      ],
      raw: [{ event: "X3", value: 33.6 }],
    }),
    node_probabilities: [
      { node_id: "T", prob: 0.0298 },
      { node_id: "M1", prob: 0.02 },
    ],
  });

function openWithResult(p: Project, result: AnalyzeResult | null): string {
  const id = openDocTab(p);
  if (result) setAnalysis(id, result, null);
  return id;
}

const sectionIds = () => screen.getAllByTestId("toc-link").map((l) => l.textContent);

describe("the bottom results panel", () => {
  it("shows the debug tab only while the log is on, selecting it and expanding the panel", () => {
    openWithResult(fixedTree(), null);
    const { rerender } = render(<ResultsPanel debugEnabled={false} debugView={<div>log</div>} />);
    expect(screen.queryByTestId("results-tab-aidebug")).toBeNull();
    fireEvent.click(screen.getByTestId("results-collapse"));
    expect(screen.queryByTestId("results-overview")).toBeNull();
    rerender(<ResultsPanel debugEnabled debugView={<div>log</div>} />);
    expect(screen.getByTestId("results-tab-aidebug").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("log")).toBeTruthy();
    rerender(<ResultsPanel debugEnabled={false} debugView={<div>log</div>} />);
    expect(screen.getByTestId("results-tab-overview").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("点击『计算』运行分析")).toBeTruthy();
    fireEvent.click(screen.getByTestId("results-tab-events"));
    expect(screen.getByTestId("event-table")).toBeTruthy();
  });

  it("resizes within 110..640 px", () => {
    openWithResult(fixedTree(), null);
    render(<ResultsPanel />);
    const panel = screen.getByTestId("results-panel");
    const handle = screen.getByTestId("results-resize-handle");
    fireEvent.mouseDown(handle, { clientY: 500 });
    fireEvent.mouseMove(window, { clientY: 400 });
    expect(panel.style.height).toBe("290px");
    fireEvent.mouseMove(window, { clientY: -2000 });
    expect(panel.style.height).toBe("640px");
    fireEvent.mouseMove(window, { clientY: 2000 });
    expect(panel.style.height).toBe("110px");
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientY: 0 });
    expect(panel.style.height).toBe("110px");
  });

  it("shows errors, the skeleton, the result, and never a result of an edited tree", () => {
    const id = openWithResult(fixedTree(), null);
    render(<ResultsPanel />);
    act(() => setAnalysis(id, null, ["顶事件必须是门", "门 M1 没有输入"]));
    expect(screen.getByTestId("compute-error").textContent).toBe("顶事件必须是门门 M1 没有输入");
    act(() => useDocumentStore.setState((s) => ({ docs: { ...s.docs, [id]: { ...s.docs[id], analysis: { ...s.docs[id].analysis, computeError: null, computing: true } } } })));
    expect(screen.getByTestId("result-skeleton")).toBeTruthy();
    act(() => setAnalysis(id, staticResult(), null));
    expect(screen.getByTestId("result-top-prob").textContent).toBe("2.98×10⁻²");
    expect(screen.getByTestId("result-set-counts").textContent).toBe("最小割集数? 2（1 阶 ×1，2 阶 ×1）　最小径集数 2");
    act(() => setProb("X3", 0.02));
    expect(screen.queryByTestId("result-top-prob")).toBeNull();
    expect(screen.getByText("点击『计算』运行分析")).toBeTruthy();
  });

  it.each([
    ["no quantitative part", fixedTree(), analyzeResult({ min_cut_sets: [["X1"]], missing_prob_events: ["X10", "X2"] }), "—（有基本事件未设概率）", "2 个基本事件未设概率，概率/重要度不可用： X2 X10"],
    [
      "a Monte Carlo estimate of 0",
      fixedTree(),
      analyzeResult({ quantitative: quantitativeResult({ top_probability: 0, top_probability_std_error: 0 }) }),
      "< 1.5×10⁻⁵",
      null,
    ],
    ["a dynamic tree without probabilities", project([gate("T", "pand", ["X1", "X2"]), leaf("X1"), leaf("X2")]), analyzeResult({ missing_prob_events: ["X1"] }), "—（有基本事件未设概率）", "1 个基本事件未设概率，概率不可用： X1"],
  ])("overview of %s", (_n, p, result, top, warning) => {
    openWithResult(p, result);
    render(<ResultsPanel />);
    expect(screen.getByTestId("result-top-prob").textContent).toBe(top);
    if (warning) expect(screen.getByTestId("missing-prob-warning").textContent).toBe(warning);
    else expect(screen.getByTestId("mc-approx-note").textContent).toContain("N=200000");
  });

  it("a static Monte Carlo run without probabilities warns of no constant top event", () => {
    openWithResult({ ...fixedTree(), solveMethod: "monte_carlo" }, analyzeResult({ missing_prob_events: ["X1"] }));
    render(<ResultsPanel />);
    expect(screen.getByTestId("result-overview").getAttribute("data-layout")).toBe("dynamic");
    expect(screen.queryByTestId("top-const-false")).toBeNull();
  });

  it.each([
    [[[]], "top-const-true"],
    [[], "top-const-false"],
  ])("warns of a constant top event (cut sets %j)", (sets, testId) => {
    openWithResult(fixedTree(), analyzeResult({ min_cut_sets: sets }));
    render(<ResultsPanel />);
    expect(screen.getByTestId(testId)).toBeTruthy();
  });

  it("goes to the analysis view from the overview", () => {
    openWithResult(fixedTree(), staticResult());
    render(<ResultsPanel />);
    fireEvent.click(screen.getByTestId("goto-analysis"));
    expect(activeDoc()?.viewMode).toBe("analysis");
  });
});

describe("set tables", () => {
  const sets = (n: number) => Array.from({ length: n }, (_, i) => [`X${i + 1}`]);

  it.each([
    [12, null],
    [13, "查看全部 13 个 →"],
    [12345, "查看全部 12,345 个 →"],
  ])("with %d sets the button to the full table reads %s", (n, text) => {
    render(<SetTable title="最小割集" sets={sets(n)} />);
    expect(screen.queryByTestId("set-table-all")?.textContent ?? null).toBe(text);
    expect(screen.getAllByRole("row")).toHaveLength(Math.min(n, 12) + 1);
  });

  it("searches, counts and copies the hits of the full table, renumbered", async () => {
    const rows = setRows(sets(15), Array.from({ length: 15 }, (_, i) => (i + 1) / 100));
    render(<FullSetDialog title="最小割集" rows={rows} hasProb onClose={() => {}} />);
    expect(screen.getAllByTestId("setrow")[0].textContent).toBe("1X1511.5×10⁻¹");
    await userEvent.type(screen.getByLabelText("搜索"), "x1");
    expect(screen.getByTestId("fullset-footer").textContent).toBe("共 15 个　搜索「x1」→ 命中 7");
    await userEvent.click(screen.getByLabelText("复制全表"));
    expect(clipboard).toEqual(["#\t割集\t阶\t概率\n1\tX15\t1\t0.15\n2\tX14\t1\t0.14\n3\tX13\t1\t0.13\n4\tX12\t1\t0.12\n5\tX11\t1\t0.11\n6\tX10\t1\t0.1\n7\tX1\t1\t0.01"]);
    fireEvent.click(screen.getByTestId("fullset-sort-prob"));
    expect(screen.getByTestId("fullset-sort-prob").textContent).toBe("概率 ↑");
    expect(screen.getAllByTestId("setrow")[0].textContent).toContain("X1");
  });

  it("draws only the rows in view of 100000 sets and closes on Escape", () => {
    const onClose = vi.fn();
    const rows = setRows(sets(100000));
    render(<FullSetDialog title="最小径集" rows={rows} hasProb={false} onClose={onClose} />);
    expect(screen.getAllByTestId("setrow")).toHaveLength(22);
    const scroller = screen.getByTestId("setrows-scroll");
    scroller.scrollTop = 30000;
    fireEvent.scroll(scroller);
    const shown = screen.getAllByTestId("setrow");
    expect(shown).toHaveLength(28);
    expect(shown[0].style.top).toBe(`${994 * 30}px`);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});

describe("the importance table", () => {
  it("writes 3 digits, puts missing values below every number and flips on a second click", () => {
    render(<ImportanceTable result={staticResult()} />);
    const column = (i: number) => screen.getAllByRole("row").slice(1).map((r) => within(r).getAllByRole("cell")[i].textContent);
    expect(column(0)).toEqual(["X3", "X1", "X2"]);
    fireEvent.click(screen.getByTestId("imp-sort-raw"));
    expect(column(4)).toEqual(["33.6", "—", "—"]);
    fireEvent.click(screen.getByTestId("imp-sort-fussellVesely"));
    expect(column(3)).toEqual(["0.670", "0.340", "—"]);
    fireEvent.click(screen.getByTestId("imp-sort-fussellVesely"));
    expect(column(3)).toEqual(["—", "0.340", "0.670"]);
    fireEvent.click(screen.getByTestId("imp-sort-event"));
    expect(column(0)).toEqual(["X1", "X2", "X3"]);
  });
});

describe("TeX and term help", () => {
  it("typesets TeX, draws an error in place and runs no TeX command that adds markup", () => {
    const { container } = render(
      <>
        <TexSpan tex="\frac{a}{b}" />
        <TexSpan tex="\frac{a" />
        <TexSpan tex="\href{javascript:alert(1)}{x}\htmlClass{evil}{y}" />
      </>,
    );
    const spans = screen.getAllByTestId("tex");
    expect(spans[0].querySelector(".katex .mfrac")).toBeTruthy();
    expect(spans[1].querySelector(".katex-error")).toBeTruthy();
    expect(container.querySelector("a[href^='javascript']")).toBeNull();
    expect(container.querySelector(".evil")).toBeNull();
  });

  it("pins the card on click and opens the manual at the term's heading", () => {
    const openHelp = vi.fn();
    useUiStore.setState({ openHelp });
    render(
      <>
        <TermHelp term="birnbaum" />
        <TermHelp term="nothing" />
      </>,
    );
    expect(screen.getAllByRole("button")).toHaveLength(1);
    fireEvent.click(screen.getByLabelText("Birnbaum · 概率重要度：查看说明"));
    expect(screen.getByTestId("term-card").textContent).toContain("顶事件概率对该事件的敏感度");
    fireEvent.click(screen.getByTestId("term-goto-help"));
    expect(openHelp).toHaveBeenCalledWith("compute", "重要度含义");
    expect(screen.queryByTestId("term-card")).toBeNull();
  });
});

describe("the analysis view", () => {
  it("offers the compute button before the first run and shows the errors of a failed one", () => {
    const id = openWithResult(fixedTree(), null);
    render(<AnalysisPanel />);
    expect(screen.getByTestId("analysis-compute-btn").textContent).toBe("立即计算");
    fireEvent.click(screen.getByTestId("analysis-compute-btn"));
    expect(calls.map((c) => c.cmd)).toEqual(["analyze_tree"]);
    expect(screen.getByTestId("analysis-computing")).toBeTruthy();
    act(() => setAnalysis(id, null, ["甲", "乙"]));
    expect(screen.getByTestId("analysis-compute-error").textContent).toBe("甲；乙");
    expect(screen.getByTestId("analysis-compute-btn").textContent).toBe("重新计算");
  });

  it("lays out a static tree's sections and copies the cut-set section as exact tab-separated text", async () => {
    const cuts = Array.from({ length: 20 }, (_, i) => [`X${i + 1}`]);
    const probs = cuts.map((_, i) => 0.001 * (i + 1) + 1e-15);
    openWithResult(fixedTree(), analyzeResult({ ...staticResult(), min_cut_sets: cuts, quantitative: quantitativeResult({ cut_set_probability: probs }) }));
    render(<AnalysisPanel />);
    expect(sectionIds()).toEqual(["结论", "定性分析", "重要度", "定量分析", "基本事件清单"]);
    expect(calls).toEqual([]);
    const section = document.querySelector('[data-section="cutsets"]') as HTMLElement;
    await userEvent.click(within(section).getByTestId("section-copy"));
    const lines = clipboard[0].split("\n");
    expect(lines[0]).toBe("#\t最小割集\t阶\t发生概率");
    expect(lines.slice(1, 3)).toEqual(["1\tX20\t1\t0.02", "2\tX19\t1\t0.019"]);
    expect(lines).toHaveLength(1 + 12 + 1 + 3);
    expect(lines.slice(13)).toEqual(["", "#\t最小径集\t阶", "1\tX1 · X3\t2", "2\tX2 · X3\t2"]);
    expect(within(section).getByTestId("section-copy").querySelector("svg")).toBeTruthy();
  });

  it("opens the collapsed event list from the contents", () => {
    openWithResult(fixedTree(), staticResult());
    render(<AnalysisPanel />);
    expect(screen.getByTestId("section-toggle-events").getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(screen.getAllByTestId("toc-link").find((l) => l.textContent === "基本事件清单")!);
    expect(screen.getByTestId("section-toggle-events").getAttribute("aria-expanded")).toBe("true");
    const rows = within(document.querySelector('[data-section="events"]') as HTMLElement).getAllByRole("row");
    expect(rows.map((r) => r.textContent)).toEqual(["编号名称类型输入发生概率 q", "X1X1基本事件P=0.11×10⁻¹", "X2X2基本事件P=0.22×10⁻¹", "X3X3基本事件P=0.011×10⁻²"]);
  });

  it("lays out a Monte Carlo result of a static tree as dynamic and asks once for its process view", () => {
    const p = { ...fixedTree(), solveMethod: "monte_carlo" as const };
    openWithResult(p, analyzeResult({ min_path_sets: [["X3"]], quantitative: quantitativeResult({ top_probability_std_error: 0.001 }) }));
    const { rerender } = render(<AnalysisPanel />);
    rerender(<AnalysisPanel />);
    expect(sectionIds()).toEqual(["结论", "可靠度曲线", "失效密度 f(t)", "定性分析", "状态转移", "定量分析", "基本事件清单"]);
    expect(screen.getByTestId("method-tag").textContent).toBe("蒙特卡洛近似");
    expect(document.querySelector('[data-section="cutseq"]')).toBeTruthy();
    expect(calls.map((c) => c.cmd).sort()).toEqual(["analyze_curve", "analyze_process"]);
    // No set was solved: each list says so, and nothing blames the cut sets' size.
    const notes = screen.getAllByTestId("set-table-note").map((n) => n.textContent);
    expect(notes).toEqual(["本次以蒙特卡洛采样估计顶事件概率，未求解最小割集", "本次以蒙特卡洛采样估计顶事件概率，未求解最小径集"]);
    expect(screen.queryByTestId("cutseq-empty")).toBeNull();
  });

  it("says where the path sets would stand that they are too many to list", () => {
    const counted = { ...staticResult(), min_path_sets: [], min_path_sets_counted: 786432 };
    openWithResult(fixedTree(), counted);
    render(<AnalysisPanel />);
    const section = document.querySelector('[data-section="cutsets"]') as HTMLElement;
    expect(within(section).getAllByTestId("set-table-note").map((n) => n.textContent)).toEqual(["最小径集过多（786432 个），未列出"]);
    expect(within(section).getAllByRole("table")).toHaveLength(1);
    cleanup();
    render(<ResultsPanel />);
    expect(screen.getByTestId("result-set-counts").textContent).toBe("最小割集数? 2（1 阶 ×1，2 阶 ×1）　最小径集数 786432（过多，未列出）");
  });

  it("shows the conclusion's figures and key finding", () => {
    openWithResult({ ...fixedTree(), taskTime: 100 }, staticResult());
    render(<AnalysisPanel />);
    expect(screen.getByTestId("hero-top-prob").textContent).toBe("2.98×10⁻²");
    expect(screen.getAllByTestId("hero-figure").map((f) => f.textContent)).toEqual(["顶概率?2.98×10⁻²", "MTTF?—", "最小割集?2", "主导割集?{X₁, X₂} · 67%"]);
    expect(screen.getByTestId("key-finding").textContent).toBe("关键发现：临界重要度最高的是 X1（0.670），是优先改进对象。");
  });
});

describe("analysis settings", () => {
  it("tells a fixed static tree needs nothing, and warns of a missing mission time for a rate event", async () => {
    openWithResult(fixedTree(), null);
    const { unmount } = render(<AnalysisSettingsPopover />);
    expect(screen.queryByLabelText("需设任务时间")).toBeNull();
    await userEvent.click(screen.getByLabelText("计算设置"));
    expect(screen.getByTestId("settings-no-params")).toBeTruthy();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    unmount();
    openWithResult(project([gate("T", "or", ["X1"]), leaf("X1", "basic", { probMode: "rate", rate: 1e-4 })]), null);
    render(<AnalysisSettingsPopover />);
    expect(screen.getByLabelText("需设任务时间")).toBeTruthy();
    await userEvent.click(screen.getByLabelText("计算设置"));
    await userEvent.type(screen.getByLabelText("任务时间 T"), "8760");
    expect(activeDoc()?.project.taskTime).toBe(8760);
    expect(screen.queryByLabelText("需设任务时间")).toBeNull();
  });

  it("sends the trial count as an integer within 1..4294967295, and none while the field is empty", async () => {
    openWithResult(fixedTree(), staticResult());
    render(<AnalysisSettingsPopover />);
    await userEvent.click(screen.getByLabelText("计算设置"));
    expect(screen.queryByLabelText("蒙特卡洛采样次数")).toBeNull();
    await userEvent.click(screen.getByTestId("solve-method-monte_carlo"));
    expect(activeDoc()?.project.solveMethod).toBe("monte_carlo");
    expect(activeDoc()?.analysis.result).toBeNull();
    const field = screen.getByLabelText("蒙特卡洛采样次数");
    await userEvent.type(field, "1500.7");
    expect(activeDoc()?.project.mcTrials).toBe(1500);
    await userEvent.clear(field);
    expect(activeDoc()?.project.mcTrials).toBeUndefined();
    await userEvent.type(field, "99999999999");
    expect(activeDoc()?.project.mcTrials).toBe(4294967295);
  });

  it.each([
    ["auto", "◆ 动态 · CTMC?"],
    ["monte_carlo", "◆ 动态 · 蒙特卡洛?"],
  ] as const)("badges a dynamic tree solved by %s", async (method, text) => {
    render(<MethodBadge method={method} />);
    expect(screen.getByTestId("method-badge").textContent).toBe(text);
    await userEvent.click(screen.getByLabelText("帮助：动态树"));
    expect(screen.getByRole("dialog").textContent).toContain("Dynamic Fault Tree");
  });
});
