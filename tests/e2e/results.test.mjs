// End-to-end: the results in the real window. Each template is computed from the toolbar and read in
// the bottom panel's overview and in the analysis view (cut and path sets, importance, node
// probabilities); a section and the full cut-set table are copied and the clipboard (read through
// X, as another program's paste gets it) is compared with the engine's answer; the settings popover
// switches to Monte Carlo with a typed trial count and the tree is computed again; a dynamic tree is
// solved through its Markov chain and by Monte Carlo; a tree of too many path sets is analysed with
// their count; a published tree with 27,778 minimal cut sets opens its full table. Pictures are kept
// under tests/artifacts/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop, documentOf, ROOT } from "./harness.mjs";

// The exact text of a probability in copied tables: 12 significant digits, shortest form.
const exact = (x) => (x === 0 ? "0" : String(Number(x.toPrecision(12))));
// Natural id order: prefix, then number.
const idOrder = (a, b) => {
  const [, pa, na] = /^(.*?)(\d*)$/.exec(a);
  const [, pb, nb] = /^(.*?)(\d*)$/.exec(b);
  return pa === pb ? Number(na || 0) - Number(nb || 0) : pa < pb ? -1 : 1;
};

// The nodes of an engine input tree: gates as top or intermediate nodes, events as basic nodes.
function nodesOfTree(tree) {
  const gates = tree.gates.map((g) => ({
    id: g.id,
    kind: g.id === tree.top ? "top" : "intermediate",
    label: g.id,
    gate: g.gate.type === "vote" ? { type: "vote", k: g.gate.k } : { type: g.gate.type },
    children: [...g.inputs],
  }));
  gates.sort((a, b) => (a.kind === "top" ? -1 : b.kind === "top" ? 1 : 0));
  const events = tree.events.map((e) => ({ id: e.id, kind: "basic", label: e.id, prob: e.prob }));
  return [...gates, ...events];
}

