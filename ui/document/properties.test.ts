import { describe, expect, it } from "vitest";
import {
  applyNodeRadius,
  applyNodeWidth,
  bulkTargets,
  setAllLeavesProbMode,
  setHouseEventState,
  setLeafDormancy,
  setLeafProb,
  setLeafProbMode,
  setLeafRate,
  setLeavesProb,
  setLeavesProbMode,
  setNodeGate,
  setNodeLabel,
  setProjectMcTrials,
  setProjectSolveMethod,
  setProjectTaskTime,
  type Project,
} from "./index";
import { gate, leaf, project } from "./testProjects";

const base = () =>
  project(
    [
      gate("T", "or", ["F1", "X1", "X2", "H1", "C1", "D1"], { condition: "C1" }),
      gate("F1", "fdep", ["X1", "X2"], { trigger: "X1" }),
      leaf("X1", "basic", { prob: 0.1, probSource: "手册" }),
      leaf("X2", "basic", { probMode: "rate", rate: 0.002, dormancy: 0.5 }),
      leaf("H1", "house", { state: true }),
      leaf("C1", "conditional", { prob: 0.3 }),
      leaf("D1", "undeveloped"),
    ],
    { taskTime: 100 },
  );

describe("unchanged results are the input itself", () => {
  const cases: [string, (p: Project) => Project][] = [
    ["label of a missing node", (p) => setNodeLabel(p, "X9", "a")],
    ["label to its current value", (p) => setNodeLabel(p, "X1", "X1")],
    ["probability of a gate", (p) => setLeafProb(p, "T", 0.5)],
    ["probability of a house event", (p) => setLeafProb(p, "H1", 0.5)],
    ["probability to its current value", (p) => setLeafProb(p, "X1", 0.1)],
    ["rate to its current value", (p) => setLeafRate(p, "X2", 0.002)],
    ["dormancy to its current value", (p) => setLeafDormancy(p, "X2", 0.5)],
    ["rate of a house event", (p) => setLeafRate(p, "H1", 1)],
    ["mode already in force", (p) => setLeafProbMode(p, "X2", "rate")],
    ["fixed mode when absent", (p) => setLeafProbMode(p, "X1", "fixed")],
    ["house state unchanged", (p) => setHouseEventState(p, "H1", true)],
    ["house state of a basic event", (p) => setHouseEventState(p, "X1", false)],
    ["gate of a leaf", (p) => setNodeGate(p, "X1", { type: "and" })],
    ["the same gate", (p) => setNodeGate(p, "F1", { type: "fdep" })],
    ["width of a basic event", (p) => applyNodeWidth(p, "X1", 120)],
    ["radius of a gate", (p) => applyNodeRadius(p, "T", 30)],
    ["removing an absent width", (p) => applyNodeWidth(p, "T", undefined)],
    ["the same task time", (p) => setProjectTaskTime(p, 100)],
    ["removing an absent trial count", (p) => setProjectMcTrials(p, undefined)],
    ["removing an absent method", (p) => setProjectSolveMethod(p, undefined)],
    ["bulk probability of gates only", (p) => setLeavesProb(p, ["T", "H1"], 0.2)],
    ["bulk probability to current values", (p) => setLeavesProb(p, ["X1", "H1"], 0.1)],
    ["bulk mode already in force", (p) => setLeavesProbMode(p, ["X1", "D1", "C1"], "fixed")],
  ];
  it.each(cases)("%s", (_name, op) => {
    const p = base();
    expect(op(p)).toBe(p);
  });
});

