// The derivation of a dynamic tree's top probability through its Markov chain: the states, the
// generator matrix of a small chain, the uniformization and the transient solution.
// Needs the engine's process view records and the id texts. Pure.
import { formatIdList, type ProcessState, type ProcessTrace } from "../../analysis";
import { groupDigits, missionTimeF, REFS, texNumber, type Derivation, type DerivationStep } from "./derivationTypes";

type DynamicTrace = Extract<ProcessTrace, { kind: "dynamic" }>;

/** The matrix is written out for at most this many states. */
const MATRIX_STATES = 5;
const NOTE_STATES = 10;

function stateText(s: ProcessState): string {
  const set = s.failed_events.length > 0 ? "{" + formatIdList(s.failed_events) + "}" : "∅";
  const tag = s.is_top_failed ? "（顶失效·吸收）" : s.is_absorbing ? "（吸收）" : "";
  return `s${s.index} = ${set}${tag}`;
}

function matrixEntry(x: number): string {
  if (x === 0) return "0";
  return x > 0 ? texNumber(x) : "-" + texNumber(-x);
}

/** Q of a small untruncated chain: rates off the diagonal, minus each row's total on it; null otherwise. */
export function generatorMatrixTex(process: DynamicTrace): string | null {
  const n = process.states.length;
  if (n > MATRIX_STATES || process.truncated) return null;
  const q = Array.from({ length: n }, () => new Array<number>(n).fill(0));
  for (const t of process.transitions) if (t.from < n && t.to < n) q[t.from][t.to] += t.rate;
  for (let i = 0; i < n; i++) {
    let out = 0;
    for (let j = 0; j < n; j++) if (j !== i) out += q[i][j];
    q[i][i] = -out;
  }
  return "Q=\\begin{pmatrix} " + q.map((row) => row.map(matrixEntry).join(" & ")).join(" \\\\ ") + " \\end{pmatrix}";
}

/** The derivation of the Markov solution; null unless the process view is a dynamic one. */
export function markovDerivation(process: ProcessTrace | null | undefined): Derivation | null {
  if (!process || process.kind !== "dynamic") return null;
  const listed = process.states.length;
  const total = process.total_states;
  const texts = process.states.map(stateText);

  const statesStep: DerivationStep = {
    label: `列状态（各基本事件的失效组合，共 ${groupDigits(total)} 个）`,
    note: texts.slice(0, NOTE_STATES).join("，") + (listed > NOTE_STATES ? " …" : ""),
  };
  if (listed > NOTE_STATES) {
    const lines = [...texts];
    if (total > listed) lines.push(`… 共 ${groupDigits(total)} 个状态，引擎仅回传前 ${groupDigits(listed)}（PROCESS_STATE_CAP 截断）`);
    statesStep.more = {
      label: process.truncated ? `展开前 ${groupDigits(listed)} 个（共 ${groupDigits(total)}，已截断）` : `查看全部 ${groupDigits(listed)} 个状态`,
      lines,
    };
  }

  const matrix = generatorMatrixTex(process);
  const matrixStep: DerivationStep = matrix
    ? { label: "生成矩阵 Q（元素=状态间转移速率，对角=负的总出率）", tex: matrix }
    : { label: "生成矩阵 Q（状态较多，此处略）", note: `对角 = 负的总出率；共 ${total} 个状态${process.truncated ? "（已截断）" : ""}。` };

  return {
    title: "顶事件概率（马尔可夫）",
    steps: [
      statesStep,
      matrixStep,
      {
        label: "一致化（uniformization）：连续时间 CTMC → 离散步",
        tex: "\\Lambda=\\max_i\\!\\sum_{j\\ne i} q_{ij},\\quad P=I+\\frac{Q}{\\Lambda}",
        note: `$\\Lambda=${texNumber(process.lambda)}$`,
        ref: REFS.uniformization,
      },
      {
        label: "瞬态解（Fox–Glynn 稳定泊松加权）",
        tex: "\\pi(t)=\\sum_{k\\ge0}\\mathrm{pois}(k;\\Lambda t)\\,\\pi_0\\,P^{k}",
        note: `在 $t=T=${process.task_time}$ 处对"顶失效"吸收态求和 → 顶概率。`,
        ref: REFS.foxGlynn,
      },
    ],
    result: { tex: `${missionTimeF(process.task_time)} = ${texNumber(process.top_probability)}` },
  };
}
