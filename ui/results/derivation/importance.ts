// The derivation of the importance measures: structural, Birnbaum and Fussell–Vesely, with a
// worked example on the event of the highest Fussell–Vesely value.
// Needs the result's importance rows and the id texts. Pure.
import { importanceRows, subscriptId, texId, type AnalyzeResult, type ImportanceSummaryRow } from "../../analysis";
import { REFS, texNumber, threeDecimals, type Derivation, type DerivationStep } from "./derivationTypes";

type Measure = "structural" | "birnbaum" | "fussellVesely";

function eventLine(rows: readonly ImportanceSummaryRow[], measure: Measure): string {
  const shown = rows.slice(0, 6).map((r) => `${subscriptId(r.event)}=${threeDecimals(r[measure])}`);
  return "各事件：" + shown.join("，") + (rows.length > 6 ? " …" : "");
}

/** The derivation of the importance measures; null when the result has no importance rows. */
export function importanceDerivation(result: AnalyzeResult): Derivation | null {
  const rows = importanceRows(result);
  if (rows.length === 0) return null;
  const steps: DerivationStep[] = [
    {
      label: "结构重要度 $I^{\\mathrm{st}}_i$：只看结构、不看概率——事件 $i$ 处在多少个「一票定生死」的关键位置",
      tex: "I^{\\mathrm{st}}_i=\\frac{\\#\\{\\,\\text{使 }i\\text{ 临界的状态}\\,\\}}{2^{\\,n-1}}",
      note:
        `「$i$ 临界」指：固定其余 $n-1$ 个事件的某个开/关组合时，$i$ 一变、顶事件就跟着变（$i$ 是这组合的决定者）；分母 $2^{\\,n-1}$ 是其余事件的组合总数（本树 $n=${result.structural_importance.length}$）。取值 $0\\sim1$，越大越关键。` +
        eventLine(rows, "structural"),
      ref: REFS.birnbaum,
    },
  ];
  const quant = result.quantitative;
  const probabilistic = rows.some((r) => r.birnbaum !== undefined || r.fussellVesely !== undefined);
  if (quant && probabilistic) {
    const Q = quant.top_probability;
    let example: ImportanceSummaryRow | null = null;
    if (Q > 0) {
      for (const r of rows) {
        if (r.birnbaum === undefined || r.fussellVesely === undefined) continue;
        if (!example || r.fussellVesely > (example.fussellVesely as number)) example = r;
      }
    }
    let birnbaumExample = "";
    let fvExample = "";
    let exampleNote = "";
    if (example) {
      const B = example.birnbaum as number;
      const FV = example.fussellVesely as number;
      const Q0 = Q * (1 - FV);
      const Q1 = Q0 + B;
      const id = texId(example.event);
      birnbaumExample = ` \\\\ I^{B}_{${id}} &= \\underbrace{${texNumber(Q1)}}_{Q(q{=}1)} - \\underbrace{${texNumber(Q0)}}_{Q(q{=}0)} = ${texNumber(B)}`;
      fvExample = ` \\\\ I^{FV}_{${id}} &= \\frac{${texNumber(Q)} - ${texNumber(Q0)}}{${texNumber(Q)}} = ${FV.toFixed(3)}`;
      exampleNote = `第二行以临界重要度最高的 $${id}$ 为例代入。`;
    }
    steps.push(
      {
        label: "概率重要度 $I^{B}_i$（Birnbaum）：把 $i$ 从「必不发生」切到「必发生」，顶概率的增量——顶概率对 $i$ 的敏感度",
        tex: `\\begin{aligned} I^{B}_i &= \\frac{\\partial Q}{\\partial q_i}=Q(q_i{=}1)-Q(q_i{=}0)${birnbaumExample} \\end{aligned}`,
        note:
          `其中 $Q$＝顶事件概率 $F(T)=${texNumber(Q)}$；$q_i$＝事件 $i$ 的发生概率；$Q(q_i{=}1)$、$Q(q_i{=}0)$＝令 $i$ 必发生 / 必不发生时的顶概率。` +
          exampleNote +
          eventLine(rows, "birnbaum"),
        ref: REFS.birnbaum,
      },
      {
        label: "临界重要度 $I^{FV}_i$（Fussell–Vesely）：顶事件发生的场景里牵涉到 $i$ 的占比——$i$ 的贡献度",
        tex: `\\begin{aligned} I^{FV}_i &= \\frac{Q-Q(q_i{=}0)}{Q}${fvExample} \\end{aligned}`,
        note: "顶事件发生时「$i$ 也在其中」的条件占比；$=1$ 表示每条致顶路径都离不开 $i$。" + eventLine(rows, "fussellVesely"),
        ref: REFS.fussellVesely,
      },
    );
  }
  return { title: "重要度", steps };
}
