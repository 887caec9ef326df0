import katex from "katex";
import { describe, expect, it } from "vitest";
import type { CutSequence, ProcessState, ProcessTrace, ProcessTransition } from "../../analysis";
import { analyzeResult, quantitativeResult } from "../../analysis/testResults";
import { gate, leaf, project } from "../../document/testProjects";
import { booleanTex, cutSetDerivation, expandCutSets, minimalSets, setFamilyKey } from "./cutSets";
import { cutSequenceDerivation } from "./cutSequences";
import { derivationLatex } from "./derivationLatex";
import { splitInlineTex } from "./InlineTexText";
import { setListText, texNumber, texNumberShort, texSet } from "./derivationTypes";
import { importanceDerivation } from "./importance";
import { generatorMatrixTex, markovDerivation } from "./markov";
import { topProbabilityDerivation } from "./topProbability";

const fixed = (id: string, prob: number) => leaf(id, "basic", { prob, probMode: "fixed" });

/** Every formula of the derivation typesets without a TeX error. */
function expectValidTex(texts: (string | undefined)[]) {
  for (const tex of texts) if (tex !== undefined) expect(() => katex.renderToString(tex, { throwOnError: true, strict: "ignore" }), tex).not.toThrow();
}

describe("the formula texts", () => {
  it.each([
    [0, "0"],
    [1, "1"],
    [0.00123, "1.23\\times10^{-3}"],
    [0.5, "5\\times10^{-1}"],
    [1234.5, "1.2345\\times10^{3}"],
    [0.1 + 0.2, "3\\times10^{-1}"],
    [-0.25, "-2.5\\times10^{-1}"],
  ])("texNumber(%s) = %s", (x, tex) => {
    expect(texNumber(x)).toBe(tex);
  });

  it("rounds the short form to the digits asked for and writes sets and set lists", () => {
    expect(texNumberShort(0.000123456789)).toBe("1.235\\times10^{-4}");
    expect(texNumberShort(0.000123456789, 6)).toBe("1.23457\\times10^{-4}");
    expect(texNumberShort(0)).toBe("0");
    expect(texSet(["X1", "T"])).toBe("\\{\\mathrm{X}_{1}, \\mathrm{T}\\}");
    expect(setListText([["X2", "X1"], ["X3"]])).toBe("{X₁, X₂}，{X₃}");
    expect(setListText([["X1"], ["X2"], ["X3"]], 2)).toBe("{X₁}，{X₂} …");
  });
});

