// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { analysisKey } from "../analysis";
import { useDocumentStore } from "./documentStore";
import * as store from "./documentStore";
import { bed, result, active, project, openWith, smallTree, useStoreTestBed } from "./storeTestBed";

useStoreTestBed();

describe("analysis runs", () => {
  it("stores a result and pulses; a text rejection shows the fixed line with the native text", async () => {
    const tab = openWith(smallTree());
    const run = store.compute();
    expect(active().analysis.computing).toBe(true);
    expect(bed.pending[0]).toMatchObject({ cmd: "analyze_tree" });
    bed.pending[0].resolve(result(0.25));
    await run;
    expect(active().analysis).toMatchObject({ computing: false, result: result(0.25), computeError: null });
    expect(bed.pulses).toBe(1);

    const again = store.compute(tab);
    bed.pending[1].reject("invalid args `tree` for command `analyze_tree`: missing field `top`");
    await again;
    expect(active().analysis).toMatchObject({
      result: null,
      computing: false,
      computeError: ["计算失败（需在桌面端运行）", "invalid args `tree` for command `analyze_tree`: missing field `top`"],
    });
  });

  it("engine errors become their texts", async () => {
    openWith(smallTree());
    const run = store.compute();
    bed.pending[0].reject([{ kind: "empty_gate", id: "M1" }]);
    await run;
    expect(active().analysis.computeError).toEqual(["门 M1 无输入"]);
  });

  it("an answer for a tree edited meanwhile is dropped", async () => {
    openWith(smallTree());
    const run = store.compute();
    store.setProb("X1", 0.3);
    bed.pending[0].resolve(result(0.9));
    await run;
    expect(active().analysis).toMatchObject({ result: null, computing: false });
    expect(bed.pulses).toBe(0);
  });

  it("an answer is kept when only labels changed meanwhile (same engine input)", async () => {
    openWith(smallTree());
    const run = store.compute();
    store.rename("X1", "泵");
    bed.pending[0].resolve(result(0.4));
    await run;
    expect(active().analysis.result).toEqual(result(0.4));
  });

  it("the answer of an older run is dropped; the later run decides", async () => {
    openWith(smallTree());
    const first = store.compute();
    const second = store.compute();
    bed.pending[1].resolve(result(0.2));
    await second;
    bed.pending[0].resolve(result(0.1));
    await first;
    expect(active().analysis.result).toEqual(result(0.2));
  });

  it("an answer for a closed tab is dropped", async () => {
    const tab = openWith(smallTree());
    const run = store.compute();
    store.closeTab(tab);
    bed.pending[0].resolve(result(0.1));
    await run;
    expect(useDocumentStore.getState().docs).toEqual({});
  });

  it("a curve answer that arrives after an edit is dropped; a second request for the same key does nothing", async () => {
    const tab = openWith(smallTree());
    const key = analysisKey(project());
    const first = store.computeCurve(tab, key);
    const second = store.computeCurve(undefined, key);
    expect(bed.pending).toHaveLength(1);
    expect(bed.pending[0]).toMatchObject({ cmd: "analyze_curve", args: { numPoints: 60 } });
    store.setTaskTime(100);
    bed.pending[0].resolve([{ t: 0, unreliability: 0, density: 0 }]);
    await Promise.all([first, second]);
    expect(active().analysis).toMatchObject({ curve: null, curveKey: null });
    // The request left the in-flight set: the same key may be asked again.
    void store.computeCurve(tab, key);
    expect(bed.pending).toHaveLength(2);
  });

  it("a curve and a process failure store their fixed texts under the key", async () => {
    const tab = openWith(smallTree());
    const key = analysisKey(project());
    const curve = store.computeCurve(tab, key);
    bed.pending[0].reject("boom");
    await curve;
    expect(active().analysis).toMatchObject({ curve: null, curveKey: key, curveError: ["曲线计算失败"] });
    const proc = store.computeProcess(tab, key);
    bed.pending[1].reject([{ kind: "top_not_gate" }]);
    await proc;
    expect(active().analysis).toMatchObject({ process: null, processKey: key, processError: ["计算过程失败"] });
  });

  it("computeProcess stores its answer and does nothing when the key is already there", async () => {
    const tab = openWith(smallTree());
    const key = analysisKey(project());
    const run = store.computeProcess(tab, key);
    const trace = { kind: "not_available" as const, reason: "有基本事件未设概率，无法求解" };
    bed.pending[0].resolve(trace);
    await run;
    expect(active().analysis).toMatchObject({ process: trace, processKey: key, processError: null });
    await store.computeProcess(tab, key);
    expect(bed.pending).toHaveLength(1);
  });
});
