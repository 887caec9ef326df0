// The derivation of a static tree's exact top probability: the events' probabilities, the cut
// sets' probabilities and their union by inclusion–exclusion, up to the engine's value.
// Needs the project model, the event rows and the id texts. Pure.
import { sortIds, texId, type AnalyzeResult } from "../../analysis";
import type { Project } from "../../document";
import { effectiveProb, eventRows } from "../../widgets";
import { groupDigits, missionTimeF, texNumber, texNumberShort, texSet, type Derivation, type DerivationStep } from "./derivationTypes";

/** Inclusion–exclusion terms are expanded for 2 up to this many cut sets. */
const MAX_TERM_SETS = 60;

interface CutRow {
  ids: string[];
  prob: number;
}

/** "t1 + t2 + … = total"; past four terms only the first three, \cdots and the last. */
function sumLine(terms: readonly string[], total: string): string {
  const shown = terms.length > 4 ? [...terms.slice(0, 3), "\\cdots", terms[terms.length - 1]] : terms;
  return `${shown.join(" + ")} = ${total}`;
}

/** Probabilities of every pair and (from three sets on) every triple of cut sets; null when some q is unknown. */
function overlapTerms(rows: readonly CutRow[], q: ReadonlyMap<string, number | null>): { pairs: number[]; triples: number[] } | null {
  if (rows.some((r) => r.ids.some((id) => typeof q.get(id) !== "number"))) return null;
  const product = (sets: readonly CutRow[]) => {
    let p = 1;
    for (const id of new Set(sets.flatMap((s) => s.ids))) p *= q.get(id) as number;
    return p;
  };
  const pairs: number[] = [];
  const triples: number[] = [];
  for (let i = 0; i < rows.length; i++) {
    for (let j = i + 1; j < rows.length; j++) {
      pairs.push(product([rows[i], rows[j]]));
      for (let l = j + 1; l < rows.length; l++) triples.push(product([rows[i], rows[j], rows[l]]));
    }
  }
  return { pairs, triples };
}

const sum = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0);
const highestFirst = (xs: readonly number[]) => [...xs].sort((a, b) => b - a);
const short6 = (x: number) => texNumberShort(x, 6);

function unionStep(rows: readonly CutRow[], probs: readonly number[], q: ReadonlyMap<string, number | null>, top: number): DerivationStep {
  const setTerms = rows.map((r) => short6(r.prob));
  const s1 = sum(probs);
  const n = rows.length;
  if (n === 1) {
    return {
      label: "顶事件概率：仅一个最小割集，其概率即顶事件概率",
      tex: `\\begin{aligned} P(T) &= P(K_1) = ${short6(rows[0].prob)} \\\\ &= ${texNumber(top)} \\end{aligned}`,
      note: "只有一个最小割集 $K_1$：顶事件发生当且仅当它的成员全部发生，故 $P(T)=P(K_1)$，无需容斥展开。",
    };
  }
  if (n === 0) {
    return {
      label: "顶事件概率：没有最小割集，顶事件不会发生",
      tex: `P(T) = ${texNumber(top)}`,
      note: "没有任何事件组合能导致顶事件，故其概率为 0。",
    };
  }
  const terms = n <= MAX_TERM_SETS ? overlapTerms(rows, q) : null;
  if (!terms) {
    return {
      label: "顶事件概率：各割集之并（容斥原理；割集过多，示首项）",
      tex: `\\begin{aligned} P(T) &= \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots \\\\ \\sum_i P(K_i) &= ${sumLine(setTerms, short6(s1))} \\end{aligned}`,
      note: `共 ${groupDigits(n)} 个割集，重叠项数过多、无法逐一展开；上式仅列首项（各割集概率之和），精确解已减去全部重叠，经等价的 BDD 不交化求得 $=${texNumber(top)}$（见下方结论）。`,
    };
  }
  const s2 = sum(terms.pairs);
  if (s2 === 0) {
    return {
      label: "顶事件概率：各割集之并（两两不相交，首项即精确解）",
      tex: `\\begin{aligned} P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) \\\\ &= ${sumLine(setTerms, texNumber(top))} \\end{aligned}`,
      note: "各最小割集两两不相交、无重叠，故各割集概率之和即为精确解。",
    };
  }
  const hasTriples = terms.triples.length > 0;
  const s3 = sum(terms.triples);
  const lines = [
    "P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots",
    `\\sum_i P(K_i) &= ${sumLine(setTerms, short6(s1))}`,
    `\\sum_{i<j} P(K_i\\cap K_j) &= ${sumLine(highestFirst(terms.pairs).map(short6), short6(s2))}`,
  ];
  if (hasTriples) lines.push(`\\sum_{i<j<l} P(K_i\\cap K_j\\cap K_l) &= ${sumLine(highestFirst(terms.triples).map(short6), short6(s3))}`);
  if (n > 3) lines.push("\\vdots\\ & \\qquad \\vdots");
  lines.push(`P(T) &= ${short6(s1)} - ${short6(s2)}${hasTriples ? ` + ${short6(s3)}` : ""}${n > 3 ? " - \\cdots" : ""} = ${texNumber(top)}`);
  const lead =
    n > 3
      ? '逐阶代入：首项"各割集概率之和"，减"两两同时发生"，加回"三三同时发生"；四阶及以上重叠数值极小，已并入精确解。'
      : '逐阶代入：首项"各割集概率之和"，减"两两同时发生"，加回"三三同时发生"，合并即得精确解。';
  return {
    label: "顶事件概率：各割集之并（容斥原理逐阶展开）",
    tex: `\\begin{aligned} ${lines.join(" \\\\ ")} \\end{aligned}`,
    note: lead + "其中 $K_i\\cap K_j$ 表两割集事件全部同时发生、概率取相应 $q$ 之积（如 $\\{X_1\\}\\cap\\{X_3,X_4\\}=\\{X_1,X_3,X_4\\}\\Rightarrow q_1q_3q_4$）。引擎以等价的 BDD 不交化求得同一结果。",
  };
}