describe("the results views", { timeout: 600000 }, () => {
  let desktop;
  let s;
  const until = (check, what, ms = 30000) => s.waitFor(check, ms, what);
  const text = (css) => s.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);
  const count = (css) => s.execute("return document.querySelectorAll(arguments[0]).length;", [css]);
  const result = () => s.execute("return window.__tovraTest.activeDoc().analysis.result;");
  const clipboard = () => desktop.clipboardText();
  // Computes the active tree from the toolbar's button and waits for the answer.
  const computeFromToolbar = async () => {
    const before = await s.execute("return window.__tovraTest.activeDoc().analysis.result;");
    assert.equal(before, null, "an edited tree shows no result");
    assert.equal((await s.computeFromToolbar()).computeError, null);
  };
  const toView = async (mode) => {
    await s.click(`[data-viewswitch=${mode}]`);
    await until(() => s.execute("return window.__tovraTest.activeDoc().viewMode === arguments[0];", [mode]), `the ${mode} view`);
  };
  const openFile = (name, contents) => s.openDocumentFile(name, contents);

  before(async () => {
    if (!process.env.TOVRA_XCLIP) throw new Error("the clipboard helper is not built");
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForTestHooks();
  });

  after(async () => {
    await desktop?.stop();
  });

  it("computes every template and reads the overview, sets, importance and node probabilities", async () => {
    const templates = await s.execute("return window.__tovraTest.templateList().map((t) => t.id);");
    assert.ok(templates.length >= 4);
    for (const id of templates) {
      await s.execute("window.__tovraTest.newFromTemplate(arguments[0]);", [id]);
      await until(() => s.execute("return !!document.querySelector('[data-testid=results-panel]');"), "the results panel");
      assert.equal(await text("[data-testid=results-overview]"), "点击『计算』运行分析");
      await s.execute(
        "const t = window.__tovraTest; Object.values(t.activeDoc().project.tree.nodes).filter((n) => n.kind === 'basic').forEach((n, i) => t.setProb(n.id, 0.01 * (i + 1)));",
      );
      await computeFromToolbar();
      const r = await result();
      assert.ok(r.quantitative, `${id}: a quantitative result`);
      await until(() => s.execute("return !!document.querySelector('[data-testid=result-top-prob]');"), "the overview");
      const top = await text("[data-testid=result-top-prob]");
      assert.match(top, /^\d(\.\d+)?×10[⁻⁰¹²³⁴⁵⁶⁷⁸⁹]+$/, `${id}: ${top}`);
      assert.match(await text("[data-testid=result-set-counts]"), new RegExp(`最小割集数\\? ${r.min_cut_sets.length}（.*）　最小径集数 ${r.min_path_sets.length}`));
      if (id === templates[0]) await desktop.screenshot("results-overview");

      await s.click("[data-testid=goto-analysis]");
      await until(() => s.execute("return !!document.querySelector('[data-testid=analysis-panel] [data-section=cutsets]');"), "the analysis view");
      const toc = await s.execute("return [...document.querySelectorAll('[data-testid=toc-link]')].map((l) => l.textContent);");
      assert.deepEqual(toc, ["结论", "定性分析", "重要度", "定量分析", "基本事件清单"], id);
      assert.equal(await text("[data-testid=hero-top-prob]"), top);
      const cutRows = await s.execute("return [...document.querySelectorAll('[data-section=cutsets] table')[0].querySelectorAll('tbody tr')].map((tr) => tr.querySelector('[data-raw]').getAttribute('data-raw'));");
      const byProb = [...r.quantitative.cut_set_probability].sort((a, b) => b - a).slice(0, 12).map(exact);
      assert.deepEqual(cutRows, byProb, `${id}: cut sets by probability`);
      const events = new Set(r.structural_importance.map((x) => x.event));
      assert.equal(await count("[data-section=importance] tbody tr"), events.size);
      const nodes = await s.execute("return window.__tovraTest.activeDoc().project.tree.nodes;");
      const shown = r.node_probabilities.filter((p) => nodes[p.node_id]?.kind !== "conditional");
      assert.equal(await count("[data-testid=nodeprob-row]"), shown.length);
      if (id === templates[0]) await desktop.screenshot("results-analysis");
      await toView("model");
    }
  });

  it("copies the cut-set section as the engine's exact values", async () => {
    await toView("analysis");
    const r = await result();
    await s.click("[data-section=cutsets] [data-testid=section-copy]");
    await until(() => s.execute("return !!document.querySelector('[data-section=cutsets] [data-testid=section-copy] .lucide-check');"), "the copied mark");
    const rows = r.min_cut_sets.map((set, i) => ({ set, p: r.quantitative.cut_set_probability[i] }));
    rows.sort((a, b) => b.p - a.p);
    const paths = [...r.min_path_sets].sort((a, b) => a.length - b.length);
    const cells = (set) => [...set].sort(idOrder).join(" · ");
    const expected = [
      "#\t最小割集\t阶\t发生概率",
      ...rows.slice(0, 12).map((row, i) => `${i + 1}\t${cells(row.set)}\t${row.set.length}\t${exact(row.p)}`),
      "",
      "#\t最小径集\t阶",
      ...paths.slice(0, 12).map((set, i) => `${i + 1}\t${cells(set)}\t${set.length}`),
    ].join("\n");
    assert.equal(await clipboard(), expected);
    await toView("model");
  });

  it("switches to Monte Carlo with a typed trial count and computes again", async () => {
    await s.click('[aria-label="计算设置"]');
    await until(() => s.execute("return !!document.querySelector('[aria-label=计算设置面板]');"), "the settings panel");
    assert.ok((await text("[aria-label=计算设置面板]")).includes("无需计算参数"));
    await s.click("[data-testid=solve-method-monte_carlo]");
    // Monte Carlo samples lifetimes up to the mission time, so the tree needs one now.
    await s.type('[aria-label="任务时间 T"]', "1000");
    await s.type('[aria-label="蒙特卡洛采样次数"]', "5000.9");
    await until(() => s.execute("return window.__tovraTest.activeDoc().project.mcTrials === 5000;"), "the trial count floored");
    assert.equal(await s.execute("return window.__tovraTest.activeDoc().project.solveMethod;"), "monte_carlo");
    assert.equal(await s.execute("return window.__tovraTest.activeDoc().project.taskTime;"), 1000);
    await desktop.screenshot("results-settings");
    await s.click('[aria-label="计算设置面板"] button[aria-label="关闭"]');
    await computeFromToolbar();
    const r = await result();
    assert.equal(typeof r.quantitative.top_probability_std_error, "number");
    await until(() => s.execute("return !!document.querySelector('[data-testid=mc-approx-note]');"), "the Monte Carlo overview");
    assert.match(await text("[data-testid=result-top-prob]"), /^≈ .+ ± .+$/);
    assert.equal(await text("[data-testid=mc-approx-note]"), "蒙特卡洛采样·95% 置信（N=5000）");
    // The run solved no sets: the status bar counts none, the analysis view says so.
    assert.equal(await count("[data-testid=statusbar-set-count]"), 0);
    assert.doesNotMatch(await text("[data-testid=statusbar-result]"), /最小割集/);
    await toView("analysis");
    await until(() => s.execute("return !!document.querySelector('[data-section=cutseq] [data-testid=set-table-note]');"), "the set notes");
    const notes = await s.execute("return [...document.querySelectorAll('[data-section=cutseq] [data-testid=set-table-note]')].map((n) => n.textContent);");
    assert.deepEqual(notes, ["本次以蒙特卡洛采样估计顶事件概率，未求解最小割集", "本次以蒙特卡洛采样估计顶事件概率，未求解最小径集"]);
    await desktop.screenshot("results-monte-carlo-sets");
    await toView("model");
  });

  it("solves a dynamic tree through its Markov chain and by Monte Carlo", async () => {
    await openFile(
      "dynamic.tov",
      documentOf(
        "动态",
        [
          { id: "T", kind: "top", label: "顺序失效", gate: { type: "pand" }, children: ["X1", "X2"] },
          { id: "X1", kind: "basic", label: "主泵", probMode: "rate", rate: 0.001 },
          { id: "X2", kind: "basic", label: "备泵", probMode: "rate", rate: 0.002 },
        ],
        { taskTime: 1000 },
      ),
    );
    await until(() => s.execute("return !!document.querySelector('[data-testid=method-badge]');"), "the method badge");
    assert.equal(await text("[data-testid=method-badge]"), "◆ 动态 · CTMC?");
    await computeFromToolbar();
    await until(() => s.execute("return !!document.querySelector('[data-testid=dynamic-hint]');"), "the Markov overview");
    const markov = await result();
    assert.equal(markov.quantitative.top_probability_std_error, null);
    assert.ok(markov.min_cut_sequences.length > 0);
    assert.equal(await text("[data-testid=statusbar-set-count]"), `最小割序 ${markov.min_cut_sequences.length}`);
    const mttf = markov.quantitative.mttf;
    const mttfShown = { finite: () => `≈ ${Number(mttf.value.toPrecision(4))}`, infinite: () => "∞ · 系统不保证失效", not_applicable: () => "—" }[mttf.kind]();
    assert.equal(await text("[data-testid=results-overview] [data-testid=result-mttf]"), `MTTF（平均失效前时间）?${mttfShown}`);
    await toView("analysis");
    await until(() => s.execute("return window.__tovraTest.activeDoc().analysis.processKey !== null;"), "the process view");
    assert.equal(await text("[data-testid=method-tag]"), "动态树 · CTMC 精确");
    const toc = await s.execute("return [...document.querySelectorAll('[data-testid=toc-link]')].map((l) => l.textContent);");
    assert.ok(toc.includes("定性分析") && toc.includes("定量分析") && !toc.includes("重要度"), toc.join());
    await desktop.screenshot("results-dynamic");
    await toView("model");

    await s.click('[aria-label="计算设置"]');
    await s.click("[data-testid=solve-method-monte_carlo]");
    await s.click('[aria-label="计算设置面板"] button[aria-label="关闭"]');
    await until(async () => (await text("[data-testid=method-badge]")) === "◆ 动态 · 蒙特卡洛?", "the Monte Carlo badge");
    await computeFromToolbar();
    const mc = await result();
    assert.equal(typeof mc.quantitative.top_probability_std_error, "number");
    assert.ok(Math.abs(mc.quantitative.top_probability - markov.quantitative.top_probability) <= 4 * mc.quantitative.top_probability_std_error + 1e-12);
    await until(() => s.execute("return !!document.querySelector('[data-testid=mc-approx-note]');"), "the Monte Carlo overview");
    assert.equal(await text("[data-testid=mc-approx-note]"), "蒙特卡洛采样·95% 置信（N=200000）");
  });

  it("analyses a tree of few cut sets and too many path sets in full, counting the path sets", async () => {
    // An OR of 10 four-event ANDs and 15 four-event ORs: 70 cut sets, 4^10 path sets.
    const gates = [];
    const events = [];
    for (const [prefix, type, n] of [["A", "and", 10], ["O", "or", 15]]) {
      for (let g = 0; g < n; g++) {
        const inputs = [0, 1, 2, 3].map((i) => `${prefix}${g}_${i}`);
        gates.push({ id: `${prefix}${g}`, gate: { type }, inputs });
        events.push(...inputs.map((id) => ({ id, prob: 0.001 })));
      }
    }
    const tree = { top: "T", gates: [{ id: "T", gate: { type: "or" }, inputs: gates.map((g) => g.id) }, ...gates], events };
    await openFile("wide.tov", documentOf("冗余系列", nodesOfTree(tree)));
    await computeFromToolbar();
    const r = await result();
    assert.deepEqual([r.min_cut_sets.length, r.min_path_sets.length, r.min_path_sets_counted], [70, 0, 1048576]);
    await until(() => s.execute("return !!document.querySelector('[data-testid=path-sets-unlisted]');"), "the overview's path-set count");
    assert.match(await text("[data-testid=result-set-counts]"), /最小割集数\? 70（1 阶 ×60，4 阶 ×10）　最小径集数 1048576（过多，未列出）$/);
    assert.equal(await text("[data-testid=statusbar-set-count]"), "最小割集 70");
    await toView("analysis");
    await until(() => s.execute("return !!document.querySelector('[data-section=cutsets] [data-testid=set-table-note]');"), "the path-set note");
    assert.equal(await text("[data-section=cutsets] [data-testid=set-table-note]"), "最小径集过多（1048576 个），未列出");
    await desktop.screenshot("results-path-sets-unlisted");
    await toView("model");
  });

  it("opens, searches and copies the full table of a tree with 27,778 cut sets", async () => {
    const tree = JSON.parse(readFileSync(join(ROOT, "tests/reference/static/aralia_das9202.json"), "utf8"));
    await openFile("das9202.tov", documentOf("das9202", nodesOfTree(tree)));
    await computeFromToolbar();
    const r = await result();
    assert.equal(r.min_cut_sets.length, 27778);
    await toView("analysis");
    await until(() => s.execute("return !!document.querySelector('[data-section=cutsets] [data-testid=set-table-all]');"), "the cut-set table");
    assert.equal(await text("[data-section=cutsets] [data-testid=set-table-all]"), "查看全部 27,778 个 →");
    await s.click("[data-section=cutsets] [data-testid=set-table-all]");
    await until(() => s.execute("return !!document.querySelector('[data-testid=fullset-dialog]');"), "the full table");
    assert.equal(await text("[data-testid=fullset-footer]"), "共 27,778 个");
    assert.ok((await count("[data-testid=setrow]")) <= 30, "only the rows in view exist");
    await desktop.screenshot("results-fullset");

    const needle = r.min_cut_sets[0][0];
    const hits = r.min_cut_sets.filter((set) => set.some((id) => id.toLowerCase().includes(needle.toLowerCase())));
    await s.type('[aria-label="搜索"]', needle.toUpperCase());
    await until(async () => (await text("[data-testid=fullset-footer]")).includes("命中"), "the search");
    assert.equal(await text("[data-testid=fullset-footer]"), `共 27,778 个　搜索「${needle.toUpperCase()}」→ 命中 ${hits.length.toLocaleString("en-US")}`);
    await s.click('[aria-label="复制全表"]');
    // The web view may answer a script with an error while it hands the text to the clipboard.
    await until(() => s.execute("return !!document.querySelector('[aria-label=复制全表] .lucide-check');").catch(() => false), "the copied mark");
    const lines = (await clipboard()).split("\n");
    assert.equal(lines[0], "#\t割集\t阶\t概率");
    assert.equal(lines.length, hits.length + 1);
    const probs = new Map(r.min_cut_sets.map((set, i) => [[...set].sort(idOrder).join(","), r.quantitative.cut_set_probability[i]]));
    const first = lines[1].split("\t");
    assert.equal(first[0], "1");
    assert.equal(first[3], exact(probs.get(first[1])));
    assert.equal(first[3], exact(Math.max(...hits.map((set) => probs.get([...set].sort(idOrder).join(","))))));
    await s.xkey("Escape").catch(() => s.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));"));
    await until(() => s.execute("return !document.querySelector('[data-testid=fullset-dialog]');"), "the dialog closed");
  });

  it("keeps running once the bridge's script context has gone idle after a large answer", async () => {
    // WebKit lets the script context of the bridge's messages go after some ten idle seconds;
    // the answer of 27,778 cut sets above went back through the bridge.
    await new Promise((resolve) => setTimeout(resolve, 15000));
    await s.execute(
      "const t = window.__tovraTest; t.setProb(Object.values(t.activeDoc().project.tree.nodes).find((n) => n.kind === 'basic').id, 0.5);",
    );
    assert.equal((await s.computeFromToolbar()).computeError, null);
    assert.equal((await result()).min_cut_sets.length, 27778);
  });
});
