// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { analysisKey, type CutSequence, type ProcessLevel, type ProcessState, type ProcessTrace, type ProcessTransition } from "../../analysis";
import { gate, leaf, project } from "../../document/testProjects";
import { showDocument, useResultsTestBed } from "../resultsTestBed";
import { CutSequenceList } from "./CutSequenceList";
import { levelOverviewLayout } from "./LevelOverview";
import { ProcessView } from "./ProcessView";
import { failedEventsText, StateGraph } from "./StateGraph";
import { stateGraphLayout } from "./stateGraphLayout";

useResultsTestBed();
afterEach(cleanup);

const pand = project([gate("T", "pand", ["X1", "X2"]), leaf("X1", "basic", { probMode: "rate", rate: 0.001 }), leaf("X2", "basic", { probMode: "rate", rate: 0.002 })], { taskTime: 100 });
const KEY = analysisKey(pand);

function state(index: number, failed: string[], flags: Partial<ProcessState> = {}): ProcessState {
  return { index, failed_events: failed, is_initial: index === 0, is_top_failed: false, is_absorbing: false, ...flags };
}

const pandStates = [state(0, []), state(1, ["X1"]), state(2, ["X2"]), state(3, ["X1", "X2"], { is_top_failed: true, is_absorbing: true }), state(4, ["X2", "X1"], { is_absorbing: true })];
const pandTransitions: ProcessTransition[] = [
  { from: 0, to: 1, event: "X1", rate: 0.001 },
  { from: 0, to: 2, event: "X2", rate: 0.002 },
  { from: 1, to: 3, event: "X2", rate: 0.002 },
  { from: 2, to: 4, event: "X1", rate: 0.001 },
];

function chain(extra: Partial<Extract<ProcessTrace, { kind: "dynamic" }>> = {}): ProcessTrace {
  return { kind: "dynamic", states: pandStates, transitions: pandTransitions, lambda: 0.003, task_time: 100, top_probability: 0.0058, mttf: { kind: "infinite" }, total_states: 5, truncated: false, levels: [], method: "ctmc", ...extra };
}

/** A chain of n states, each failing one more event than the one before. */
function line(n: number, extra: Partial<Extract<ProcessTrace, { kind: "dynamic" }>> = {}): ProcessTrace {
  const states = Array.from({ length: n }, (_, i) => state(i, Array.from({ length: i }, (_, k) => `X${k + 1}`)));
  const transitions = states.slice(1).map((s, i) => ({ from: i, to: s.index, event: `X${i + 1}`, rate: 0.01 }));
  return chain({ states, transitions, total_states: n, ...extra });
}

const levels: ProcessLevel[] = [
  { failed_count: 0, states: 1, top_failed_states: 0, out_transitions: 40 },
  { failed_count: 1, states: 40, top_failed_states: 0, out_transitions: 700 },
  { failed_count: 2, states: 600, top_failed_states: 12, out_transitions: 0 },
];

