// The overview of the last analysis in the bottom panel: the top probability (exact, or the Monte
// Carlo estimate with its 95 % interval), the time to failure, the set counts, the house switches
// and the warnings of a constant top event or of events without probability.
import { compareIds, constantTopKind, engineCountText, formatProb, pathSetListing, sortIds, type AnalyzeResult } from "../analysis";
import { type Project } from "../document";
import { palette } from "../picture";
import { useActiveDoc } from "../store";
import { IdLabel } from "./ids";
import { MttfCard } from "./MttfCard";
import { countText, orderSummary, trialsOf } from "./resultTexts";
import { TermHelp } from "./TermHelp";
import { MONO, warnBoxStyle } from "./tableStyles";

export const NO_QUANT = "—（有基本事件未设概率）";
export const DYNAMIC_HINT = "动态计算 · Markov 求解（整树 CTMC）";
export const TOP_CONST_FALSE = "当前开关设置下顶事件不可能发生（检查屋形事件开关）";
export const TOP_CONST_TRUE = "顶事件必然发生，请检查屋形事件开关设置";

/** The method behind a Monte Carlo estimate. */
export function mcMethodText(project: Project): string {
  return project.solveMethod === "monte_carlo" ? "蒙特卡洛采样" : "Markov 状态过多，已自动改用蒙特卡洛采样";
}

/** The value line and the note under it of a Monte Carlo estimate. */
export function mcEstimateTexts(project: Project, top: number, stdError: number): { value: string; note: string } {
  const n = trialsOf(project);
  if (top === 0) return { value: "< " + formatProb(3 / n), note: `${mcMethodText(project)}·0 命中，低于采样分辨率（95% 上界 3/N，N=${n}）` };
  return { value: `≈ ${formatProb(top)} ± ${formatProb(1.96 * stdError)}`, note: `${mcMethodText(project)}·95% 置信（N=${n}）` };
}

/** "开关：H1=1　H2=0" for the project's house events, or null without any. */
export function houseSummary(project: Project): string | null {
  const houses = Object.values(project.tree.nodes)
    .filter((n) => n.kind === "house")
    .sort((a, b) => compareIds(a.id, b.id));
  if (houses.length === 0) return null;
  return "开关：" + houses.map((h) => `${h.id}=${h.state ? 1 : 0}`).join("\u3000");
}

const bigValue = { fontFamily: MONO, fontSize: 24, fontWeight: 700 } as const;

function MissingWarning({ ids, text }: { ids: string[]; text: string }) {
  if (ids.length === 0) return null;
  return (
    <div data-testid="missing-prob-warning" style={warnBoxStyle}>
      {ids.length}
      {text}
      {sortIds(ids).map((id) => (
        <span key={id} style={{ marginRight: 6 }}>
          {" "}
          <IdLabel id={id} />
        </span>
      ))}
    </div>
  );
}

export function ResultOverview({ result, dynamic }: { result: AnalyzeResult; dynamic: boolean }) {
  const project = useActiveDoc((d) => d?.project);
  if (!project) return null;
  const q = result.quantitative;
  if (dynamic) {
    const se = q?.top_probability_std_error;
    const mc = q && se !== null && se !== undefined ? mcEstimateTexts(project, q.top_probability, se) : null;
    return (
      <div data-testid="result-overview" data-layout="dynamic">
        <div style={{ color: palette.ink2 }}>
          顶事件不可靠度 @ 任务时间 T{project.taskTime !== undefined && ` = ${project.taskTime}`}
        </div>
        {!q && <div data-testid="result-top-prob">{NO_QUANT}</div>}
        {q && !mc && (
          <>
            <div data-testid="result-top-prob" style={bigValue}>
              {formatProb(q.top_probability)}
            </div>
            <div data-testid="dynamic-hint" style={{ color: palette.ink3, fontSize: 11.5 }}>
              {DYNAMIC_HINT}
            </div>
          </>
        )}
        {mc && (
          <>
            <div data-testid="result-top-prob" style={bigValue}>
              {mc.value}
            </div>
            <div data-testid="mc-approx-note" style={{ color: palette.ink3, fontSize: 11.5 }}>
              {mc.note}
            </div>
          </>
        )}
        <MttfCard mttf={q?.mttf} />
        <MissingWarning ids={result.missing_prob_events} text=" 个基本事件未设概率，概率不可用：" />
      </div>
    );
  }
  const constant = constantTopKind(result);
  const houses = houseSummary(project);
  const cutOrders = orderSummary(result.min_cut_sets);
  const paths = pathSetListing(project, result);
  return (
    <div data-testid="result-overview" data-layout="static">
      <div style={{ color: palette.ink2 }}>
        顶事件概率
        <TermHelp term="topProb" />
      </div>
      <div data-testid="result-top-prob" style={q ? bigValue : undefined}>
        {q ? formatProb(q.top_probability) : NO_QUANT}
      </div>
      <MttfCard mttf={q?.mttf} />
      <div data-testid="result-set-counts" style={{ marginTop: 10 }}>
        最小割集数
        <TermHelp term="cutSet" /> <b>{countText(result.min_cut_sets.length)}</b>
        {result.min_cut_sets.length > 0 && `（${cutOrders}）`}
        {"　"}最小径集数{" "}
        {paths.kind === "unlisted" ? (
          <span data-testid="path-sets-unlisted">
            <b>{engineCountText(paths.count)}</b>（过多，未列出）
          </span>
        ) : (
          <b>{countText(result.min_path_sets.length)}</b>
        )}
      </div>
      {houses && (
        <div data-testid="house-summary" style={{ marginTop: 6, color: palette.ink2 }}>
          {houses}
        </div>
      )}
      {constant === "const_false" && (
        <div data-testid="top-const-false" style={warnBoxStyle}>
          {TOP_CONST_FALSE}
        </div>
      )}
      {constant === "const_true" && (
        <div data-testid="top-const-true" style={warnBoxStyle}>
          {TOP_CONST_TRUE}
        </div>
      )}
      <MissingWarning ids={result.missing_prob_events} text=" 个基本事件未设概率，概率/重要度不可用：" />
    </div>
  );
}
