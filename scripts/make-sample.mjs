// Makes the sample document packaging/samples/pump-station.tov with the program itself: the real
// window under Xvfb (through WebKitWebDriver, as the end-to-end tests drive it) opens the tree, two
// of its gates are turned into dynamic ones in the properties panel's gate picker, the tree is
// computed, and the program saves it, with its own layout and thumbnail pictures.
//   TOVRA_BIN=build/bin/tovra scripts/with-node node scripts/make-sample.mjs
// Screenshots of each step go to tests/artifacts/sample-*.png (with TOVRA_XSHOT set).
import { copyFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop, ROOT, documentOf } from "../tests/e2e/harness.mjs";

const OUT = join(ROOT, "packaging/samples/pump-station.tov");

// A pumping station that stops supplying water: the static OR and AND gates hold two dynamic
// ones, a spare pump (SPARE) and a power supply that fails only in a given order (PAND).
const NODES = [
  { id: "T", kind: "top", label: "泵站供水中断", gate: { type: "or" }, children: ["M1", "M2", "M3"] },
  { id: "M1", kind: "intermediate", label: "主泵与备用泵均失效", gate: { type: "and" }, children: ["X1", "X2"] },
  { id: "M2", kind: "intermediate", label: "备用电源先失效，市电随后中断", gate: { type: "and" }, children: ["X3", "X4"] },
  { id: "M3", kind: "intermediate", label: "进水管路堵塞", gate: { type: "and" }, children: ["X5", "X6"] },
  { id: "X1", kind: "basic", label: "主泵故障", probMode: "rate", rate: 2e-4 },
  { id: "X2", kind: "basic", label: "备用泵故障", probMode: "rate", rate: 2e-4, dormancy: 0.1 },
  { id: "X3", kind: "basic", label: "柴油发电机故障", probMode: "rate", rate: 5e-4 },
  { id: "X4", kind: "basic", label: "市电中断", probMode: "rate", rate: 1e-4 },
  { id: "X5", kind: "basic", label: "进水滤网堵塞", probMode: "rate", rate: 3e-5 },
  { id: "X6", kind: "basic", label: "旁通阀卡死", probMode: "rate", rate: 5e-5 },
];

const desktop = await new Desktop().start();
try {
  const s = await desktop.session();
  await s.waitForTestHooks();
  await s.openDocumentFile("pump-station.tov", documentOf("pump-station", NODES, { taskTime: 1000 }));
  const node = (id) => s.execute("return window.__tovraTest.activeDoc().project.tree.nodes[arguments[0]];", [id]);

  // A click of the mouse at the middle of the element, as a user's.
  const press = async (css) => {
    const c = await s.execute(
      "const el = document.querySelector(arguments[0]); el.scrollIntoView({ block: 'nearest' }); const r = el.getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };",
      [css],
    );
    const pointer = [{ type: "pointerMove", x: c.x, y: c.y, duration: 0, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
    await s.request("POST", `${s.path}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: pointer }] });
    await s.request("DELETE", `${s.path}/actions`);
  };

  // The dynamic gates, chosen as a user does: select the gate on the canvas, pick its type.
  for (const [id, type] of [["M1", "spare"], ["M2", "pand"]]) {
    await press(`[data-testid="node-T/${id}"]`);
    await s.waitFor(async () => (await s.execute("return window.__tovraTest.activeDoc().selectedPath?.join('/');")) === `T/${id}`, 10000, `the selection of ${id}`);
    await press('[data-testid="gate-picker"]');
    await s.waitFor(() => s.execute("return !!document.querySelector(arguments[0]);", [`[data-testid="gate-opt-${type}"]`]), 10000, "the gate list");
    await press(`[data-testid="gate-opt-${type}"]`);
    await s.waitFor(async () => (await node(id)).gate.type === type, 10000, `the ${type} gate`);
  }
  await desktop.screenshot("sample-edited");

  const analysis = await s.computeFromToolbar();
  if (analysis.computeError) throw new Error(`the analysis failed: ${JSON.stringify(analysis.computeError)}`);
  console.log(`top-event probability at T=1000: ${analysis.result.quantitative.top_probability}`);
  await desktop.screenshot("sample-computed");

  const saved = join(desktop.home, "pump-station.tov");
  if (!(await s.call("return window.__tovraTest.saveActiveAs(args[0]);", [saved]))) throw new Error("the save failed");
  const file = JSON.parse(readFileSync(saved, "utf8"));
  if (!file.thumbnail || !file.thumbnailSvg) throw new Error("the saved document has no thumbnails");
  copyFileSync(saved, OUT);
  console.log(`wrote ${OUT}`);
} finally {
  await desktop.stop();
}