describe("ProcessView", () => {
  it.each([
    ["a failure", { processError: ["计算过程失败"], process: null, processKey: KEY }, "计算过程失败"],
    ["nothing yet", {}, "计算中…"],
    ["a process view of another key", { process: chain(), processKey: "older" }, "计算中…"],
    ["a process view not available", { process: { kind: "not_available" as const, reason: "状态过多，改用蒙特卡洛近似，无解析过程" }, processKey: KEY }, "状态过多，改用蒙特卡洛近似，无解析过程"],
    ["a static process view", { process: { kind: "static" as const, event_probs: [], top_exact: 0, top_rare_event: 0, top_upper_bound: 0, task_time: null, mttf: { kind: "not_applicable" as const }, method: "bdd" }, processKey: KEY }, "静态树无 CTMC 状态过程"],
  ])("shows a text for %s", (_name, analysis, text) => {
    showDocument(pand, analysis);
    render(<ProcessView />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByTestId("process-diagram")).toBeNull();
  });

  it("draws the PAND chain with its tables", () => {
    showDocument(pand, { process: chain(), processKey: KEY });
    render(<ProcessView />);
    expect(screen.getByTestId("process-diagram")).toBeTruthy();
    expect(screen.getByText("状态（5）")).toBeTruthy();
    expect(screen.getByText("转移（4）")).toBeTruthy();
    const rows = screen.getAllByTestId("process-state-row");
    expect(rows.map((r) => within(r).queryByText(/初态|吸收/)?.textContent ?? "")).toEqual(["初态", "", "", "吸收·顶失效", "吸收"]);
    expect(rows[0].textContent).toBe("0—初态");
    expect(screen.getAllByTestId("process-trans-row")[0].textContent).toBe("0 → 1X11.00e-3");
    expect(screen.getAllByTestId("edge-label").map((l) => l.textContent)).toEqual(["X₁·0.001", "X₂·0.002", "X₂·0.002", "X₁·0.001"]);
  });

  it("draws 64 states, and the level overview with the notice for 65", () => {
    showDocument(pand, { process: line(64), processKey: KEY });
    const { unmount } = render(<ProcessView />);
    expect(screen.getByTestId("process-diagram")).toBeTruthy();
    expect(screen.queryByTestId("diagram-notice")).toBeNull();
    unmount();
    showDocument(pand, { process: line(65, { levels }), processKey: KEY });
    render(<ProcessView />);
    expect(screen.queryByTestId("process-diagram")).toBeNull();
    expect(screen.getByTestId("diagram-notice").textContent).toBe("状态数 65 超图示上限 64，逐态图会密到读不出，改用下方分层概览。");
    expect(screen.getAllByTestId("overview-level")).toHaveLength(3);
    expect(screen.getByText("按「已失效事件数」聚合 · 65 个状态 → 3 层")).toBeTruthy();
    expect(screen.getByText("顶失效 12")).toBeTruthy();
  });

  it("says so when a truncated large chain has no levels, and warns over a truncated small one", () => {
    showDocument(pand, { process: line(30, { total_states: 900, truncated: true }), processKey: KEY });
    const { unmount } = render(<ProcessView />);
    expect(screen.getByTestId("diagram-notice").textContent).toBe("状态数 900 超图示上限 64，逐态图会密到读不出，仅显示下方表格（表格仅收录前 30 个状态）。");
    unmount();
    showDocument(pand, { process: line(30, { total_states: 60, truncated: true }), processKey: KEY });
    render(<ProcessView />);
    expect(screen.getByText("状态数 60，表格仅收录前 30 个。")).toBeTruthy();
  });

  it("shows 10 of 11 state rows until expanded", () => {
    showDocument(pand, { process: line(11), processKey: KEY });
    render(<ProcessView />);
    expect(screen.getAllByTestId("process-state-row")).toHaveLength(10);
    const toggle = screen.getByTestId("expand-states");
    expect(toggle.textContent).toBe("展开全部 11");
    fireEvent.click(toggle);
    expect(screen.getAllByTestId("process-state-row")).toHaveLength(11);
    expect(screen.getByTestId("expand-states").textContent).toBe("收起");
    expect(screen.queryByTestId("expand-trans")).toBeNull();
  });
});

