// The Word report's content as a plain record of ready-made texts, rows and calculation blocks:
// built from the project, its analysis result, the report fields and the process view. Pure. The
// renderer (./reportDocx) only places what this module decides.
import { getNode, hasDynamicGates, isGateNode, isSpareStandby, spareRoleOf } from "../document";
import type { Project, TreeNode } from "../document";
import { compareIds, cutSetListing, engineCountText, formatProbFixed, importanceRows, isSampledStatic, pathSetListing, sortIds } from "../analysis";
import type { AnalyzeResult, ImportanceSummaryRow, ProcessTrace, SetListing, StaticEventProb } from "../analysis";
import { effectiveProb } from "../widgets/eventRows";

export type MathNode =
  | { t: "run"; text: string }
  | { t: "seq"; items: MathNode[] }
  | { t: "sub"; base: MathNode; sub: MathNode }
  | { t: "sup"; base: MathNode; sup: MathNode };

export type ReportCell = string | { math: MathNode };

export type ProcessBlock =
  | { kind: "para"; text: string }
  | { kind: "table"; title: string; headers: string[]; rows: ReportCell[][] };

export interface ReportBasicEventRow {
  id: string;
  label: string;
  typeLabel: string;
  probText: string;
  probSource: string;
  rateText?: string;
  dormancyText?: string;
  roleText?: string;
}

export interface ReportSetRow {
  index: number;
  eventsText: string;
  order: number;
  probText?: string;
}

export interface ReportImportanceRow {
  event: string;
  structuralText: string;
  birnbaumText: string;
  fussellVeselyText: string;
  rawText: string;
  rrwText: string;
}

export interface ReportCutSeqRow {
  index: number;
  seqText: string;
  order: number;
  orderedText: string;
  probText?: string;
}

export interface ReportModel {
  title: string;
  quantitative: boolean;
  dynamic: boolean;
  gates: { id: string; label: string; gateTypeLabel: string }[];
  overviewParagraphs: string[];
  authorDate: string | null;
  basicEvents: ReportBasicEventRow[];
  /** Whether the run listed the minimal cut sets (false: not solved by its method). */
  cutSetsListed: boolean;
  cutSets: ReportSetRow[];
  cutSetSentence: string;
  /** Whether the run listed the minimal path sets (false: too many, or not solved). */
  pathSetsListed: boolean;
  pathSets: ReportSetRow[];
  /** Null where the cut-set sentence already says that no sets were solved. */
  pathSetSentence: string | null;
  qualitativeOnlyStatement: string | null;
  topProbabilitySentence: string | null;
  importance: ReportImportanceRow[];
  importanceSentence: string | null;
  /** Why the importance chapter has no table, for a run that did not compute the measures. */
  importanceNotComputed: string | null;
  conclusion: string[];
  processBlocks: ProcessBlock[];
  references: string[];
  cutSeqs: ReportCutSeqRow[];
  cutSeqSentence: string | null;
  cutContrib: { index: number; eventsText: string; probText: string; contribText: string }[];
  mcConfidenceSentence: string | null;
  importanceApplicable: boolean;
  curveAvailable: boolean;
  cutSetsTotal: number;
  pathSetsTotal: number;
  cutSeqsTotal: number;
}

export interface ReportFields {
  subject?: string;
  boundary?: string;
  author?: string;
  date?: string;
}

/** Rows kept in the report's lists; the totals tell how many there were. */
export const REPORT_LIST_LIMIT = 20;
/** Trials of a Monte Carlo run when the project sets none (the engine's default). */
export const DEFAULT_MC_TRIALS = 200000;

const NUMERALS = ["零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"];

/** Chinese numeral of 0..99 (十一, 二十, 三十五); other numbers as decimal text. */
export function chineseNumeral(n: number): string {
  if (!Number.isInteger(n) || n < 0 || n >= 100) return String(n);
  if (n <= 10) return NUMERALS[n];
  const tens = Math.floor(n / 10);
  const units = n % 10;
  return (tens === 1 ? "" : NUMERALS[tens]) + "十" + (units === 0 ? "" : NUMERALS[units]);
}

export function dynamicImportanceNotApplicableText(): string {
  return "本事故树含动态门（优先与门、顺序门、备件门、功能相关门等），其重要度需在时序与冗余语义下定义，静态的结构重要度、概率重要度（Birnbaum）与临界重要度（Fussell-Vesely）不再适用，故本次不进行重要度分析。";
}

