import { describe, expect, it } from "vitest";
import { freshProject, projectFromTemplate, type Project } from "../document";
import { analyzeResult, quantitativeResult } from "../analysis/testResults";
import { gate, leaf, project } from "../document/testProjects";
import { assistantState, nodeCounts, relativeTime, resultSetCount, selectionInfo, tabTitle } from "./frameText";

describe("tab titles", () => {
  it.each([
    ["/home/u/plan.final.tovra", "P", "plan.final"],
    ["/home/u/树.tov", "P", "树"],
    ["C:\\docs\\pump.tov", "P", "pump"],
    ["/home/u/.tov", "项目名", "项目名"],
    ["/home/u/noext", "P", "noext"],
    [null, "新项目", "新项目"],
    [null, "", "未命名"],
    [undefined, undefined, "未命名"],
  ])("%s with name %s reads %s", (path, name, title) => {
    expect(tabTitle(path, name)).toBe(title);
  });
});

describe("relative times", () => {
  const now = Date.UTC(2026, 5, 15, 12, 0, 0);
  it.each([
    [0, "刚刚"],
    [59_000, "刚刚"],
    [90_000, "1 分钟前"],
    [59 * 60_000, "59 分钟前"],
    [60 * 60_000, "1 小时前"],
    [23 * 3600_000 + 59 * 60_000, "23 小时前"],
    [30 * 3600_000, "昨天"],
    [47 * 3600_000, "昨天"],
    [48 * 3600_000, "2 天前"],
    [6 * 86400_000, "6 天前"],
  ])("%i ms ago reads %s", (age, text) => {
    expect(relativeTime(now - age, now)).toBe(text);
  });

  it("gives older times as their date", () => {
    const then = now - 10 * 86400_000;
    expect(relativeTime(then, now)).toBe(new Date(then).toLocaleDateString("zh-CN"));
    expect(relativeTime(then, now)).toMatch(/2026/);
  });
});

describe("node counts and the selection", () => {
  const fire = projectFromTemplate("fire", "2026-01-01T00:00:00Z");

  it("counts a lone top event as one gate and no event", () => {
    expect(nodeCounts(freshProject("x"))).toEqual({ total: 1, gate: 1, event: 0 });
  });

  it("counts every node of the map, unreachable ones included", () => {
    const nodes = Object.values(fire.tree.nodes);
    const gates = nodes.filter((n) => n.kind === "top" || n.kind === "intermediate").length;
    const extra: Project = {
      ...fire,
      tree: { ...fire.tree, nodes: { ...fire.tree.nodes, Z9: { id: "Z9", kind: "house", label: "孤立", state: true } } },
    };
    expect(nodeCounts(extra)).toEqual({ total: nodes.length + 1, gate: gates, event: nodes.length + 1 - gates });
  });

  it("names the path's last node with the status bar's kind labels", () => {
    const leaf = Object.values(fire.tree.nodes).find((n) => n.kind === "basic")!;
    expect(selectionInfo(fire, ["T", leaf.id])).toEqual({ id: leaf.id, label: leaf.label, kindLabel: "基本事件" });
    expect(selectionInfo(fire, ["T"])?.kindLabel).toBe("顶事件");
    const undeveloped: Project = {
      ...fire,
      tree: { ...fire.tree, nodes: { ...fire.tree.nodes, U1: { id: "U1", kind: "undeveloped", label: "u" } } },
    };
    expect(selectionInfo(undeveloped, ["U1"])?.kindLabel).toBe("未展开事件");
  });

  it.each([[null], [[]], [["T", "gone"]], [["constructor"]]])("gives nothing for %j", (path) => {
    expect(selectionInfo(fire, path)).toBeNull();
  });
});

describe("the assistant's state", () => {
  it.each([
    [{ streaming: true, hasKey: false, hasModel: false }, "streaming"],
    [{ streaming: false, hasKey: true, hasModel: true }, "ready"],
    [{ streaming: false, hasKey: true, hasModel: false }, "unconfigured"],
    [{ streaming: false, hasKey: false, hasModel: true }, "unconfigured"],
  ] as const)("%j is %s", (input, state) => {
    expect(assistantState(input)).toBe(state);
  });
});

describe("the result's set count", () => {
  const staticTree = project([gate("T", "or", ["X1", "X2"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2", "basic", { prob: 0.1 })]);
  const pandTree = project([gate("T", "pand", ["X1", "X2"]), leaf("X1", "basic", { rate: 1e-3 }), leaf("X2", "basic", { rate: 1e-3 })]);
  const seq = { events: ["X1", "X2"], ordered: true, probability: 0.01 };
  it.each([
    ["exact static: its cut sets", staticTree, analyzeResult({ min_cut_sets: [["X1"], ["X2"]], quantitative: quantitativeResult() }), { label: "最小割集", value: "2" }],
    ["dynamic: its cut sequences", pandTree, analyzeResult({ min_cut_sequences: Array(17).fill(seq), quantitative: quantitativeResult() }), { label: "最小割序", value: "17" }],
    ["dynamic without listed sequences", pandTree, analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.01 }) }), { label: "最小割序", value: "—" }],
    ["static Monte Carlo: nothing", staticTree, analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.01 }) }), null],
  ])("%s", (_, p, result, expected) => {
    expect(resultSetCount(p, result)).toEqual(expected);
  });
});