describe("StateGraph", () => {
  it("places states in columns by failed events and sizes the picture", () => {
    const layout = stateGraphLayout(pandStates, pandTransitions);
    expect(layout.states.map((s) => [s.state.index, s.x, s.y])).toEqual([
      [0, 53, 92],
      [1, 185, 53],
      [2, 185, 131],
      [3, 317, 53],
      [4, 317, 131],
    ]);
    expect([layout.width, layout.height]).toEqual([68 + 264 + 38, 92 + 39 + 19 + 16 + 6 + 14]);
    const e = layout.edges[0];
    expect(e.x1).toBeCloseTo(53 + 19 * e.ux);
    expect(e.x2).toBeCloseTo(185 - 23 * e.ux);
  });

  it("leaves out transitions to unlisted states and abbreviates long event sets", () => {
    expect(stateGraphLayout(pandStates, [...pandTransitions, { from: 3, to: 99, event: "X9", rate: 1 }]).edges).toHaveLength(4);
    expect(failedEventsText(["X1", "X2", "X3", "X4", "X5"])).toBe("{X₁,X₂,X₃,…}");
    expect(failedEventsText([])).toBe("");
  });

  it("highlights a hovered state's edges and fades the rest", () => {
    render(<StateGraph states={pandStates} transitions={pandTransitions} />);
    fireEvent.mouseEnter(screen.getAllByTestId("node-hit")[1]);
    const lines = screen.getAllByTestId("edge-line");
    expect(lines.map((l) => l.getAttribute("data-active"))).toEqual(["true", null, "true", null]);
    expect(lines[1].getAttribute("opacity")).toBe("0.28");
    expect(screen.getAllByTestId("state-node").map((n) => n.getAttribute("opacity"))).toEqual(["0.42", "1", "0.42", "0.42", "0.42"]);
    fireEvent.mouseLeave(screen.getAllByTestId("node-hit")[1]);
    fireEvent.mouseEnter(screen.getAllByTestId("edge-hit")[3]);
    expect(screen.getAllByTestId("edge-line").map((l) => l.getAttribute("data-active"))).toEqual([null, null, null, "true"]);
    expect(screen.getAllByTestId("state-node").map((n) => n.getAttribute("opacity"))).toEqual(["0.42", "0.42", "1", "0.42", "1"]);
    expect(screen.getAllByTestId("node-events").map((n) => n.textContent)).toEqual(["{X₁}", "{X₂}", "{X₁,X₂}", "{X₂,X₁}"]);
  });
});

describe("LevelOverview", () => {
  it("sizes circles by states and places levels 96 apart", () => {
    const { placed, width } = levelOverviewLayout(levels);
    expect(placed.map((p) => p.x)).toEqual([70, 166, 262]);
    expect(placed[2].r).toBe(32);
    expect(placed[0].r).toBeCloseTo(15 + 17 * Math.sqrt(1 / 600));
    expect(width).toBe(80 + 192 + 60);
  });
});

describe("CutSequenceList", () => {
  const seq = (events: string[], probability: number | null, ordered = true): CutSequence => ({ events, ordered, probability });

  it("shows 20 of 25 sequences with the line about the first 20, and no bar without a probability", () => {
    const seqs = [seq(["X1", "X2"], 0.01), seq(["X3", "X4"], null, false), ...Array.from({ length: 23 }, (_, i) => seq([`X${i + 5}`], 0.001))];
    render(<CutSequenceList seqs={seqs} />);
    expect(screen.getAllByTestId("cutseq-row")).toHaveLength(20);
    expect(screen.getByText("按发生概率降序 · 前 20（主导）；其余为同割集的排列，概率相近")).toBeTruthy();
    expect(screen.getByText("25")).toBeTruthy();
    const [first, second, third] = screen.getAllByTestId("cutseq-row");
    expect(first.textContent).toBe("1X1→X221×10⁻²");
    expect(within(first).getByTestId("cutseq-bar").firstElementChild!.getAttribute("style")).toContain("width: 54px");
    expect(second.textContent).toBe("2X3 · X4·无序2—");
    expect(within(second).queryByTestId("cutseq-bar")).toBeNull();
    expect(within(third).getByTestId("cutseq-bar").firstElementChild!.getAttribute("style")).toMatch(/width: 5\.(4|39+\d*)px/);
  });

  it.each([
    [true, "割集过于复杂（割集数超上限或单个割集事件过多），精确割序不可用。"],
    [false, "未设失效率或概率，动态门割序无法定量定序；请先补齐基本事件的失效率/概率。"],
  ])("explains an empty list (quantities: %s)", (hasQuant, text) => {
    render(<CutSequenceList seqs={[]} hasQuant={hasQuant} />);
    expect(screen.getByTestId("cutseq-empty").textContent).toBe(text);
  });
});