describe("topProbabilityDerivation", () => {
  it("is null without quantities and for a Monte Carlo estimate", () => {
    const p = project([gate("T", "or", ["X1"]), fixed("X1", 0.1)]);
    expect(topProbabilityDerivation(analyzeResult({ min_cut_sets: [["X1"]] }), p)).toBeNull();
    const mc = analyzeResult({ quantitative: quantitativeResult({ top_probability_std_error: 0.001 }) });
    expect(topProbabilityDerivation(mc, p)).toBeNull();
  });

  it("writes the events, the cut sets and their union with pairs for {X1}, {X2, X3}", () => {
    const p = project([gate("T", "or", ["X1", "G1"]), gate("G1", "and", ["X2", "X3"]), fixed("X1", 0.01), fixed("X2", 0.02), fixed("X3", 0.03)], { taskTime: 1000 });
    const result = analyzeResult({
      min_cut_sets: [["X3", "X2"], ["X1"]],
      quantitative: quantitativeResult({ top_probability: 0.010594, cut_set_probability: [0.0006, 0.01] }),
    });
    const d = topProbabilityDerivation(result, p)!;
    expect(d.title).toBe("顶事件概率");
    expect(d.steps).toEqual([
      {
        label: "基本事件失效概率",
        note: "$q(\\mathrm{X}_{1}) = 1\\times10^{-2}$，$q(\\mathrm{X}_{2}) = 2\\times10^{-2}$，$q(\\mathrm{X}_{3}) = 3\\times10^{-2}$",
      },
      {
        label: "各最小割集概率（共 2 组，示概率最大的前 2 条）",
        tex:
          "\\begin{aligned} P(K_i) &= \\prod_{e\\in K_i} q_e \\\\ P(\\{\\mathrm{X}_{1}\\}) &= 1\\times10^{-2} = 1\\times10^{-2} \\\\ " +
          "P(\\{\\mathrm{X}_{2}, \\mathrm{X}_{3}\\}) &= 2\\times10^{-2}\\cdot 3\\times10^{-2} = 6\\times10^{-4} \\end{aligned}",
        note: "其中 $K_i$ 表示第 $i$ 个最小割集——一组底事件，它们同时发生即导致顶事件；$q_e$ 为其成员 $e$ 的失效概率，上式为各成员概率之积（底事件相互独立）。",
      },
      {
        label: "顶事件概率：各割集之并（容斥原理逐阶展开）",
        tex:
          "\\begin{aligned} P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots \\\\ " +
          "\\sum_i P(K_i) &= 1\\times10^{-2} + 6\\times10^{-4} = 1.06\\times10^{-2} \\\\ " +
          "\\sum_{i<j} P(K_i\\cap K_j) &= 6\\times10^{-6} = 6\\times10^{-6} \\\\ " +
          "P(T) &= 1.06\\times10^{-2} - 6\\times10^{-6} = 1.0594\\times10^{-2} \\end{aligned}",
        note:
          '逐阶代入：首项"各割集概率之和"，减"两两同时发生"，加回"三三同时发生"，合并即得精确解。' +
          "其中 $K_i\\cap K_j$ 表两割集事件全部同时发生、概率取相应 $q$ 之积（如 $\\{X_1\\}\\cap\\{X_3,X_4\\}=\\{X_1,X_3,X_4\\}\\Rightarrow q_1q_3q_4$）。引擎以等价的 BDD 不交化求得同一结果。",
      },
    ]);
    expect(d.result).toEqual({ tex: "F(T=1000) = 1.0594\\times10^{-2}" });
    expectValidTex([...d.steps.map((s) => s.tex), ...d.steps.flatMap((s) => splitInlineTex(s.note ?? "").filter((p) => p.tex).map((p) => p.text))]);
  });

  // The union step of small trees, one case per gate: [gate, events' q, cut sets, their probabilities, top, union formula].
  it.each([
    [
      "AND: one cut set is the top event itself",
      { type: "and" as const },
      [0.1, 0.2],
      [["X1", "X2"]],
      [0.02],
      0.02,
      "\\begin{aligned} P(T) &= P(K_1) = 2\\times10^{-2} \\\\ &= 2\\times10^{-2} \\end{aligned}",
    ],
    [
      "OR: one pair, no triples",
      { type: "or" as const },
      [0.1, 0.2],
      [["X1"], ["X2"]],
      [0.1, 0.2],
      0.28,
      "\\begin{aligned} P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots \\\\ " +
        "\\sum_i P(K_i) &= 2\\times10^{-1} + 1\\times10^{-1} = 3\\times10^{-1} \\\\ " +
        "\\sum_{i<j} P(K_i\\cap K_j) &= 2\\times10^{-2} = 2\\times10^{-2} \\\\ " +
        "P(T) &= 3\\times10^{-1} - 2\\times10^{-2} = 2.8\\times10^{-1} \\end{aligned}",
    ],
    [
      "vote 2/3: pairs and the triple",
      { type: "vote" as const, k: 2 },
      [0.1, 0.1, 0.1],
      [["X1", "X2"], ["X1", "X3"], ["X2", "X3"]],
      [0.01, 0.01, 0.01],
      0.028,
      "\\begin{aligned} P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots \\\\ " +
        "\\sum_i P(K_i) &= 1\\times10^{-2} + 1\\times10^{-2} + 1\\times10^{-2} = 3\\times10^{-2} \\\\ " +
        "\\sum_{i<j} P(K_i\\cap K_j) &= 1\\times10^{-3} + 1\\times10^{-3} + 1\\times10^{-3} = 3\\times10^{-3} \\\\ " +
        "\\sum_{i<j<l} P(K_i\\cap K_j\\cap K_l) &= 1\\times10^{-3} = 1\\times10^{-3} \\\\ " +
        "P(T) &= 3\\times10^{-2} - 3\\times10^{-3} + 1\\times10^{-3} = 2.8\\times10^{-2} \\end{aligned}",
    ],
    [
      "OR with an impossible event: disjoint sets, the sum is exact",
      { type: "or" as const },
      [0, 0.2],
      [["X1"], ["X2"]],
      [0, 0.2],
      0.2,
      "\\begin{aligned} P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) \\\\ &= 2\\times10^{-1} + 0 = 2\\times10^{-1} \\end{aligned}",
    ],
  ])("%s", (_name, spec, qs, sets, probs, top, union) => {
    const events = qs.map((q, i) => fixed(`X${i + 1}`, q));
    const p = project([gate("T", spec, events.map((e) => e.id)), ...events]);
    const result = analyzeResult({ min_cut_sets: sets, quantitative: quantitativeResult({ top_probability: top, cut_set_probability: probs }) });
    const d = topProbabilityDerivation(result, p)!;
    expect(d.steps[2].tex).toBe(union);
    expect(d.result).toEqual({ tex: `F(T) = ${texNumber(top)}` });
    expectValidTex(d.steps.map((s) => s.tex));
  });

  it("gives one cut set its own form, never the form of too many cut sets", () => {
    const p = project([gate("T", "and", ["X1", "X2"]), fixed("X1", 0.1), fixed("X2", 0.2)]);
    const d = topProbabilityDerivation(analyzeResult({ min_cut_sets: [["X1", "X2"]], quantitative: quantitativeResult({ top_probability: 0.02, cut_set_probability: [0.02] }) }), p)!;
    expect(d.steps[2].label).toBe("顶事件概率：仅一个最小割集，其概率即顶事件概率");
    expect(d.steps[2].note).toContain("$P(T)=P(K_1)$");
    expect(JSON.stringify(d)).not.toContain("割集过多");
    // No cut set at all (the top event cannot occur): no talk of too many cut sets either.
    const none = topProbabilityDerivation(analyzeResult({ min_cut_sets: [], quantitative: quantitativeResult({ top_probability: 0 }) }), p)!;
    expect(none.steps[2]).toEqual({ label: "顶事件概率：没有最小割集，顶事件不会发生", tex: "P(T) = 0", note: "没有任何事件组合能导致顶事件，故其概率为 0。" });
  });

  it("converts rate events by the mission time and shows the first three of many cut sets", () => {
    const ids = ["X1", "X2", "X3", "X4", "X5", "X6", "X7"];
    const events = ids.map((id) => leaf(id, "basic", { probMode: "rate", rate: 0.001 }));
    const p = project([gate("T", "or", ids), ...events], { taskTime: 100 });
    const q = -Math.expm1(-0.1);
    const result = analyzeResult({ min_cut_sets: ids.map((id) => [id]), quantitative: quantitativeResult({ top_probability: 0.5, cut_set_probability: ids.map(() => q) }) });
    const d = topProbabilityDerivation(result, p)!;
    expect(d.steps[0].label).toBe("基本事件失效概率折算（速率事件按任务时间 T 折算）");
    expect(d.steps[0].tex).toBe("q_i = 1 - e^{-\\lambda_i T}");
    expect(d.steps[0].note).toMatch(/^\$q\(\\mathrm\{X\}_\{1\}\) = 9\.5162581964\\times10\^\{-2\}\$，/);
    expect(d.steps[0].note!.endsWith(" …")).toBe(true);
    expect(d.steps[0].note!.split("，")).toHaveLength(6);
    expect(d.steps[1].label).toBe("各最小割集概率（共 7 组，示概率最大的前 3 条）");
    expect(d.steps[1].tex).toContain(" \\\\ \\vdots\\ & \\qquad \\vdots \\end{aligned}");
    const union = d.steps[2].tex!;
    expect(union).toContain("\\sum_i P(K_i) &= 9.51626\\times10^{-2} + 9.51626\\times10^{-2} + 9.51626\\times10^{-2} + \\cdots + 9.51626\\times10^{-2} = ");
    expect(union).toContain(" \\\\ \\vdots\\ & \\qquad \\vdots \\\\ P(T) &= ");
    expect(union).toContain(" - \\cdots = 5\\times10^{-1} \\end{aligned}");
    expect(d.steps[2].note).toMatch(/^逐阶代入：.*四阶及以上重叠数值极小，已并入精确解。/);
  });

  it("shows only the first term for 61 cut sets", () => {
    const ids = Array.from({ length: 61 }, (_, i) => `X${i + 1}`);
    const p = project([gate("T", "or", ids), ...ids.map((id) => fixed(id, 0.001))]);
    const result = analyzeResult({ min_cut_sets: ids.map((id) => [id]), quantitative: quantitativeResult({ top_probability: 0.0592, cut_set_probability: ids.map(() => 0.001) }) });
    const step = topProbabilityDerivation(result, p)!.steps[2];
    expect(step.label).toBe("顶事件概率：各割集之并（容斥原理；割集过多，示首项）");
    expect(step.note).toBe("共 61 个割集，重叠项数过多、无法逐一展开；上式仅列首项（各割集概率之和），精确解已减去全部重叠，经等价的 BDD 不交化求得 $=5.92\\times10^{-2}$（见下方结论）。");
  });

  it("writes ids with markup characters as escaped text that typesets", () => {
    const odd = "x}\\href{javascript:alert(1)}{y";
    const p = project([gate("T", "or", [odd, "X2"]), fixed(odd, 0.1), fixed("X2", 0.2)]);
    const d = topProbabilityDerivation(analyzeResult({ min_cut_sets: [[odd], ["X2"]], quantitative: quantitativeResult({ top_probability: 0.28, cut_set_probability: [0.1, 0.2] }) }), p)!;
    const html = katex.renderToString(d.steps[1].tex!, { throwOnError: true, trust: false });
    expect(html).not.toContain("<a ");
    expect(html).toContain("href{javascript:alert(1)}{y");
    expectValidTex(d.steps.map((s) => s.tex));
  });
});

