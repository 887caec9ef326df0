import { describe, expect, it } from "vitest";
import { projectFromTemplate, setNodeLabel, setProjectTaskTime } from "../document";
import { gate, leaf, project } from "../document/testProjects";
import { analysisKey, toEngineGate, toEngineInput } from "./engineInput";

const events = (...ids: string[]) => ids.map((id) => ({ id, prob: null, dormancy: null }));
const settings = { houses: [], task_time: null, mc_trials: null, solve_method: null };

describe("toEngineInput of the templates", () => {
  it.each([
    ["fire", "and", "or", "or"],
    ["shock", "or", "and", "and"],
    ["poison", "and", "or", "and"],
    ["mechanical", "or", "and", "or"],
  ])("%s gives the exact Tree JSON", (id, t, m1, m2) => {
    const json = JSON.stringify(toEngineInput(projectFromTemplate(id)));
    expect(JSON.parse(json)).toStrictEqual({
      top: "T",
      gates: [
        { id: "T", gate: { type: t }, inputs: ["M1", "M2"] },
        { id: "M1", gate: { type: m1 }, inputs: ["X1", "X2"] },
        { id: "M2", gate: { type: m2 }, inputs: ["X3", "X4"] },
      ],
      events: events("X1", "X2", "X3", "X4"),
      ...settings,
    });
    // Unset values travel as explicit nulls, never as missing keys.
    expect(json).toContain('"task_time":null,"mc_trials":null,"solve_method":null');
    expect(json).toContain('{"id":"X1","prob":null,"dormancy":null}');
  });
});