describe("node setters", () => {
  it("set label, probability, rate, dormancy and house state", () => {
    expect(setNodeLabel(base(), "X1", "泄漏").tree.nodes.X1.label).toBe("泄漏");
    expect(setLeafProb(base(), "X1", 0.2).tree.nodes.X1).toEqual({
      kind: "basic",
      id: "X1",
      label: "X1",
      prob: 0.2,
      probSource: "手册",
    });
    expect(setLeafProb(base(), "X1", 0).tree.nodes.X1.prob).toBe(0);
    expect(setLeafProb(base(), "C1", 0.4).tree.nodes.C1.prob).toBe(0.4);
    expect(setLeafRate(base(), "D1", 1e-5).tree.nodes.D1.rate).toBe(1e-5);
    expect(setLeafDormancy(base(), "X2", 0).tree.nodes.X2.dormancy).toBe(0);
    expect(setHouseEventState(base(), "H1", false).tree.nodes.H1.state).toBe(false);
  });

  it("switching the mode removes the other mode's value", () => {
    const toRate = setLeafProbMode(base(), "X1", "rate").tree.nodes.X1;
    expect(toRate).toEqual({ kind: "basic", id: "X1", label: "X1", probMode: "rate", probSource: "手册" });
    const toFixed = setLeafProbMode(base(), "X2", "fixed").tree.nodes.X2;
    expect(toFixed).toEqual({ kind: "basic", id: "X2", label: "X2", probMode: "fixed", dormancy: 0.5 });
  });

  it("setAllLeavesProbMode switches every probability leaf not yet in the mode", () => {
    const p = setAllLeavesProbMode(base(), "rate");
    expect(["X1", "X2", "C1", "D1"].map((id) => p.tree.nodes[id].probMode)).toEqual(["rate", "rate", "rate", "rate"]);
    expect(p.tree.nodes.H1.probMode).toBeUndefined();
    const q = project([gate("T", "or", ["X1"]), leaf("X1", "basic", { probMode: "rate" })]);
    expect(setAllLeavesProbMode(q, "rate")).toBe(q);
  });

  it("setNodeGate drops the trigger for any type but fdep and keeps the condition", () => {
    const p = setNodeGate(base(), "F1", { type: "or" });
    expect(p.tree.nodes.F1).toEqual(gate("F1", "or", ["X1", "X2"]));
    expect(setNodeGate(p, "F1", { type: "fdep" }).tree.nodes.F1.trigger).toBeUndefined();
    const t = setNodeGate(base(), "T", { type: "vote", k: 2 }).tree.nodes.T;
    expect(t).toMatchObject({ gate: { type: "vote", k: 2 }, condition: "C1" });
  });

  it("sizes: set and remove", () => {
    const p = applyNodeWidth(base(), "C1", 140);
    expect(p.tree.nodes.C1.width).toBe(140);
    expect("width" in applyNodeWidth(p, "C1", undefined).tree.nodes.C1).toBe(false);
    expect(applyNodeRadius(base(), "H1", 36).tree.nodes.H1.radius).toBe(36);
  });
});

describe("project setters", () => {
  it("set and remove the mission time, trial count and method", () => {
    const p = setProjectTaskTime(base(), 50);
    expect(p.taskTime).toBe(50);
    expect("taskTime" in setProjectTaskTime(p, undefined)).toBe(false);
    expect(setProjectMcTrials(base(), 10000).mcTrials).toBe(10000);
    const m = setProjectSolveMethod(base(), "exact");
    expect(m.solveMethod).toBe("exact");
    expect(setProjectSolveMethod(m, "exact")).toBe(m);
  });
});

describe("multiple selection", () => {
  it("bulkTargets keeps distinct ids in first-occurrence order", () => {
    expect(bulkTargets(base(), ["C1", "X2", "T", "H1", "X2", "D1", "X9"])).toEqual({
      leafKind: ["X2", "D1"],
      prob: ["C1", "X2", "D1"],
    });
  });

  it("setLeavesProb writes the rate of rate-mode leaves and the probability of the others", () => {
    const p = setLeavesProb(base(), ["X1", "X2", "H1"], 0.25);
    expect(p.tree.nodes.X1.prob).toBe(0.25);
    expect(p.tree.nodes.X2).toMatchObject({ rate: 0.25, probMode: "rate" });
    expect(p.tree.nodes.X2.prob).toBeUndefined();
  });

  it("setLeavesProbMode switches only those not in the mode", () => {
    const b = base();
    const p = setLeavesProbMode(b, ["X1", "X2"], "rate");
    expect(p.tree.nodes.X1.probMode).toBe("rate");
    expect(p.tree.nodes.X2).toBe(b.tree.nodes.X2);
  });
});