describe("cutSetDerivation", () => {
  it("writes the Boolean function of gates with conditions and votes", () => {
    const p = project([
      gate("T", "and", ["G1", "G2"]),
      gate("G1", "or", ["X1", "X2", "C1"], { condition: "C1" }),
      gate("G2", { type: "vote", k: 2 }, ["X1", "X2", "X3"]),
      fixed("X1", 0.1),
      fixed("X2", 0.1),
      fixed("X3", 0.1),
      leaf("C1", "conditional", { prob: 0.5 }),
    ]);
    expect(booleanTex(p, "G1")).toBe("(\\mathrm{X}_{1} + \\mathrm{X}_{2})\\,\\mathrm{C}_{1}");
    expect(booleanTex(p, "G2", true)).toBe("\\mathrm{2/3}(\\mathrm{X}_{1},\\ \\mathrm{X}_{2},\\ \\mathrm{X}_{3})");
    expect(booleanTex(p, "T", true)).toBe("(\\mathrm{X}_{1} + \\mathrm{X}_{2})\\,\\mathrm{C}_{1}\\mathrm{2/3}(\\mathrm{X}_{1},\\ \\mathrm{X}_{2},\\ \\mathrm{X}_{3})");
    expect(setFamilyKey(expandCutSets(project([gate("T", "or", ["X1", "X2", "C1"], { condition: "C1" }), fixed("X1", 0.1), fixed("X2", 0.1), leaf("C1", "conditional")]))!)).toBe("C1,X1;C1,X2");
  });

  it("expands, absorbs and checks against the engine's sets", () => {
    const p = project([gate("T", "or", ["X1", "G1"]), gate("G1", "and", ["X1", "X2"]), fixed("X1", 0.1), fixed("X2", 0.1)]);
    const d = cutSetDerivation(analyzeResult({ min_cut_sets: [["X1"]] }), p)!;
    expect(d.steps).toEqual([
      {
        label: "顶事件布尔函数（逐层代入逻辑门）",
        tex: "T = \\mathrm{X}_{1} + (\\mathrm{X}_{1}\\mathrm{X}_{2})",
        note: "布尔代数法：或门记作加 $+$、与门记作乘（并置）。下面对该式做分配律展开、再吸收化简即得最小割集。",
      },
      {
        label: "分配律展开为积之和（SOP）：与门相乘、或门相加，得 2 个乘积项",
        tex: "T = \\mathrm{X}_{1} + \\mathrm{X}_{1}\\mathrm{X}_{2}",
        note: "各括号相乘（分配律）逐项配对；同一项内重复事件按幂等律 $XX=X$ 合并。每个乘积项 = 一个候选割集（该组事件同时发生即致顶）。",
      },
      {
        label: "吸收化简：应用吸收律 $A+AB=A$ 删去非最小项",
        tex: "\\begin{aligned} T &= \\mathrm{X}_{1} + \\mathrm{X}_{1}\\mathrm{X}_{2} \\\\ &= \\mathrm{X}_{1} \\end{aligned}",
        note: "其中 $\\mathrm{X}_{1}\\mathrm{X}_{2}$ 各含某更小的乘积项（是其超集），被吸收删去，剩 1 个最小割集。",
      },
      { label: "最小割集（共 1 组，示前 1）", note: "{X₁}" },
    ]);
    expect(d.result).toEqual({ text: "共 1 个最小割集" });
    // The engine's sets disagree with the expansion (a dynamic or house-event subtlety): the short form.
    expect(cutSetDerivation(analyzeResult({ min_cut_sets: [["X2"]] }), p)!.steps[0].label).toBe("由事故树布尔结构求最小割集（BDD 精确求解）");
  });

  it("keeps the short form for 13 leaves and says why", () => {
    const ids = Array.from({ length: 13 }, (_, i) => `X${i + 1}`);
    const p = project([gate("T", "or", ids), ...ids.map((id) => fixed(id, 0.1))]);
    const d = cutSetDerivation(analyzeResult({ min_cut_sets: ids.map((id) => [id]) }), p)!;
    expect(d.steps[0]).toEqual({ label: "由事故树布尔结构求最小割集（BDD 精确求解）", note: "顶事件 = 各逻辑门的布尔组合；共 13 个基本事件，规模较大，此处略去逐项展开。" });
    expect(d.steps[1]).toEqual({ label: "最小割集（共 13 组，示前 8）", note: "{X₁}，{X₂}，{X₃}，{X₄}，{X₅}，{X₆}，{X₇}，{X₈} …" });
    expect(cutSetDerivation(analyzeResult(), p)).toBeNull();
  });

  it("falls back silently when the expansion overflows", () => {
    // Six two-event OR gates under an AND give 64 products; two such ANDs crossed pair 4096.
    const gates = Array.from({ length: 6 }, (_, i) => gate(`G${i + 1}`, "or", [`X${2 * i + 1}`, `X${2 * i + 2}`]));
    const leaves = Array.from({ length: 12 }, (_, i) => fixed(`X${i + 1}`, 0.1));
    expect(expandCutSets(project([gate("T", "and", gates.map((g) => g.id)), ...gates, ...leaves]))).toHaveLength(64);
    const many = project([gate("T", "and", ["G7", "G8"]), gate("G7", "and", gates.map((g) => g.id)), gate("G8", "and", gates.map((g) => g.id)), ...gates, ...leaves]);
    expect(expandCutSets(many)).toBeNull();
    expect(cutSetDerivation(analyzeResult({ min_cut_sets: [["X1"]] }), many)!.steps[0].note).toBe("顶事件 = 各逻辑门的布尔组合；共 12 个基本事件。");
  });

  it("treats house events as constants and finds the minimal sets", () => {
    const p = project([gate("T", "and", ["H1", "G1"]), gate("G1", "or", ["X1", "H2"]), leaf("H1", "house", { state: true }), leaf("H2", "house", { state: false }), fixed("X1", 0.1)]);
    expect(expandCutSets(p)).toEqual([["X1"]]);
    expect(minimalSets([["b", "a"], ["a"], ["a"], ["c"]])).toEqual([["a"], ["c"]]);
    expect(setFamilyKey([["b", "a"], ["c"]])).toBe(setFamilyKey([["c"], ["a", "b", "a"]]));
  });
});