/** Shortest decimal text that reads back to the same double (1e-7, 0.25, 1.5e+21). */
function shortest(x: number): string {
  return String(x);
}

/** One digit, a point, k decimals, "e", sign and exponent: 1.0e-4, 3.14e+2. */
function expText(x: number, k: number): string {
  return x.toExponential(k);
}

/** Ids joined by "、" compared as collated text: "、" before digits, digits before letters. */
const collator = new Intl.Collator(undefined);

function isMonteCarlo(result: AnalyzeResult): boolean {
  const se = result.quantitative?.top_probability_std_error;
  return se !== null && se !== undefined;
}

function standbyLabel(alpha: number): string {
  return alpha <= 0 ? "冷备" : alpha >= 1 ? "热备" : "温备";
}

const KIND_LABELS: Record<string, string> = { basic: "基本事件", undeveloped: "未展开事件", conditional: "条件事件", house: "屋形事件" };

function gateTypeLabel(project: Project, node: TreeNode): string {
  const spec = node.gate ?? { type: "or" as const };
  const n = node.children?.length ?? 0;
  switch (spec.type) {
    case "and":
      return "与门";
    case "or":
      return "或门";
    case "vote":
      // The engine reads a vote gate without k as k = 1.
      return `表决门（${spec.k ?? 1}/${n}）`;
    case "inhibit":
      return "禁门";
    case "pand":
      return "优先与门 PAND";
    case "seq":
      return "顺序门 SEQ";
    case "fdep":
      return "功能相关门 FDEP";
    case "spare": {
      const standby = (node.children ?? []).slice(1).map((c) => getNode(project, c)).find((c) => c !== undefined);
      return `备件门 SPARE（${standbyLabel(standby?.dormancy ?? 0)}）`;
    }
    default:
      return "逻辑门";
  }
}

/** The probability a rate-mode event enters the analysis with, 1 − e^(−λT), or undefined without a rate or a task time. */
const rateProbAtTaskTime = (project: Project, node: TreeNode): number | undefined => effectiveProb("rate", null, node.rate, project.taskTime) ?? undefined;

/**
 * The probability text of an event row. An event in rate mode shows the probability the analysis
 * computed for it at the mission time, never a fixed probability left over from fixed mode; where
 * the run gives none (a Monte Carlo run lists no node probabilities), a static tree's event shows
 * its q at the task time, the very value the run used.
 */
function eventProbText(project: Project, node: TreeNode, computed: Map<string, number>, dynamic: boolean): string {
  if (node.kind === "house") return node.state ? "发生 (1)" : "不发生 (0)";
  if (node.probMode === "rate") {
    const q = computed.get(node.id) ?? (dynamic ? undefined : rateProbAtTaskTime(project, node));
    return q === undefined ? "—" : formatProbFixed(q);
  }
  return node.prob === undefined || node.prob === null ? "—" : formatProbFixed(node.prob);
}

function basicEventRows(project: Project, result: AnalyzeResult): ReportBasicEventRow[] {
  const dynamic = hasDynamicGates(project);
  const computed = new Map(result.node_probabilities.map((p) => [p.node_id, p.prob]));
  const leaves = Object.values(project.tree.nodes).filter((n) => Object.hasOwn(KIND_LABELS, n.kind));
  const byId = new Map(leaves.map((n) => [n.id, n]));
  return sortIds([...byId.keys()]).map((id) => {
    const node = byId.get(id)!;
    const row: ReportBasicEventRow = {
      id,
      label: node.label,
      typeLabel: KIND_LABELS[node.kind],
      probText: eventProbText(project, node, computed, dynamic),
      probSource: node.probSource ?? "",
    };
    if (node.kind !== "house" && node.probMode === "rate" && typeof node.rate === "number") row.rateText = expText(node.rate, 1);
    const role = spareRoleOf(project, id);
    if (role) row.roleText = role.role === "primary" ? "主件" : "备件";
    if (isSpareStandby(project, id) && Object.hasOwn(node, "dormancy")) {
      const alpha = node.dormancy ?? 0;
      row.dormancyText = `${shortest(alpha)}（${standbyLabel(alpha)}）`;
    }
    return row;
  });
}