describe("toEngineInput", () => {
  it("sends fixed leaves with prob and rate leaves with rate only", () => {
    const p = project([
      gate("T", "or", ["X1", "X2"]),
      leaf("X1", "basic", { prob: 0.1 }),
      leaf("X2", "basic", { probMode: "rate", rate: 0.001 }),
    ]);
    expect(toEngineInput(p)).toStrictEqual({
      top: "T",
      gates: [{ id: "T", gate: { type: "or" }, inputs: ["X1", "X2"] }],
      events: [
        { id: "X1", prob: 0.1, dormancy: null },
        { id: "X2", rate: 0.001, dormancy: null },
      ],
      ...settings,
    });
  });

  it("never sends the other mode's value, and null for what is not entered", () => {
    const p = project([
      gate("T", "or", ["X1", "X2", "X3", "H1", "H2"]),
      leaf("X1", "basic", { probMode: "rate", prob: 0.5, dormancy: 0.3 }),
      leaf("X2", "undeveloped", { probMode: "fixed", rate: 0.2, prob: 0 }),
      leaf("X3", "conditional"),
      leaf("H1", "house", { state: false }),
      leaf("H2", "house", { state: true }),
    ]);
    const input = toEngineInput(p);
    expect(input.events).toStrictEqual([
      { id: "X1", rate: null, dormancy: 0.3 },
      { id: "X2", prob: 0, dormancy: null },
      { id: "X3", prob: null, dormancy: null },
    ]);
    expect(input.houses).toStrictEqual([
      { id: "H1", state: false },
      { id: "H2", state: true },
    ]);
  });

  it("sends the project's settings", () => {
    const p = project([gate("T", "or", [])], { taskTime: 8760, mcTrials: 100000, solveMethod: "monte_carlo" });
    const input = toEngineInput(p);
    expect([input.task_time, input.mc_trials, input.solve_method]).toEqual([8760, 100000, "monte_carlo"]);
    expect(toEngineInput(project([], { tree: { topEventId: "", nodes: {} } }))).toStrictEqual({
      top: "",
      gates: [],
      events: [],
      ...settings,
    });
  });

  it("gives vote gates their k, 1 when absent", () => {
    expect(toEngineGate({ type: "vote" })).toStrictEqual({ type: "vote", k: 1 });
    expect(toEngineGate({ type: "vote", k: 2 })).toStrictEqual({ type: "vote", k: 2 });
    expect(toEngineGate({ type: "and", k: 2 })).toStrictEqual({ type: "and" });
  });

  it("splits a conditioned gate of another type than and/inhibit into a base gate and an AND", () => {
    const p = project([
      gate("T", "and", ["M1", "M2", "C2"], { condition: "C2" }),
      gate("M1", "or", ["X1", "X2", "C1"], { condition: "C1" }),
      gate("M2", "inhibit", ["C3", "X3"], { condition: "C3" }),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
      leaf("C1", "conditional"),
      leaf("C2", "conditional"),
      leaf("C3", "conditional"),
    ]);
    expect(toEngineInput(p).gates).toStrictEqual([
      { id: "T", gate: { type: "and" }, inputs: ["M1", "M2", "C2"] },
      { id: "M1__base", gate: { type: "or" }, inputs: ["X1", "X2"] },
      { id: "M1", gate: { type: "and" }, inputs: ["M1__base", "C1"] },
      { id: "M2", gate: { type: "inhibit" }, inputs: ["C3", "X3"] },
    ]);
  });

  it("puts an fdep gate's trigger first, ignoring a trigger that is no longer a child", () => {
    const p = project(
      [
        gate("T", "or", ["X3"]),
        gate("F1", "fdep", ["X3", "X4", "X5"], { trigger: "X5" }),
        gate("F2", "fdep", ["X3", "X4"], { trigger: "X9" }),
        gate("F3", { type: "vote", k: 2 }, ["X3", "X4", "C1"], { condition: "C1" }),
        leaf("X3"),
        leaf("X4"),
        leaf("X5"),
        leaf("C1", "conditional"),
      ],
      { floatingRoots: { F1: { x: 0, y: 0 }, F2: { x: 0, y: 0 } } },
    );
    expect(toEngineInput(p).gates).toStrictEqual([
      { id: "T", gate: { type: "or" }, inputs: ["X3"] },
      { id: "F1", gate: { type: "fdep" }, inputs: ["X5", "X3", "X4"] },
      { id: "F2", gate: { type: "fdep" }, inputs: ["X3", "X4"] },
      { id: "F3__base", gate: { type: "vote", k: 2 }, inputs: ["X3", "X4"] },
      { id: "F3", gate: { type: "and" }, inputs: ["F3__base", "C1"] },
    ]);
  });

  it("puts the trigger first in the base gate of a conditioned fdep gate", () => {
    const p = project([
      gate("T", "fdep", ["X1", "X2", "C1"], { trigger: "X2", condition: "C1" }),
      leaf("X1"),
      leaf("X2"),
      leaf("C1", "conditional"),
    ]);
    expect(toEngineInput(p).gates[0]).toStrictEqual({ id: "T__base", gate: { type: "fdep" }, inputs: ["X2", "X1"] });
  });

  it("gives a conditioned gate's extra gate an id that no node and no other extra gate has", () => {
    const p = project([
      gate("T", "or", ["T__base", "M1", "C1"], { condition: "C1" }),
      gate("T__base", "or", ["X1", "T__base2", "C1"], { condition: "C1" }),
      gate("M1", "or", ["X1", "C1"], { condition: "C1" }),
      leaf("T__base2"),
      leaf("M1__base2"),
      leaf("X1"),
      leaf("C1", "conditional"),
    ]);
    const input = toEngineInput(p);
    expect(input.gates.map((g) => [g.id, g.inputs])).toEqual([
      ["T__base3", ["T__base", "M1"]],
      ["T", ["T__base3", "C1"]],
      ["T__base__base", ["X1", "T__base2"]],
      ["T__base", ["T__base__base", "C1"]],
      ["M1__base", ["X1"]],
      ["M1", ["M1__base", "C1"]],
    ]);
    const ids = [...input.gates, ...input.events, ...input.houses].map((n) => n.id);
    expect(new Set(ids).size).toBe(ids.length);
    // The same project gives the same ids every time.
    expect(toEngineInput(p)).toStrictEqual(input);
  });
});

describe("analysisKey", () => {
  it("changes with every node field and setting, and only then", () => {
    const p = projectFromTemplate("fire", "2026-01-01T00:00:00.000Z");
    const q = projectFromTemplate("fire", "2027-01-01T00:00:00.000Z");
    expect(analysisKey(q)).toBe(analysisKey(p));
    expect(analysisKey({ ...p, layout: { T: { x: 1, y: 1 } } })).toBe(analysisKey(p));
    expect(analysisKey(setNodeLabel(p, "X1", "新"))).not.toBe(analysisKey(p));
    expect(analysisKey(setProjectTaskTime(p, 10))).not.toBe(analysisKey(p));
    expect(analysisKey({ ...p, solveMethod: "exact" })).not.toBe(analysisKey(p));
    expect(analysisKey({ ...p, mcTrials: 5 })).not.toBe(analysisKey(p));
  });

  it("is the JSON of nodes, root, t, m, mc with unset keys left out", () => {
    const p = project([gate("T", "or", [])], { taskTime: 5, mcTrials: 7 });
    expect(analysisKey(p)).toBe(
      '{"nodes":{"T":{"kind":"top","id":"T","label":"T","gate":{"type":"or"},"children":[]}},"root":"T","t":5,"mc":7}',
    );
  });
});
