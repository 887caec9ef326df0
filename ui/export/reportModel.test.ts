// The report model: row texts and order, sentences, exact versus estimated wording, calculation
// blocks and the literature list.
import { describe, expect, it } from "vitest";
import { buildReportModel, chineseNumeral } from "./reportModel";
import type { AnalyzeResult, ProcessTrace, Quantitative } from "../analysis";
import { analyzeResult, quantitativeResult } from "../analysis/testResults";
import { gate, leaf, projectOf } from "../picture/testFixtures";

const result = analyzeResult;
const quant = (extra: Partial<Quantitative> = {}): Quantitative => quantitativeResult({ top_probability: 0.01, ...extra });

const staticProject = projectOf([gate("T", "or", ["X1", "X2", "X3"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2", "basic", { prob: 0.2 }), leaf("X3", "basic", { prob: 0.3 })]);
const model = (r: AnalyzeResult, view: ProcessTrace | null = null, project = staticProject) => buildReportModel(project, r, {}, {}, view);

describe("chineseNumeral", () => {
  it.each([
    [0, "零"],
    [3, "三"],
    [10, "十"],
    [11, "十一"],
    [20, "二十"],
    [35, "三十五"],
    [99, "九十九"],
    [100, "100"],
    [-1, "-1"],
    [1.5, "1.5"],
  ])("%s → %s", (n, text) => expect(chineseNumeral(n)).toBe(text));
});

describe("cut and path sets", () => {
  it("say when there are none", () => {
    const m = model(result());
    expect([m.cutSetSentence, m.cutSets, m.cutSetsTotal, m.pathSetSentence]).toEqual(["本事故树未求得最小割集。", [], 0, "本事故树未求得最小径集。"]);
  });

  it("count the orders", () => {
    const m = model(result({ min_cut_sets: [["X1"], ["X2"], ["X1", "X2", "X3"]] }));
    expect(m.cutSetSentence).toMatch(/^共求得最小割集 3 组，其中一阶 2 组、三阶 1 组。.*代表顶事件发生的 3 条独立途径；/);
  });

  it("keep the 20 most probable and the total", () => {
    const sets = Array.from({ length: 25 }, (_, i) => [`X${i + 1}`]);
    const probs = sets.map((_, i) => (i + 1) / 100);
    const m = model(result({ min_cut_sets: sets, quantitative: quant({ cut_set_probability: probs }) }));
    expect(m.cutSetsTotal).toBe(25);
    expect(m.cutSets).toHaveLength(20);
    expect(m.cutSets[0]).toEqual({ index: 1, eventsText: "X25", order: 1, probText: "2.50000×10⁻¹" });
    expect(m.cutSets[19].eventsText).toBe("X6");
    expect(m.cutContrib[0].contribText).toBe(((25 / 325) * 100).toFixed(1) + "%");
  });

  it("order equal sets by their joined ids as collated text", () => {
    const sets = [["X10", "X2"], ["X2", "X1"], ["X1", "X10"]];
    const m = model(result({ min_cut_sets: sets, quantitative: quant({ cut_set_probability: [0.1, 0.1, 0.1] }) }));
    expect(m.cutSets.map((r) => r.eventsText)).toEqual(["X1、X10", "X1、X2", "X2、X10"]);
    const paths = model(result({ min_path_sets: [["X2"], ["X1", "X3"], ["X1"]] })).pathSets;
    expect(paths.map((r) => r.eventsText)).toEqual(["X1", "X2", "X1、X3"]);
  });
});

describe("exact and estimated results", () => {
  it("a qualitative result has no probability sentences and ranks by structure", () => {
    const m = model(
      result({
        min_cut_sets: [["X1"], ["X2", "X3"]],
        structural_importance: [
          { event: "X2", value: 0.25 },
          { event: "X1", value: 0.75 },
        ],
        missing_prob_events: ["X3", "X10", "X2"],
      }),
    );
    expect([m.topProbabilitySentence, m.importanceSentence, m.mcConfidenceSentence, m.cutContrib]).toEqual([null, null, null, []]);
    expect(m.qualitativeOnlyStatement).toMatch(/：X2、X3、X10。$/);
    expect(m.importance[0]).toEqual({ event: "X2", structuralText: "0.250", birnbaumText: "—", fussellVeselyText: "—", rawText: "—", rrwText: "—" });
    expect(m.conclusion[0]).toMatch(/^结构薄弱环节：本事故树存在一阶最小割集 1 组（X1）/);
    expect(m.conclusion[1]).toMatch(/^优先管控对象：按结构重要度排序，X1、X2 对顶事件/);
    expect(m.conclusion[2]).toMatch(/^降概率方向：建议补充/);
    expect(m.references).toHaveLength(5);
  });

  it("an exact result claims exactness", () => {
    const q = quant({ top_probability: 0.000345, fussell_vesely: [{ event: "X1", value: 0.2 }, { event: "X3", value: 0.9 }, { event: "X2", value: 0.2 }, { event: "X4", value: 0.1 }] });
    const m = model(result({ quantitative: q }));
    expect(m.topProbabilitySentence).toBe("经精确概率计算，本事故树顶事件的发生概率为 3.45000×10⁻⁴。该值为精确解，而非近似估计。");
    expect(m.overviewParagraphs[2]).toMatch(/精确解而非近似估计。$/);
    expect(m.importanceSentence).toMatch(/依次为 X3、X1、X2，/);
    expect(m.mcConfidenceSentence).toBeNull();
    expect(m.references.map((r) => r.slice(0, 4))).toEqual(["[1] ", "[2] ", "[3] ", "[4] ", "[5] ", "[6] ", "[7] ", "[8] "]);
  });

  it.each([
    [0, 0, "[0, 0]"],
    [0.999999, 0.001, "[9.98039×10⁻¹, 1]"],
  ])("a Monte Carlo estimate %s ± %s gets the estimate wording and the interval %s", (p, s, interval) => {
    const m = model(result({ quantitative: quant({ top_probability: p, top_probability_std_error: s }) }));
    expect(m.topProbabilitySentence).toMatch(/蒙特卡洛模拟估计/);
    expect(m.topProbabilitySentence).not.toMatch(/为精确解，/);
    expect(m.overviewParagraphs.join("")).not.toMatch(/精确解而非近似估计/);
    expect(m.mcConfidenceSentence).toContain("采样 200000 次");
    expect(m.mcConfidenceSentence).toContain(`95% 置信区间为 ${interval}。`);
    expect(m.references.some((r) => r.includes("GILLESPIE"))).toBe(true);
  });
});

describe("sets that were not listed", () => {
  // Three single-event cut sets, two events given by rates: the shape of a plant's redundant-free
  // trip chain, where a report that claims "no single-event cut set" is plainly wrong.
  const rated = projectOf(
    [gate("T", "or", ["X1", "X2", "X3"]), leaf("X1", "basic", { probMode: "rate", rate: 2e-4 }), leaf("X2", "basic", { probMode: "rate", rate: 1e-3, prob: 0.5 }), leaf("X3", "basic", { prob: 0.3 })],
    { taskTime: 100 },
  );
  const sampled = result({ quantitative: quant({ top_probability: 0.37, top_probability_std_error: 0.001 }) });

  it("a Monte Carlo run of a static tree says it solved no sets and concludes nothing from them", () => {
    const m = model(sampled, { kind: "not_available", reason: "本次采用蒙特卡洛（轨迹采样）求解，无解析割集推导；切换到精确/自动求解可查看。" }, rated);
    expect(m.cutSetSentence).toMatch(/^本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集与最小径集/);
    expect([m.cutSetsListed, m.pathSetsListed, m.pathSetSentence]).toEqual([false, false, null]);
    const all = [m.cutSetSentence, ...m.conclusion].join("");
    for (const claim of ["未求得最小", "无一阶最小割集", "固有安全性", "结构薄弱环节：", "针对上述重点事件", "综合措施"]) expect(all).not.toContain(claim);
    expect(m.conclusion[0]).toMatch(/^分析方法：本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集、最小径集与重要度/);
    expect(m.conclusion.join("")).toContain("（蒙特卡洛估计值）");
    expect(m.importanceNotComputed).toMatch(/未计算各基本事件的结构重要度、概率重要度与临界重要度/);
    // Rate events get their q at the task time, as the exact report gives it, and their λ.
    expect(m.basicEvents.map((e) => e.probText)).toEqual([
      "1.98013×10⁻²", // 1 − e^(−0.02)
      "9.51626×10⁻²", // 1 − e^(−0.1), never the stale fixed 0.5
      "3.00000×10⁻¹",
    ]);
    const table = m.processBlocks.find((b) => b.kind === "table");
    expect(table).toMatchObject({ title: "基本事件失效概率折算" });
    const rows = table && table.kind === "table" ? table.rows : [];
    expect(rows.map((r) => [r[0], r[1], r[3]])).toEqual([
      ["X1", "λ=2.0e-4", "1.98013×10⁻²"],
      ["X2", "λ=1.0e-3", "9.51626×10⁻²"],
      ["X3", "P=0.3", "3.00000×10⁻¹"],
    ]);
    expect(m.references.some((r) => r.includes("BRYANT") || r.includes("BIRNBAUM"))).toBe(false);
  });

  it("a Monte Carlo run without probabilities is told apart by the project's method", () => {
    const m = model(result({ missing_prob_events: ["X3"] }), null, { ...rated, solveMethod: "monte_carlo" });
    expect(m.cutSetsListed).toBe(false);
    expect(m.conclusion.join("")).not.toContain("结构薄弱环节：");
  });

  it("too many path sets are counted, not listed, and the cut sets stay", () => {
    const m = model(result({ min_cut_sets: [["X1"], ["X2", "X3"]], min_path_sets_counted: 786432 }));
    expect(m.pathSetSentence).toMatch(/^本事故树最小径集过多（786432 个），未列出。/);
    expect([m.pathSetsListed, m.pathSets, m.cutSetsListed, m.cutSets.length]).toEqual([false, [], true, 2]);
    expect(m.conclusion[0]).toMatch(/^结构薄弱环节：本事故树存在一阶最小割集 1 组（X1）/);
  });

  const pand = projectOf([gate("T", "pand", ["A", "B"]), leaf("A", "basic", { probMode: "rate", rate: 1e-3 }), leaf("B", "basic", { probMode: "rate", rate: 1e-3 })], { taskTime: 10 });
  it.each([
    ["with an order-1 sequence", [{ events: ["A"], ordered: false, probability: 0.01 }, { events: ["A", "B"], ordered: true, probability: 0.001 }], /^结构薄弱环节：本事故树存在一阶最小割序 1 组（A）/],
    ["with longer sequences only", [{ events: ["A", "B"], ordered: true, probability: 0.001 }], /^结构薄弱环节：本事故树无一阶最小割序/],
    ["without sequences", [], /^降概率方向/],
  ])("a dynamic tree judges its weak points by its cut sequences: %s", (_, seqs, first) => {
    const m = model(result({ quantitative: quant(), min_cut_sequences: seqs, min_path_sets: [["A"], ["B"]] }), null, pand);
    expect(m.cutSetSentence).toBe("本事故树含动态门，不求静态最小割集，导致顶事件的失效组合以最小割序表示。");
    expect(m.cutSetsListed).toBe(false);
    expect(m.conclusion[0]).toMatch(first);
    expect(m.conclusion.join("")).not.toContain("最小割集 ");
  });
});

describe("event and gate rows", () => {
  const spare = projectOf([
    gate("T", "spare", ["P", "S1", "S2", "S3"]),
    leaf("P", "basic", { probMode: "rate", rate: 0.00012 }),
    leaf("S1", "basic", { probMode: "rate", rate: 1e-3, dormancy: 0.5 }),
    leaf("S2", "basic", { probMode: "rate", rate: 1e-3, dormancy: null as unknown as number }),
    leaf("S3", "basic", { probMode: "rate", rate: 1e-3, prob: 0.9 }),
    gate("M1", "vote", ["P", "S1", "S2"]),
    leaf("H1", "house", { state: false }),
  ]);
  const m = buildReportModel(spare, result({ node_probabilities: [{ node_id: "S1", prob: 0.00099 }] }), {}, {}, null);
  const row = (id: string) => m.basicEvents.find((r) => r.id === id)!;

  it("show dormancy only for a standby with the field", () => {
    expect(row("S1").dormancyText).toBe("0.5（温备）");
    expect(row("S2").dormancyText).toBe("0（冷备）");
    expect(row("S3").dormancyText).toBeUndefined();
    expect([row("P").roleText, row("S1").roleText, row("P").rateText]).toEqual(["主件", "备件", "1.2e-4"]);
  });

  it("never show a rate-mode event's stored fixed probability", () => {
    expect(row("S3").probText).toBe("—");
    expect(row("S1").probText).toBe("9.90000×10⁻⁴");
    expect(row("H1")).toMatchObject({ typeLabel: "屋形事件", probText: "不发生 (0)" });
  });

  it("label a vote gate without k as the engine reads it", () => {
    expect(m.gates).toEqual([
      { id: "M1", label: "", gateTypeLabel: "表决门（1/3）" },
      { id: "T", label: "", gateTypeLabel: "备件门 SPARE（温备）" },
    ]);
    expect(m.dynamic && !m.importanceApplicable).toBe(true);
  });

  it("take the report fields", () => {
    const f = buildReportModel(staticProject, result(), { subject: " 储罐区 ", author: "张三", date: "2026-07-22", boundary: " " }, { title: "  " }, null);
    expect(f.overviewParagraphs[0]).toBe("本报告的分析对象为储罐区。");
    expect(f.overviewParagraphs).toHaveLength(4);
    expect(f.authorDate).toBe("编制人：张三\u3000\u3000日期：2026-07-22");
    expect(f.title).toBe("测试");
  });
});

describe("calculation blocks", () => {
  it("a static view compares the three methods", () => {
    const view: ProcessTrace = {
      kind: "static",
      event_probs: [
        { id: "X1", rate: null, prob_input: 0.1234567, q: 0.1234567 },
        { id: "X2", rate: 0.0001, prob_input: null, q: 0.00995 },
      ],
      top_exact: 0,
      top_rare_event: 0.2,
      top_upper_bound: 0.19,
      task_time: 100,
      mttf: { kind: "not_applicable" },
      method: "bdd",
    };
    const blocks = model(result(), view).processBlocks;
    expect(blocks.map((b) => b.kind)).toEqual(["para", "table", "table", "para"]);
    const [, events, methods] = blocks as Extract<(typeof blocks)[number], { kind: "table" }>[];
    expect(events.rows[0].slice(0, 3)).toEqual(["X1", "P=0.123457", "定值给定"]);
    expect(events.rows[1][1]).toBe("λ=1.0e-4");
    expect(events.rows[1][2]).toEqual({ math: { t: "seq", items: [{ t: "run", text: "q = 1 − " }, { t: "sup", base: { t: "run", text: "e" }, sup: { t: "run", text: "−λT" } }] } });
    expect(methods.rows.map((r) => r[3])).toEqual(["基准", "—", "—"]);
  });

  it("a deviation has one decimal and a sign", () => {
    const view: ProcessTrace = { kind: "static", event_probs: [], top_exact: 0.1, top_rare_event: 0.10256, top_upper_bound: 0.1, task_time: null, mttf: { kind: "not_applicable" }, method: "bdd" };
    const methods = model(result(), view).processBlocks[2] as { rows: string[][] };
    expect(methods.rows.map((r) => r[3])).toEqual(["基准", "+2.6%", "0.0%"]);
  });

  it.each([
    [16, false, ["para", "para", "table", "table"]],
    [17, false, ["para", "para", "para"]],
    [3, true, ["para", "para", "para"]],
  ])("a dynamic view of %s states (truncated %s)", (total, truncated, kinds) => {
    const view: ProcessTrace = {
      kind: "dynamic",
      states: [{ index: 0, failed_events: [], is_initial: true, is_top_failed: false, is_absorbing: false }],
      transitions: [{ from: 0, to: 1, event: "A", rate: 0.5 }],
      lambda: 1.5,
      task_time: 1000,
      top_probability: 0.5,
      mttf: { kind: "finite", value: 1234.5678 },
      total_states: total,
      truncated,
      levels: [],
      method: "uniformization",
    };
    const blocks = model(result(), view).processBlocks;
    expect(blocks.map((b) => b.kind)).toEqual(kinds);
    expect((blocks[1] as { text: string }).text).toBe(
      `该 CTMC 共 ${total} 个状态，一致化率 Λ＝1.50e+0，任务时间 T＝1000，求解方法为 uniformization。求得顶事件发生概率为 5.00000×10⁻¹，平均失效前时间 MTTF＝1235。`,
    );
    if (kinds.length === 4) expect((blocks[2] as { rows: string[][] }).rows[0]).toEqual(["s0", "—", "初态"]);
  });

  it("an unavailable view gives its reason; none gives nothing", () => {
    expect(model(result(), { kind: "not_available", reason: "无" }).processBlocks).toEqual([{ kind: "para", text: "无" }]);
    expect(model(result(), null).processBlocks).toEqual([]);
  });
});
