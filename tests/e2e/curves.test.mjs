// End-to-end: the time and dynamic views of the analysis view in the real window. A rate tree draws
// its unreliability curve from 61 points and its density with the peak; a small dynamic tree shows
// the state diagram, its tables and the Markov derivation; a chain of more than 500 states shows the
// level overview and a table of the 500 listed states; the cut-set derivation is copied as LaTeX and
// its result formula as MathML, and the clipboard (read through X, as another program's paste gets
// it) is compared with the text expected. Pictures are kept under tests/artifacts/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { Desktop, documentOf } from "./harness.mjs";

const gate = (id, type, children, extra = {}) => ({ id, kind: id === "T" ? "top" : "intermediate", label: id, gate: { type, ...extra }, children });
const rate = (id, r) => ({ id, kind: "basic", label: id, probMode: "rate", rate: r });

const RATE_TREE = documentOf("速率树", [gate("T", "or", ["X1", "G1"]), gate("G1", "and", ["X2", "X3"]), rate("X1", 0.0005), rate("X2", 0.002), rate("X3", 0.003)], { taskTime: 1000 });
const PAND_TREE = documentOf("顺序树", [gate("T", "pand", ["X1", "X2"]), rate("X1", 0.001), rate("X2", 0.002)], { taskTime: 1000 });
const ten = Array.from({ length: 10 }, (_, i) => `X${i + 1}`);
const CHAIN = documentOf("大链", [gate("T", "and", ["G1", ...ten.slice(2)]), gate("G1", "pand", ["X1", "X2"]), ...ten.map((id, i) => rate(id, 0.001 * (i + 1)))], { taskTime: 1000 });

const CUT_SET_LATEX = [
  "% 最小割集 · 演算过程",
  "% 1. 顶事件布尔函数（逐层代入逻辑门）",
  "\\[ T = \\mathrm{X}_{1} + (\\mathrm{X}_{2}\\mathrm{X}_{3}) \\]",
  "%    布尔代数法：或门记作加 +、与门记作乘（并置）。下面对该式做分配律展开、再吸收化简即得最小割集。",
  "% 2. 分配律展开为积之和（SOP）：与门相乘、或门相加，得 2 个乘积项",
  "\\[ T = \\mathrm{X}_{1} + \\mathrm{X}_{2}\\mathrm{X}_{3} \\]",
  "%    各括号相乘（分配律）逐项配对；同一项内重复事件按幂等律 XX=X 合并。每个乘积项 = 一个候选割集（该组事件同时发生即致顶）。",
  "% 3. 吸收化简：应用吸收律 $A+AB=A$ 删去非最小项",
  "\\[ \\begin{aligned} T &= \\mathrm{X}_{1} + \\mathrm{X}_{2}\\mathrm{X}_{3} \\\\ &= \\mathrm{X}_{1} + \\mathrm{X}_{2}\\mathrm{X}_{3} \\end{aligned} \\]",
  "%    各乘积项互不为超集，无可吸收，2 个即最小割集。",
  "% 4. 最小割集（共 2 组，示前 2）",
  "%    {X₁}，{X₂, X₃}",
  "% 结论：共 2 个最小割集",
].join("\n");

