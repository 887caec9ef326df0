import { afterEach, describe, expect, it } from "vitest";
import { setNativeBridge, type NativeBridge } from "../native";
import { analyzeCurve, analyzeProcess, analyzeTree } from "./commands";
import type { EngineTree } from "./engineTypes";

const tree: EngineTree = {
  top: "T",
  gates: [{ id: "T", gate: { type: "or" }, inputs: ["X1"] }],
  events: [{ id: "X1", prob: 0.1, dormancy: null }],
  houses: [],
  task_time: null,
  mc_trials: null,
  solve_method: null,
};

function bridge(answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown>, calls: unknown[]): NativeBridge {
  return {
    invoke: <T>(cmd: string, args: Record<string, unknown> = {}) => {
      calls.push([cmd, args]);
      return answer(cmd, args) as Promise<T>;
    },
    listen: async () => () => {},
    channel: (onmessage) => ({ onmessage }),
  };
}

afterEach(() => setNativeBridge(null));

describe("analysis command wrappers", () => {
  it("send the commands with their argument objects", async () => {
    const calls: unknown[] = [];
    setNativeBridge(bridge(async (cmd) => ({ cmd }), calls));
    expect(await analyzeTree(tree)).toEqual({ cmd: "analyze_tree" });
    await analyzeCurve(tree);
    await analyzeCurve(tree, 10);
    await analyzeProcess(tree);
    expect(calls).toEqual([
      ["analyze_tree", { tree }],
      ["analyze_curve", { tree, numPoints: 60 }],
      ["analyze_curve", { tree, numPoints: 10 }],
      ["analyze_process", { tree }],
    ]);
  });

  it("reject with the command's error value unchanged", async () => {
    const errors = [{ kind: "top_not_gate" }];
    setNativeBridge(bridge(() => Promise.reject(errors), []));
    await expect(analyzeTree(tree)).rejects.toBe(errors);
    setNativeBridge(bridge(() => Promise.reject("analyze_curve: bad numPoints"), []));
    await expect(analyzeCurve(tree)).rejects.toBe("analyze_curve: bad numPoints");
  });
});
