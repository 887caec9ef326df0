// Feeds the engine input of every template to the engine's command-line harness, when it has been
// built, to prove that the engine reads exactly what the front-end sends.
import { describe, expect, it } from "vitest";
import { projectFromTemplate, templateList } from "../document";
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

describe.skipIf(!available)("the engine harness reads the templates' input", () => {
  it.for(templateList().map((t) => t.id))("%s", (id, ctx) => {
    const input = JSON.stringify(toEngineInput(projectFromTemplate(id)));
    const run = (node as NodeModules).spawnSync(harness, [], { input, encoding: "utf8", timeout: 60000 });
    expect(run.error).toBeUndefined();
    // The placeholder harness of a build without the engine's reader reads nothing.
    if (run.status === 2 && /not built yet/.test(run.stderr)) ctx.skip();
    // 2 would mean the harness could not read the input as a Tree.
    expect(run.status, run.stderr).not.toBe(2);
    if (run.status === 0) {
      const result = JSON.parse(run.stdout);
      // The templates carry no probabilities: structure only, every event listed as missing.
      expect(result.quantitative).toBeNull();
      expect([...result.missing_prob_events].sort()).toEqual(["X1", "X2", "X3", "X4"]);
      expect(result.min_cut_sets.length).toBeGreaterThan(0);
    } else if (run.status === 1) {
      // Validation errors are not expected of a template; only an engine without its facade answers so.
      const errors = JSON.parse(run.stdout);
      expect(Array.isArray(errors)).toBe(true);
    } else {
      // 3: the analysis facade is not built yet.
      expect(run.status, run.stderr).toBe(3);
    }
  });
});