function ordersText(sets: readonly (readonly string[])[]): string {
  const counts = new Map<number, number>();
  for (const s of sets) counts.set(s.length, (counts.get(s.length) ?? 0) + 1);
  return [...counts.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([size, count]) => `${chineseNumeral(size)}阶 ${count} 组`)
    .join("、");
}

interface SetEntry {
  events: string[];
  order: number;
  prob?: number;
}

/** Sets sorted by probability (when given) descending, then size, then joined ids as text. */
function sortedSets(sets: readonly (readonly string[])[], probs: readonly number[] | null): SetEntry[] {
  const entries: SetEntry[] = sets.map((s, i) => {
    const e: SetEntry = { events: sortIds(s), order: s.length };
    if (probs && typeof probs[i] === "number") e.prob = probs[i];
    return e;
  });
  return entries.sort((a, b) => {
    if (probs) {
      const pa = a.prob ?? -Infinity;
      const pb = b.prob ?? -Infinity;
      if (pa !== pb) return pb - pa;
    }
    if (a.order !== b.order) return a.order - b.order;
    return collator.compare(a.events.join("、"), b.events.join("、"));
  });
}

function setRows(entries: readonly SetEntry[]): ReportSetRow[] {
  return entries.slice(0, REPORT_LIST_LIMIT).map((e, i) => {
    const row: ReportSetRow = { index: i + 1, eventsText: e.events.join("、"), order: e.order };
    if (e.prob !== undefined) row.probText = formatProbFixed(e.prob);
    return row;
  });
}

/** The sentence of a Monte Carlo run of a static tree, which solves no sets. */
export const SAMPLED_SETS_SENTENCE =
  "本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集与最小径集，故不列出割集与径集，也不据此作定性结论；如需定性分析，请改用精确或自动求解。";
export const DYNAMIC_CUT_SETS_SENTENCE = "本事故树含动态门，不求静态最小割集，导致顶事件的失效组合以最小割序表示。";
export const SAMPLED_IMPORTANCE_SENTENCE =
  "本次分析以蒙特卡洛采样估计顶事件发生概率，未计算各基本事件的结构重要度、概率重要度与临界重要度；如需重要度分析，请改用精确或自动求解。";

function cutSetSentence(listing: SetListing): string {
  if (listing.kind === "not_solved") return listing.by === "monte_carlo" ? SAMPLED_SETS_SENTENCE : DYNAMIC_CUT_SETS_SENTENCE;
  const sets = listing.kind === "listed" ? listing.sets : [];
  if (sets.length === 0) return "本事故树未求得最小割集。";
  const n = sets.length;
  return `共求得最小割集 ${n} 组，其中${ordersText(sets)}。最小割集是导致顶事件发生的基本事件的最小组合，代表顶事件发生的 ${n} 条独立途径；割集阶数越低，所含基本事件越少，越容易发生，危险性越大。`;
}

function pathSetSentence(listing: SetListing): string | null {
  if (listing.kind === "not_solved") return null;
  if (listing.kind === "unlisted") {
    return `本事故树最小径集过多（${engineCountText(listing.count)} 个），未列出。最小径集是保证顶事件不发生所需同时确保不发生的基本事件的最小组合，数量如此之多时宜结合最小割集与重要度制定预防措施。`;
  }
  const sets = listing.sets;
  if (sets.length === 0) return "本事故树未求得最小径集。";
  return `共求得最小径集 ${sets.length} 组，其中${ordersText(sets)}。最小径集是保证顶事件不发生所需同时确保不发生的基本事件的最小组合，是制定预防与控制措施的重要依据。`;
}

/** Events that have the measure, by it descending, ties by id. */
function rankBy(rows: readonly ImportanceSummaryRow[], key: "fussellVesely" | "structural"): string[] {
  return rows
    .filter((r) => typeof r[key] === "number")
    .sort((a, b) => b[key]! - a[key]! || compareIds(a.event, b.event))
    .map((r) => r.event);
}

function fixed3(x: number | null | undefined): string {
  return typeof x === "number" && Number.isFinite(x) ? x.toFixed(3) : "—";
}