describe("the curve, process and derivation views", { timeout: 600000 }, () => {
  let desktop;
  let s;
  const until = (check, what, ms = 30000) => s.waitFor(check, ms, what);
  const text = (css) => s.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);
  const count = (css) => s.execute("return document.querySelectorAll(arguments[0]).length;", [css]);
  const analysis = () => s.execute("return window.__tovraTest.activeDoc().analysis;");
  const clipboard = () => desktop.clipboardText();
  // Opens the document from a file, computes it from the toolbar and shows the analysis view.
  const openAndCompute = async (name, contents) => {
    await s.openDocumentFile(name, contents);
    assert.equal((await s.computeFromToolbar()).computeError, null);
    await s.click("[data-viewswitch=analysis]");
    await until(() => s.execute("return !!document.querySelector('[data-testid=analysis-panel] [data-section=overview]');"), "the analysis view");
  };

  before(async () => {
    if (!process.env.TOVRA_XCLIP) throw new Error("the clipboard helper is not built");
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForTestHooks();
  });

  after(async () => {
    await desktop?.stop();
  });

  it("draws the unreliability curve of a rate tree from 61 points, and its density", async () => {
    await openAndCompute("rate.tov", RATE_TREE);
    await until(() => s.execute("return !!document.querySelector('[data-section=curve] [data-testid=ft-curve] .recharts-line-curve');"), "the drawn curve");
    const { curve, result } = await analysis();
    assert.equal(curve.length, 61);
    assert.equal(curve[60].t, 1000);
    assert.equal(await s.execute("return document.querySelector('[data-section=curve] [data-testid=ft-curve]').dataset.points;"), "61");
    // The line runs through every point: the monotone path has one segment per interval.
    const segments = await s.execute("return (document.querySelector('[data-section=curve] .recharts-line-curve').getAttribute('d').match(/[LC]/g) ?? []).length;");
    assert.equal(segments, 60);
    assert.ok(Math.abs(curve[60].unreliability - result.quantitative.top_probability) < 1e-9, "the curve ends at the top probability");
    const endpoint = await text("[data-testid=ft-curve-endpoint]");
    assert.match(endpoint, /^F\(T=1000\) ≈ \d\.\d+×10⁻¹$/);
    assert.match(await text("[data-section=curve]"), /顶事件不可靠度 F\(t\) · 精确（BDD）/);
    assert.match(await text("[data-testid=density-peak]"), /^峰值 f\([\d.]+\) ≈ \d\.\d\de-\d+／单位时间$/);
    await until(() => s.execute("return !!document.querySelector('[data-section=density] .recharts-line-curve');"), "the density curve");
    await s.execute("document.querySelector('[data-section=curve]').scrollIntoView();");
    await desktop.screenshot("curves-rate-tree");
  });

  it("copies the cut-set derivation as LaTeX and the top probability as MathML", async () => {
    await s.click('[data-section=cutsets] button[aria-label="定性分析演算过程"]');
    await until(() => s.execute("return !!document.querySelector('[data-testid=deriv-modal]');"), "the derivation");
    await desktop.screenshot("curves-derivation");
    await s.click('[data-testid=deriv-modal] button[title="复制整段推导为 LaTeX（含各步公式）"]');
    await until(() => s.execute("return document.querySelector('[data-testid=deriv-modal] button[data-copied]') !== null;"), "the copied mark");
    assert.equal(await clipboard(), CUT_SET_LATEX);
    await s.click('[data-testid=deriv-modal] button[aria-label="关闭"]');
    await until(async () => (await count("[data-testid=deriv-modal]")) === 0, "the dialog closed");

    await s.click('button[aria-label="顶概率演算过程"]');
    await until(() => s.execute("return !!document.querySelector('[data-testid=deriv-modal]');"), "the top derivation");
    assert.match(await text("[data-testid=deriv-modal]"), /顶事件概率：各割集之并（容斥原理逐阶展开）/);
    await s.click('[data-testid=deriv-modal] button[title="复制结论公式为 Word 公式（MathML）"]');
    await until(() => s.execute("return document.querySelector('[data-testid=deriv-modal] button[data-copied]') !== null;"), "the copied mark");
    const mathml = await clipboard();
    assert.match(mathml, /^<math xmlns="http:\/\/www\.w3\.org\/1998\/Math\/MathML"[\s\S]*<\/math>$/);
    assert.match(mathml, /<mi>F<\/mi>/);
    await s.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");
    await until(async () => (await count("[data-testid=deriv-modal]")) === 0, "the dialog closed by Escape");
  });

  it("shows the process view and the Markov derivation of a small dynamic tree", async () => {
    await openAndCompute("pand.tov", PAND_TREE);
    await until(() => s.execute("return !!document.querySelector('[data-section=ctmc] [data-testid=process-diagram]');"), "the state diagram");
    assert.equal(await count("[data-section=ctmc] [data-testid=process-state-row]"), 5);
    assert.equal(await count("[data-section=ctmc] [data-testid=process-trans-row]"), 4);
    assert.equal(await count("[data-testid=edge-line]"), 4);
    assert.deepEqual(await s.execute("return [...document.querySelectorAll('[data-testid=edge-label]')].map((l) => l.textContent).sort();"), ["X₁·0.001", "X₁·0.001", "X₂·0.002", "X₂·0.002"]);
    assert.match(await text("[data-section=cutseq]"), /最小割序\?1#失效顺序阶发生概率1X1→X22/);
    assert.match(await text("[data-section=curve]"), /精确（Markov）/);
    await s.execute("document.querySelector('[data-section=ctmc]').scrollIntoView();");
    await desktop.screenshot("curves-process");

    await s.click('button[aria-label="顶概率演算过程"]');
    await until(() => s.execute("return !!document.querySelector('[data-testid=deriv-modal]');"), "the Markov derivation");
    const modal = await text("[data-testid=deriv-modal]");
    assert.match(modal, /顶事件概率（马尔可夫）/);
    assert.match(modal, /生成矩阵 Q（元素=状态间转移速率，对角=负的总出率）/);
    assert.equal(await count("[data-testid=deriv-modal] .katex-display .mtable .col-align-c"), 5, "a 5 × 5 matrix");
    await desktop.screenshot("curves-markov");
    await s.click('[data-testid=deriv-modal] button[aria-label="关闭"]');
  });

  it("shows the level overview of a chain of more than 500 states", async () => {
    await openAndCompute("chain.tov", CHAIN);
    await until(() => s.execute("return !!document.querySelector('[data-section=ctmc] [data-testid=process-overview]');"), "the level overview", 60000);
    const { process } = await analysis();
    assert.ok(process.total_states > 500, `${process.total_states} states`);
    assert.equal(process.states.length, 500);
    assert.equal(
      await text("[data-testid=diagram-notice]"),
      `状态数 ${process.total_states} 超图示上限 64，逐态图会密到读不出，改用下方分层概览（表格仅收录前 500 个状态）。`,
    );
    assert.equal(await count("[data-testid=process-diagram]"), 0);
    assert.equal(await count("[data-testid=overview-level]"), process.levels.length);
    assert.equal(await count("[data-testid=process-state-row]"), 10);
    await s.click("[data-testid=expand-states]");
    await until(async () => (await count("[data-testid=process-state-row]")) === 500, "the 500 listed states");
    assert.equal(await text("[data-testid=expand-states]"), "收起");
    await s.execute("document.querySelector('[data-testid=process-overview]').scrollIntoView();");
    await desktop.screenshot("curves-levels");
  });
});
