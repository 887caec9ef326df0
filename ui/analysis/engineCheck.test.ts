// Feeds the engine input of every template and of every shape of tree to the engine's command-line
// harness (skipped only where the harness is not in the build folder, as in a front-end-only
// checkout), to prove that the engine reads exactly what the front-end sends.
import { describe, expect, it } from "vitest";
import { projectFromTemplate, templateList } from "../document";
import { gate, leaf, project } from "../document/testProjects";
import { toEngineInput } from "./engineInput";

interface SpawnResult {
  status: number | null;
  stdout: string;
  stderr: string;
  error?: Error;
}
interface NodeModules {
  spawnSync(cmd: string, args: string[], opts: { input: string; encoding: "utf8"; timeout: number }): SpawnResult;
  existsSync(path: string): boolean;
}

async function nodeModules(): Promise<NodeModules | null> {
  try {
    // Loaded by name at run time: the page's own type set has no Node modules.
    const load = (name: string) => import(/* @vite-ignore */ name);
    const cp = await load("node:child_process");
    const fs = await load("node:fs");
    return { spawnSync: cp.spawnSync, existsSync: fs.existsSync };
  } catch {
    return null;
  }
}

const harness = decodeURIComponent(new URL("../../build/bin/tovra-analyze", import.meta.url).pathname);
const node = await nodeModules();
const available = node !== null && node.existsSync(harness);

function runHarness(input: unknown): SpawnResult {
  const text = JSON.stringify(input);
  return (node as NodeModules).spawnSync(harness, [], { input: text, encoding: "utf8", timeout: 60000 });
}

describe.skipIf(!available)("the engine harness reads the templates' input", () => {
  it.for(templateList().map((t) => t.id))("%s", (id) => {
    const run = runHarness(toEngineInput(projectFromTemplate(id)));
    expect(run.error).toBeUndefined();
    expect(run.status, run.stderr + run.stdout).toBe(0);
    const result = JSON.parse(run.stdout);
    // The templates carry no probabilities: structure only, every event listed as missing.
    expect(result.quantitative).toBeNull();
    expect([...result.missing_prob_events].sort()).toEqual(["X1", "X2", "X3", "X4"]);
    expect(result.min_cut_sets.length).toBeGreaterThan(0);
  });
});

describe.skipIf(!available)("the engine harness reads every shape of input", () => {
  it("rate events, houses, a conditioned OR gate and a vote gate give the expected top probability", () => {
    const p = project(
      [
        gate("T", "or", ["M1", "M2", "H1"]),
        gate("M1", "or", ["X1", "X2", "C1"], { condition: "C1" }),
        gate("M2", { type: "vote", k: 2 }, ["X3", "X4", "X5"]),
        leaf("X1", "basic", { prob: 0.1 }),
        leaf("X2", "basic", { probMode: "rate", rate: 0.001 }),
        leaf("C1", "conditional", { prob: 0.5 }),
        leaf("X3", "basic", { prob: 0.2 }),
        leaf("X4", "undeveloped", { prob: 0.2 }),
        leaf("X5", "basic", { prob: 0.2 }),
        leaf("H1", "house", { state: false }),
      ],
      { taskTime: 1000, solveMethod: "exact", mcTrials: 1000 },
    );
    const run = runHarness(toEngineInput(p));
    expect(run.status, run.stderr).toBe(0);
    const result = JSON.parse(run.stdout);
    // M1 = (1 − 0.9·e⁻¹)·0.5, M2 = 2-of-3 at 0.2 = 0.104, T = 1 − (1 − M1)(1 − M2).
    const m1 = (1 - 0.9 * Math.exp(-1)) * 0.5;
    expect(result.quantitative.top_probability).toBeCloseTo(1 - (1 - m1) * (1 - 0.104), 12);
    expect(result.missing_prob_events).toEqual([]);
  });

  it("a floating functional-dependency gate with its trigger is read", () => {
    const p = project(
      [
        gate("T", "and", ["X1", "X2"]),
        leaf("X1", "basic", { probMode: "rate", rate: 0.01 }),
        leaf("X2", "basic", { probMode: "rate", rate: 0.02 }),
        gate("F1", "fdep", ["X2", "X3"], { trigger: "X3" }),
        leaf("X3", "basic", { probMode: "rate", rate: 0.001 }),
      ],
      { taskTime: 10, floatingRoots: { F1: { x: 0, y: 0 } } },
    );
    const run = runHarness(toEngineInput(p));
    expect(run.status, run.stderr + run.stdout).toBe(0);
    expect(JSON.parse(run.stdout).quantitative.top_probability).toBeGreaterThan(0);
  });

  it("a node named like a conditioned gate's extra gate does not clash with it", () => {
    const p = project([
      gate("T", "or", ["T__base", "X1", "C1"], { condition: "C1" }),
      leaf("T__base", "basic", { prob: 0.1 }),
      leaf("X1", "basic", { prob: 0.2 }),
      leaf("C1", "conditional", { prob: 0.5 }),
    ]);
    const run = runHarness(toEngineInput(p));
    expect(run.status, run.stderr + run.stdout).toBe(0);
    // T = (1 − 0.9·0.8)·0.5.
    expect(JSON.parse(run.stdout).quantitative.top_probability).toBeCloseTo(0.14, 12);
  });
});