function cutSeqRows(result: AnalyzeResult): ReportCutSeqRow[] {
  const seqs = [...result.min_cut_sequences].sort((a, b) => {
    const pa = a.probability ?? -Infinity;
    const pb = b.probability ?? -Infinity;
    return pb - pa || a.events.length - b.events.length;
  });
  return seqs.slice(0, REPORT_LIST_LIMIT).map((s, i) => {
    const row: ReportCutSeqRow = {
      index: i + 1,
      seqText: s.events.join(s.ordered ? " → " : "·"),
      order: s.events.length,
      orderedText: s.ordered ? "有序" : "无序",
    };
    if (s.probability !== null) row.probText = formatProbFixed(s.probability);
    return row;
  });
}

function cutContribRows(result: AnalyzeResult): ReportModel["cutContrib"] {
  const q = result.quantitative;
  if (!q) return [];
  const sum = q.cut_set_probability.reduce((a, b) => a + b, 0);
  const total = sum === 0 ? 1 : sum;
  const rows = result.min_cut_sets.map((s, i) => ({ events: sortIds(s), prob: q.cut_set_probability[i] ?? 0 }));
  rows.sort((a, b) => b.prob - a.prob);
  return rows.slice(0, REPORT_LIST_LIMIT).map((r, i) => ({
    index: i + 1,
    eventsText: r.events.join("、"),
    probText: formatProbFixed(r.prob),
    contribText: ((r.prob / total) * 100).toFixed(1) + "%",
  }));
}

function mttfText(mttf: { kind: string; value?: number }): string {
  if (mttf.kind === "finite" && typeof mttf.value === "number") return shortest(Number(mttf.value.toPrecision(4)));
  return mttf.kind === "infinite" ? "∞" : "—";
}

function deviation(v: number, exact: number): string {
  if (exact === 0) return "—";
  const d = Math.round(((v - exact) / exact) * 100 * 10) / 10;
  return (d > 0 ? "+" : "") + (d === 0 ? 0 : d).toFixed(1) + "%";
}

const run = (text: string): MathNode => ({ t: "run", text });

/** The table of the events' probabilities at the task time: the input, the rule and q(T). */
function eventProbTable(events: readonly StaticEventProb[]): ProcessBlock {
  const qOfT: MathNode = { t: "seq", items: [run("q = 1 − "), { t: "sup", base: run("e"), sup: run("−λT") }] };
  return {
    kind: "table",
    title: "基本事件失效概率折算",
    headers: ["事件", "输入", "折算公式", "q(T)"],
    rows: events.map((e) => [
      e.id,
      e.rate === null ? "P=" + shortest(Number((e.prob_input ?? 0).toPrecision(6))) : "λ=" + expText(e.rate, 1),
      e.rate === null ? "定值给定" : { math: qOfT },
      formatProbFixed(e.q),
    ]),
  };
}

/**
 * The events of a static tree as a Monte Carlo run took them, for its report: every basic event
 * with its fixed probability or its rate and q at the task time, in id order; empty unless some
 * event is given by a rate (a run of fixed probabilities has nothing to convert).
 */
function sampledEventProbs(project: Project): StaticEventProb[] {
  const leaves = Object.values(project.tree.nodes).filter((n) => n.kind !== "house" && Object.hasOwn(KIND_LABELS, n.kind));
  if (!leaves.some((n) => n.probMode === "rate")) return [];
  const out: StaticEventProb[] = [];
  for (const n of leaves.sort((a, b) => compareIds(a.id, b.id))) {
    if (n.probMode === "rate") {
      const q = rateProbAtTaskTime(project, n);
      if (q !== undefined) out.push({ id: n.id, rate: n.rate!, prob_input: null, q });
    } else if (typeof n.prob === "number") {
      out.push({ id: n.id, rate: null, prob_input: n.prob, q: n.prob });
    }
  }
  return out;
}

/**
 * The calculation chapter of a Monte Carlo run of a static tree: the process view's note, then the
 * events' probabilities at the task time as the run took them (their rates and q), as the exact
 * report gives them.
 */
function sampledProcessBlocks(project: Project, view: ProcessTrace | null): ProcessBlock[] {
  const blocks = processBlocks(view);
  const events = sampledEventProbs(project);
  if (events.length > 0) {
    blocks.push({ kind: "para", text: "蒙特卡洛采样所用的各基本事件失效概率如下：以失效率给定者按任务时间 T 折算，以概率给定者取定值。" });
    blocks.push(eventProbTable(events));
  }
  return blocks;
}