function state(index: number, failed: string[], flags: Partial<ProcessState> = {}): ProcessState {
  return { index, failed_events: failed, is_initial: index === 0, is_top_failed: false, is_absorbing: false, ...flags };
}

/** The chain of PAND(X1, X2) with rates 0.001 and 0.002, solved to T = 100. */
function pandChain(extra: Partial<Extract<ProcessTrace, { kind: "dynamic" }>> = {}): ProcessTrace {
  const transitions: ProcessTransition[] = [
    { from: 0, to: 1, event: "X1", rate: 0.001 },
    { from: 0, to: 2, event: "X2", rate: 0.002 },
    { from: 1, to: 3, event: "X2", rate: 0.002 },
    { from: 2, to: 4, event: "X1", rate: 0.001 },
  ];
  return {
    kind: "dynamic",
    states: [state(0, []), state(1, ["X1"]), state(2, ["X2"]), state(3, ["X1", "X2"], { is_top_failed: true, is_absorbing: true }), state(4, ["X2", "X1"], { is_absorbing: true })],
    transitions,
    lambda: 0.003,
    task_time: 100,
    top_probability: 0.0058,
    mttf: { kind: "infinite" },
    total_states: 5,
    truncated: false,
    levels: [],
    method: "ctmc",
    ...extra,
  };
}