/** The derivation of a static exact top probability; null without quantities or for a Monte Carlo estimate. */
export function topProbabilityDerivation(result: AnalyzeResult, project: Project): Derivation | null {
  const quant = result.quantitative;
  if (!quant || quant.top_probability_std_error != null) return null;
  const leaves = eventRows(project).filter((r) => r.isLeaf);
  const q = new Map<string, number | null>(leaves.map((r) => [r.id, effectiveProb(r.probMode, r.prob, r.rate, project.taskTime)]));
  const hasRateLeaves = leaves.some((r) => r.probMode === "rate" && typeof r.rate === "number");
  const steps: DerivationStep[] = [];

  const qTex = (id: string) => {
    const v = q.get(id);
    return typeof v === "number" ? texNumber(v) : "\\text{—}";
  };
  const eventNote =
    leaves
      .slice(0, 6)
      .map((r) => `$q(${texId(r.id)}) = ${qTex(r.id)}$`)
      .join("，") + (leaves.length > 6 ? " …" : "");
  steps.push(
    hasRateLeaves
      ? { label: "基本事件失效概率折算（速率事件按任务时间 T 折算）", tex: "q_i = 1 - e^{-\\lambda_i T}", note: eventNote }
      : { label: "基本事件失效概率", note: eventNote },
  );

  const probs = result.min_cut_sets.map((_, i) => quant.cut_set_probability[i] ?? 0);
  const rows: CutRow[] = result.min_cut_sets
    .map((set, i) => ({ ids: sortIds(set), prob: probs[i] }))
    .sort((a, b) => b.prob - a.prob);
  const lines = rows.slice(0, 3).map((r) => {
    const factors = r.ids
      .map((id) => {
        const v = q.get(id);
        return typeof v === "number" ? texNumberShort(v, 6) : "?";
      })
      .join("\\cdot ");
    return `P(${texSet(r.ids)}) &= ${factors} = ${short6(r.prob)}`;
  });
  if (rows.length > lines.length) lines.push("\\vdots\\ & \\qquad \\vdots");
  steps.push({
    label: `各最小割集概率（共 ${groupDigits(rows.length)} 组，示概率最大的前 ${Math.min(3, rows.length)} 条）`,
    tex: `\\begin{aligned} P(K_i) &= \\prod_{e\\in K_i} q_e${lines.length > 0 ? " \\\\ " + lines.join(" \\\\ ") : ""} \\end{aligned}`,
    note: "其中 $K_i$ 表示第 $i$ 个最小割集——一组底事件，它们同时发生即导致顶事件；$q_e$ 为其成员 $e$ 的失效概率，上式为各成员概率之积（底事件相互独立）。",
  });

  steps.push(unionStep(rows, probs, q, quant.top_probability));
  return {
    title: "顶事件概率",
    steps,
    result: { tex: `${missionTimeF(project.taskTime)} = ${texNumber(quant.top_probability)}` },
  };
}