function processBlocks(view: ProcessTrace | null): ProcessBlock[] {
  if (!view) return [];
  if (view.kind === "not_available") return [{ kind: "para", text: view.reason }];
  if (view.kind === "static") {
    const sumK: MathNode = {
      t: "seq",
      items: [{ t: "sub", base: run("∑"), sub: run("i") }, run(" P("), { t: "sub", base: run("K"), sub: run("i") }, run(")")],
    };
    const mcub: MathNode = {
      t: "seq",
      items: [run("1 − "), { t: "sub", base: run("∏"), sub: run("i") }, run("(1 − P("), { t: "sub", base: run("K"), sub: run("i") }, run("))")],
    };
    return [
      {
        kind: "para",
        text: "顶事件发生概率的计算分为三步：先将各基本事件的失效率折算为任务时间内的失效概率，再由最小割集求各割集的发生概率，最后综合得到顶事件发生概率。下面给出折算结果与三种算法的对照。",
      },
      eventProbTable(view.event_probs),
      {
        kind: "table",
        title: "顶事件概率三种算法对照",
        headers: ["算法", "公式", "数值", "相对精确"],
        rows: [
          ["精确（BDD）", "不交化求和", formatProbFixed(view.top_exact), "基准"],
          ["首项近似", { math: sumK }, formatProbFixed(view.top_rare_event), deviation(view.top_rare_event, view.top_exact)],
          ["上界（MCUB）", { math: mcub }, formatProbFixed(view.top_upper_bound), deviation(view.top_upper_bound, view.top_exact)],
        ],
      },
      {
        kind: "para",
        text: "其中精确解由二元决策图（BDD）不交化求得；首项近似（各最小割集概率之和）与最小割集上界（MCUB）为常用的工程近似，二者均为精确解的上界，割集概率越小、相互越独立则近似越接近精确解。",
      },
    ];
  }
  const blocks: ProcessBlock[] = [
    {
      kind: "para",
      text: "本事故树含动态门，无法用静态布尔逻辑求解，故采用连续时间马尔可夫链（CTMC）对整树建模：以各基本事件的失效组合为状态，以失效率为状态间转移速率，经一致化（uniformization）在任务时间处求解顶事件概率。",
    },
    {
      kind: "para",
      text: `该 CTMC 共 ${view.total_states} 个状态，一致化率 Λ＝${expText(view.lambda, 2)}，任务时间 T＝${shortest(view.task_time)}，求解方法为 ${view.method}。求得顶事件发生概率为 ${formatProbFixed(view.top_probability)}，平均失效前时间 MTTF＝${mttfText(view.mttf)}。`,
    },
  ];
  if (view.total_states <= 16 && !view.truncated) {
    blocks.push({
      kind: "table",
      title: "状态空间",
      headers: ["状态", "已失效事件", "标记"],
      rows: view.states.map((s) => [
        "s" + s.index,
        s.failed_events.length ? s.failed_events.join("、") : "—",
        s.is_initial ? "初态" : s.is_top_failed ? "吸收·顶失效" : s.is_absorbing ? "吸收" : "",
      ]),
    });
    blocks.push({
      kind: "table",
      title: "状态转移",
      headers: ["从→到", "触发事件", "速率"],
      rows: view.transitions.map((t) => [`${t.from}→${t.to}`, t.event, expText(t.rate, 2)]),
    });
  } else {
    blocks.push({ kind: "para", text: `因状态空间较大（共 ${view.total_states} 个状态），此处不逐一列出状态与转移，仅给出上述关键计算量。` });
  }
  return blocks;
}

/**
 * The literature list, numbered, each entry under its condition; `sampledStatic`: a Monte Carlo run
 * of a static tree, which uses neither the diagram methods nor the importance measures.
 */