describe("markovDerivation", () => {
  it("derives the PAND chain with its 5 × 5 generator matrix", () => {
    const d = markovDerivation(pandChain())!;
    expect(d.title).toBe("顶事件概率（马尔可夫）");
    expect(d.steps).toEqual([
      {
        label: "列状态（各基本事件的失效组合，共 5 个）",
        note: "s0 = ∅，s1 = {X₁}，s2 = {X₂}，s3 = {X₁, X₂}（顶失效·吸收），s4 = {X₁, X₂}（吸收）",
      },
      {
        label: "生成矩阵 Q（元素=状态间转移速率，对角=负的总出率）",
        tex:
          "Q=\\begin{pmatrix} -3\\times10^{-3} & 1\\times10^{-3} & 2\\times10^{-3} & 0 & 0 \\\\ 0 & -2\\times10^{-3} & 0 & 2\\times10^{-3} & 0 \\\\ " +
          "0 & 0 & -1\\times10^{-3} & 0 & 1\\times10^{-3} \\\\ 0 & 0 & 0 & 0 & 0 \\\\ 0 & 0 & 0 & 0 & 0 \\end{pmatrix}",
      },
      {
        label: "一致化（uniformization）：连续时间 CTMC → 离散步",
        tex: "\\Lambda=\\max_i\\!\\sum_{j\\ne i} q_{ij},\\quad P=I+\\frac{Q}{\\Lambda}",
        note: "$\\Lambda=3\\times10^{-3}$",
        ref: "Jensen, 1953 [13]",
      },
      {
        label: "瞬态解（Fox–Glynn 稳定泊松加权）",
        tex: "\\pi(t)=\\sum_{k\\ge0}\\mathrm{pois}(k;\\Lambda t)\\,\\pi_0\\,P^{k}",
        note: '在 $t=T=100$ 处对"顶失效"吸收态求和 → 顶概率。',
        ref: "Fox & Glynn, 1988 [14]",
      },
    ]);
    expect(d.result).toEqual({ tex: "F(T=100) = 5.8\\times10^{-3}" });
    expectValidTex(d.steps.map((s) => s.tex));
  });

  it("leaves the matrix out for six states or a truncated list, and lists a long chain on demand", () => {
    const six = pandChain({ states: [...(pandChain() as { states: ProcessState[] }).states, state(5, ["X3"])], total_states: 6 });
    expect(markovDerivation(six)!.steps[1]).toEqual({ label: "生成矩阵 Q（状态较多，此处略）", note: "对角 = 负的总出率；共 6 个状态。" });
    expect(generatorMatrixTex(pandChain({ truncated: true, total_states: 900 }) as Extract<ProcessTrace, { kind: "dynamic" }>)).toBeNull();

    const states = Array.from({ length: 12 }, (_, i) => state(i, i === 0 ? [] : [`X${i}`]));
    const long = markovDerivation(pandChain({ states, total_states: 1200, truncated: true }))!;
    expect(long.steps[0].label).toBe("列状态（各基本事件的失效组合，共 1,200 个）");
    expect(long.steps[0].note!.endsWith("s9 = {X₉} …")).toBe(true);
    expect(long.steps[0].more!.label).toBe("展开前 12 个（共 1,200，已截断）");
    expect(long.steps[0].more!.lines.at(-1)).toBe("… 共 1,200 个状态，引擎仅回传前 12（PROCESS_STATE_CAP 截断）");
    expect(long.steps[1].note).toBe("对角 = 负的总出率；共 1200 个状态（已截断）。");
    const whole = markovDerivation(pandChain({ states, total_states: 12 }))!;
    expect(whole.steps[0].more).toEqual({ label: "查看全部 12 个状态", lines: states.map((s) => (s.index === 0 ? "s0 = ∅" : `s${s.index} = {X${"₀₁₂₃₄₅₆₇₈₉"[s.index % 10]}`.replace(/X(.)$/, (_m, d) => (s.index >= 10 ? `X₁${d}` : `X${d}`)) + "}")) });
  });

  it("is null for anything but a dynamic process view", () => {
    expect(markovDerivation(null)).toBeNull();
    expect(markovDerivation({ kind: "not_available", reason: "x" })).toBeNull();
  });
});

