// The figures of the conclusion block: the method tag, the dominant cut set with its share, the
// event of highest Fussell–Vesely importance and the summary sentence. Needs ../analysis. Pure.
import { formatIdList, formatProb, importanceRows, sortIds, type AnalyzeResult } from "../analysis";
import type { Project } from "../document";

/** The method tag of a result laid out as dynamic or static. */
export function methodTag(result: AnalyzeResult, dynamic: boolean): string {
  const se = result.quantitative?.top_probability_std_error;
  if (se !== null && se !== undefined) return "蒙特卡洛近似";
  return dynamic ? "动态树 · CTMC 精确" : "静态树 · BDD 精确";
}

export interface DominantCutSet {
  ids: string[];
  /** Its probability over the sum of all cut-set probabilities (0 when that sum is 0). */
  share: number;
}

/** The cut set of greatest probability (the first on ties), for static results with probabilities. */
export function dominantCutSet(result: AnalyzeResult, dynamic: boolean): DominantCutSet | null {
  const q = result.quantitative;
  if (dynamic || !q || result.min_cut_sets.length === 0) return null;
  let best = 0;
  let sum = 0;
  q.cut_set_probability.forEach((p, i) => {
    sum += p;
    if (p > q.cut_set_probability[best]) best = i;
  });
  const p = q.cut_set_probability[best] ?? 0;
  return { ids: sortIds(result.min_cut_sets[best]), share: sum === 0 ? 0 : p / sum };
}

/** The event of greatest Fussell–Vesely importance (the first on ties). */
export function keyFinding(result: AnalyzeResult): { event: string; value: number } | null {
  let found: { event: string; value: number } | null = null;
  for (const row of importanceRows(result)) {
    if (row.fussellVesely === undefined) continue;
    if (!found || row.fussellVesely > found.value) found = { event: row.event, value: row.fussellVesely };
  }
  return found;
}

export const percentText = (share: number) => `${Math.round(share * 100)}%`;

/** The sentence under the top probability; the mission-time clause only when the project has a mission time. */
export function summarySentence(result: AnalyzeResult, project: Project, dominant: DominantCutSet | null): string {
  const q = result.quantitative;
  if (!q) return "缺基本事件发生概率，本次仅定性分析（见下方明细）。";
  const within = project.taskTime === undefined ? "" : `任务时间 T=${project.taskTime} 内，`;
  const tail = dominant ? `；主导割集 {${formatIdList(dominant.ids)}}（占 ${percentText(dominant.share)}）` : "";
  return `${within}顶事件发生概率 ${formatProb(q.top_probability)}${tail}。`;
}