function references(dynamic: boolean, quantitative: boolean, monteCarlo: boolean, sampledStatic: boolean): string[] {
  const list = [
    "GB/T 7829—1987. 故障树分析程序. 北京: 中国标准出版社, 1987.",
    "IEC 61025:2006. Fault tree analysis (FTA), Edition 2.0. Geneva: International Electrotechnical Commission, 2006.",
    "VESELY W E, GOLDBERG F F, ROBERTS N H, et al. Fault Tree Handbook: NUREG-0492. Washington DC: U.S. Nuclear Regulatory Commission, 1981.",
  ];
  if (!dynamic && !sampledStatic) {
    list.push(
      "BRYANT R E. Graph-based algorithms for Boolean function manipulation. IEEE Transactions on Computers, 1986, C-35(8): 677–691.",
      "RAUZY A. New algorithms for fault trees analysis. Reliability Engineering & System Safety, 1993, 40(3): 203–211.",
    );
  }
  if (quantitative && !dynamic && !sampledStatic) {
    list.push(
      "BIRNBAUM Z W. On the importance of different components in a multicomponent system // KRISHNAIAH P R, ed. Multivariate Analysis II. New York: Academic Press, 1969: 581–592.",
      "FUSSELL J B. How to hand-calculate system reliability and safety characteristics. IEEE Transactions on Reliability, 1975, R-24(3): 169–174.",
      "VESELY W E. A time-dependent methodology for fault tree evaluation. Nuclear Engineering and Design, 1970, 13(2): 337–360.",
    );
  }
  if (dynamic) {
    list.push(
      "DUGAN J B, BAVUSO S J, BOYD M A. Dynamic fault-tree models for fault-tolerant computer systems. IEEE Transactions on Reliability, 1992, 41(3): 363–377.",
      "MONTANI S, PORTINALE L, BOBBIO A, et al. A tool for automatically translating dynamic fault trees into dynamic Bayesian networks // Annual Reliability and Maintainability Symposium (RAMS). IEEE, 2006.",
      "TANG Z, DUGAN J B. Minimal cut set/sequence generation for dynamic fault trees // Annual Symposium on Reliability and Maintainability (RAMS). Los Angeles, 2004: 207–213.",
    );
  }
  if (dynamic && !monteCarlo) {
    list.push(
      "JENSEN A. Markoff chains as an aid in the study of Markoff processes. Skandinavisk Aktuarietidskrift, 1953, 36: 87–91.",
      "FOX B L, GLYNN P W. Computing Poisson probabilities. Communications of the ACM, 1988, 31(4): 440–445.",
    );
  }
  if (monteCarlo) {
    list.push(
      "GILLESPIE D T. Exact stochastic simulation of coupled chemical reactions. The Journal of Physical Chemistry, 1977, 81(25): 2340–2361.",
      "DURGA RAO K, GOPIKA V, SANYASI RAO V V S, et al. Dynamic fault tree analysis using Monte Carlo simulation in probabilistic safety assessment. Reliability Engineering & System Safety, 2009, 94(4): 872–883.",
    );
  }
  return list.map((text, i) => `[${i + 1}] ${text}`);
}

/**
 * The sentence on the structure's weak points, from the single-event failures the run listed: the
 * first-order cut sets of a static tree, the first-order cut sequences of a dynamic one. Null where
 * the run listed neither, so that nothing is concluded from a list that was not computed.
 */
function weakPointSentence(cuts: SetListing, result: AnalyzeResult): string | null {
  let term: string;
  let singles: string[];
  if (cuts.kind === "listed") {
    term = "最小割集";
    singles = cuts.sets.filter((s) => s.length === 1).map((s) => s[0]);
  } else if (cuts.kind === "not_solved" && cuts.by === "dynamic" && result.min_cut_sequences.length > 0) {
    term = "最小割序";
    singles = result.min_cut_sequences.filter((s) => s.events.length === 1).map((s) => s.events[0]);
  } else {
    return null;
  }
  const firstOrder = sortIds([...new Set(singles)]);
  return firstOrder.length > 0
    ? `结构薄弱环节：本事故树存在一阶${term} ${firstOrder.length} 组（${firstOrder.join("、")}），任一相应基本事件单独发生即可导致顶事件，是系统最薄弱的环节，应优先通过消除危险源、增设冗余或联锁加以控制。`
    : `结构薄弱环节：本事故树无一阶${term}，顶事件的发生需两个及以上基本事件同时发生，系统具备一定的固有安全性；仍应重点关注低阶（如二阶）${term === "最小割集" ? "割集" : "割序"}所对应的基本事件组合。`;
}