describe("importanceDerivation", () => {
  it("works the example on the event with the highest Fussell–Vesely value", () => {
    const result = analyzeResult({
      structural_importance: [
        { event: "X1", value: 0.75 },
        { event: "X2", value: 0.25 },
      ],
      quantitative: quantitativeResult({
        top_probability: 0.28,
        birnbaum: [
          { event: "X1", value: 0.8 },
          { event: "X2", value: 0.9 },
        ],
        fussell_vesely: [
          { event: "X1", value: 0.5 },
          { event: "X2", value: 0.5 },
        ],
      }),
    });
    const d = importanceDerivation(result)!;
    expect(d.result).toBeUndefined();
    expect(d.steps).toHaveLength(3);
    expect(d.steps[0].note!.endsWith("（本树 $n=2$）。取值 $0\\sim1$，越大越关键。各事件：X₁=0.750，X₂=0.250")).toBe(true);
    expect(d.steps[1].tex).toBe(
      "\\begin{aligned} I^{B}_i &= \\frac{\\partial Q}{\\partial q_i}=Q(q_i{=}1)-Q(q_i{=}0) \\\\ I^{B}_{\\mathrm{X}_{1}} &= \\underbrace{9.4\\times10^{-1}}_{Q(q{=}1)} - \\underbrace{1.4\\times10^{-1}}_{Q(q{=}0)} = 8\\times10^{-1} \\end{aligned}",
    );
    expect(d.steps[1].note).toBe(
      "其中 $Q$＝顶事件概率 $F(T)=2.8\\times10^{-1}$；$q_i$＝事件 $i$ 的发生概率；$Q(q_i{=}1)$、$Q(q_i{=}0)$＝令 $i$ 必发生 / 必不发生时的顶概率。第二行以临界重要度最高的 $\\mathrm{X}_{1}$ 为例代入。各事件：X₁=0.800，X₂=0.900",
    );
    expect(d.steps[2].tex).toBe(
      "\\begin{aligned} I^{FV}_i &= \\frac{Q-Q(q_i{=}0)}{Q} \\\\ I^{FV}_{\\mathrm{X}_{1}} &= \\frac{2.8\\times10^{-1} - 1.4\\times10^{-1}}{2.8\\times10^{-1}} = 0.500 \\end{aligned}",
    );
    expect(d.steps[2].ref).toBe("Fussell, 1975 [7]；Vesely, 1970 [8]");
    expectValidTex(d.steps.map((s) => s.tex));
  });

  it("keeps only the structural step without quantities, and no example when Q is 0", () => {
    const structural = [{ event: "X1", value: 1 }];
    expect(importanceDerivation(analyzeResult({ structural_importance: structural }))!.steps).toHaveLength(1);
    const zero = importanceDerivation(
      analyzeResult({ structural_importance: structural, quantitative: quantitativeResult({ top_probability: 0, birnbaum: [{ event: "X1", value: 1 }], fussell_vesely: [{ event: "X1", value: 0 }] }) }),
    )!;
    expect(zero.steps[1].tex).toBe("\\begin{aligned} I^{B}_i &= \\frac{\\partial Q}{\\partial q_i}=Q(q_i{=}1)-Q(q_i{=}0) \\end{aligned}");
    expect(importanceDerivation(analyzeResult())).toBeNull();
  });
});