function templateConclusion(result: AnalyzeResult, rows: readonly ImportanceSummaryRow[], cuts: SetListing): string[] {
  const q = result.quantitative;
  const sampled = cuts.kind === "not_solved" && cuts.by === "monte_carlo";
  const out: string[] = [];
  if (sampled) {
    out.push(
      "分析方法：本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集、最小径集与重要度，故不对结构薄弱环节与重点管控对象作出结论；如需识别，请改用精确或自动求解后重新导出报告。",
    );
  }
  const weak = weakPointSentence(cuts, result);
  if (weak) out.push(weak);
  const key = (q ? rankBy(rows, "fussellVesely") : rankBy(rows, "structural")).slice(0, 3);
  if (key.length > 0) {
    out.push(
      `优先管控对象：按${q ? "临界重要度" : "结构重要度"}排序，${key.join("、")} 对顶事件的影响最大，应重点落实监测、维护、检验与管理措施，降低其发生概率或提高其可靠性。`,
    );
  }
  if (q && sampled) {
    out.push(`降概率方向：当前顶事件发生概率为 ${formatProbFixed(q.top_probability)}（蒙特卡洛估计值）。降低各基本事件的发生概率可降低顶事件发生概率，措施的优先级宜在求得最小割集与重要度后确定。`);
  } else {
    out.push(
      q
        ? `降概率方向：当前顶事件发生概率为 ${formatProbFixed(q.top_probability)}${isMonteCarlo(result) ? "（蒙特卡洛估计值）" : ""}。针对上述重点事件采取防控措施、降低其发生概率，可有效降低顶事件发生概率，建议结合概率重要度确定投入优先级。`
        : "降概率方向：建议补充各基本事件的发生概率数据后开展定量分析，量化各基本事件对顶事件的贡献，为风险分级管控与措施投入优先级提供依据。",
    );
  }
  if (!sampled) {
    out.push("综合措施：应结合最小割集（事故途径）与最小径集（预防途径）分析结果，从消除危险源、增设安全屏障、完善管理制度与应急处置等方面制定针对性对策措施，形成纵深防御。");
  }
  return out;
}