describe("cutSequenceDerivation", () => {
  const seq = (events: string[], probability: number | null, ordered = true): CutSequence => ({ events, ordered, probability });

  it("marks every order of a small group and lists only the failing orders of a group of five", () => {
    const five = ["X5", "X4", "X3", "X2", "X1"];
    const result = analyzeResult({
      min_cut_sequences: [seq(["X1", "X2"], 0.0001), seq(five, 0.00002), seq(["X3", "X4"], null, false), seq(["X2", "X1", "X3", "X4", "X5"], null)],
    });
    const d = cutSequenceDerivation(result)!;
    expect(d.steps.map((s) => s.label)).toEqual([
      "动态割序：对每个最小割集枚举失效顺序，取可行且致顶者",
      "割集 {X₁ · X₂}（2 阶）",
      "割集 {X₁ · X₂ · X₃ · X₄ · X₅}（5 阶）",
      "割集 {X₃ · X₄}（2 阶）",
    ]);
    expect(d.steps[1].more).toEqual({ label: "查看 2 个失效顺序", lines: ["X₁→X₂  ✓  1×10⁻⁴", "X₂→X₁  ✗"] });
    expect(d.steps[2].note).toBe("（共 120 个顺序，仅列致顶者）");
    expect(d.steps[2].more).toEqual({ label: "列出致顶顺序", lines: ["X₅→X₄→X₃→X₂→X₁  ✓  2×10⁻⁵", "X₂→X₁→X₃→X₄→X₅  ✓"] });
    expect(d.steps[3].more).toEqual({ label: "查看 2 个失效顺序", lines: ["X₃→X₄  ✓", "X₄→X₃  ✓"] });
    expect(d.result).toEqual({ text: "共 4 条最小割序" });
    expect(cutSequenceDerivation(analyzeResult())).toBeNull();
  });

  it("lists the permutations of three events each first in turn", () => {
    const d = cutSequenceDerivation(analyzeResult({ min_cut_sequences: [seq(["X2", "X3", "X1"], 0.5)] }))!;
    expect(d.steps[1].more!.lines).toEqual(["X₁→X₂→X₃  ✗", "X₁→X₃→X₂  ✗", "X₂→X₁→X₃  ✗", "X₂→X₃→X₁  ✓  5×10⁻¹", "X₃→X₁→X₂  ✗", "X₃→X₂→X₁  ✗"]);
  });
});

describe("derivationLatex", () => {
  it("writes steps as comments and formulas, and ends with the conclusion text", () => {
    const text = derivationLatex({
      title: "最小割集",
      steps: [
        { label: "第一步", tex: "T = X", note: "注 $A+AB=A$ 完", ref: "Birnbaum, 1969 [6]", more: { label: "更多", lines: ["a", "b"] } },
        { label: "第二步" },
      ],
      result: { text: "共 1 个最小割集" },
    });
    expect(text).toBe(
      ["% 最小割集 · 演算过程", "% 1. 第一步", "\\[ T = X \\]", "%    注 A+AB=A 完", "%    出处：Birnbaum, 1969 [6]", "%    更多：", "%      a", "%      b", "% 2. 第二步", "% 结论：共 1 个最小割集"].join("\n"),
    );
    expect(derivationLatex({ title: "t", steps: [], result: { tex: "F(T) = 1" } })).toBe("% t · 演算过程\n\\[ F(T) = 1 \\]");
  });
});