/** The report's content. Claims exactness only for exact results; a Monte Carlo result is an estimate. */
export function buildReportModel(
  project: Project,
  result: AnalyzeResult,
  fields: ReportFields,
  options: { title?: string },
  processView: ProcessTrace | null,
  curveAvailable = false,
): ReportModel {
  const q = result.quantitative;
  const mc = isMonteCarlo(result);
  const dynamic = hasDynamicGates(project);
  const sampled = isSampledStatic(project, result);
  const cutListing = cutSetListing(project, result);
  const pathListing = pathSetListing(project, result);
  const subject = fields.subject?.trim() ?? "";
  const boundary = fields.boundary?.trim() ?? "";
  const author = fields.author?.trim() ?? "";
  const date = fields.date?.trim() ?? "";
  const overview: string[] = [];
  if (subject) overview.push(`本报告的分析对象为${subject}。`);
  if (boundary) overview.push(`系统边界与基本假设：${boundary}。`);
  overview.push(
    "事故树分析（Fault Tree Analysis，FTA）是一种自顶向下的演绎分析方法：以系统中不希望发生的事故（顶事件）为分析目标，逐层向下分析导致该事件发生的各种直接与间接原因，用逻辑门（与门、或门、表决门等）表示事件间的因果与逻辑关系，最终构成一棵以基本事件为底端的树状逻辑模型。",
    "基于事故树可开展定性分析（求解最小割集与最小径集，识别导致事故的各种途径与预防途径）与定量分析（在已知各基本事件发生概率时，计算顶事件发生概率并求解各基本事件的重要度）。",
    mc
      ? "本次分析使用 Tovra 事故树分析软件建模与计算，顶事件发生概率采用蒙特卡洛模拟估计，结果为统计估计值，其精度由采样次数决定，并以 95% 置信区间给出。"
      : "本次分析使用 Tovra 事故树分析软件建模与计算，顶事件发生概率与各类重要度均采用精确算法求解，结果为精确解而非近似估计。",
  );
  const authorDate = [author && "编制人：" + author, date && "日期：" + date].filter(Boolean).join("\u3000\u3000");

  const gateNodes = Object.values(project.tree.nodes).filter((n) => isGateNode(n));
  const gateById = new Map(gateNodes.map((n) => [n.id, n]));
  const gates = sortIds([...gateById.keys()]).map((id) => {
    const n = gateById.get(id)!;
    return { id, label: n.label, gateTypeLabel: gateTypeLabel(project, n) };
  });

  const cutEntries = cutListing.kind === "listed" ? sortedSets(cutListing.sets, q ? q.cut_set_probability : null) : [];
  const pathEntries = pathListing.kind === "listed" ? sortedSets(pathListing.sets, null) : [];
  const rows = importanceRows(result);
  const fvTop = rankBy(rows, "fussellVesely").slice(0, 3);

  let qualitativeOnly: string | null = null;
  if (!q) {
    const missing = sortIds(result.missing_prob_events);
    qualitativeOnly =
      missing.length === 0
        ? ""
        : `本次分析仅开展定性分析。如需开展定量分析（顶事件发生概率、概率重要度、临界重要度等），尚需补充下列基本事件的发生概率数据：${missing.join("、")}。`;
  }
  let topSentence: string | null = null;
  let mcSentence: string | null = null;
  if (q) {
    const p = formatProbFixed(q.top_probability);
    topSentence = mc
      ? `经蒙特卡洛模拟估计，本事故树顶事件的发生概率约为 ${p}。该值为统计估计值而非精确解，其 95% 置信区间见下文。`
      : `经精确概率计算，本事故树顶事件的发生概率为 ${p}。该值为精确解，而非近似估计。`;
    if (mc) {
      const s = q.top_probability_std_error!;
      const lower = Math.max(0, q.top_probability - 1.96 * s);
      const upper = Math.min(1, q.top_probability + 1.96 * s);
      mcSentence = `本次采用蒙特卡洛法求解，采样 ${project.mcTrials ?? DEFAULT_MC_TRIALS} 次。顶事件发生概率的点估计为 ${p}，95% 置信区间为 [${formatProbFixed(lower)}, ${formatProbFixed(upper)}]。`;
    }
  }
  const cutSeqsTotal = result.min_cut_sequences.length;

  return {
    title: options.title?.trim() || project.meta.name.trim() || "事故树",
    quantitative: q !== null,
    dynamic,
    gates,
    overviewParagraphs: overview,
    authorDate: authorDate || null,
    basicEvents: basicEventRows(project, result),
    cutSetsListed: cutListing.kind === "listed",
    cutSets: setRows(cutEntries),
    cutSetSentence: cutSetSentence(cutListing),
    pathSetsListed: pathListing.kind === "listed",
    pathSets: setRows(pathEntries),
    pathSetSentence: pathSetSentence(pathListing),
    qualitativeOnlyStatement: qualitativeOnly,
    topProbabilitySentence: topSentence,
    importance: rows.map((r) => ({
      event: r.event,
      structuralText: fixed3(r.structural),
      birnbaumText: fixed3(r.birnbaum),
      fussellVeselyText: fixed3(r.fussellVesely),
      rawText: fixed3(r.raw),
      rrwText: fixed3(r.rrw),
    })),
    importanceSentence:
      q && fvTop.length > 0
        ? `按临界重要度（Fussell-Vesely）排序，对顶事件发生贡献最大的基本事件依次为 ${fvTop.join("、")}，表明控制上述事件对降低顶事件发生概率最为有效，应作为安全管理与隐患治理的重点管控对象。`
        : null,
    importanceNotComputed: sampled ? SAMPLED_IMPORTANCE_SENTENCE : null,
    conclusion: templateConclusion(result, rows, cutListing),
    processBlocks: sampled ? sampledProcessBlocks(project, processView) : processBlocks(processView),
    references: references(dynamic, q !== null, mc, sampled),
    cutSeqs: cutSeqRows(result),
    cutSeqSentence:
      cutSeqsTotal > 0
        ? `本事故树含动态门，除最小割集外进一步给出最小割序 ${cutSeqsTotal} 组——即导致顶事件发生的基本事件失效顺序。存在时序约束者（如冷备：备件不先于主件失效）标注为"有序"，其余标注为"无序"。`
        : null,
    cutContrib: cutContribRows(result),
    mcConfidenceSentence: mcSentence,
    importanceApplicable: !dynamic,
    curveAvailable,
    cutSetsTotal: cutEntries.length,
    pathSetsTotal: pathEntries.length,
    cutSeqsTotal,
  };
}
