// The conclusion block at the head of the analysis view: the project's name and method, the top
// probability, the summary sentence, the key figures and the key finding.
import type { ReactNode } from "react";
import { formatIdList, formatProb, type AnalyzeResult } from "../analysis";
import type { Project } from "../document";
import { palette } from "../picture";
import { dominantCutSet, keyFinding, methodTag, percentText, summarySentence } from "./conclusion";
import { IdLabel } from "./ids";
import { countText, mttfText } from "./resultTexts";
import { TermHelp } from "./TermHelp";
import { MONO } from "./tableStyles";

export interface ConclusionHeroProps {
  result: AnalyzeResult;
  project: Project;
  dynamic: boolean;
  /** The derivation button of the top probability, when a derivation exists. */
  onFx?: ReactNode;
}

function Figure({ caption, term, value, color }: { caption: string; term: string; value: string; color?: string }) {
  return (
    <div data-testid="hero-figure" style={{ minWidth: 108, background: "#fff", border: `1px solid ${palette.line}`, borderRadius: 9, padding: "7px 10px" }}>
      <div style={{ fontSize: 10, color: palette.ink3 }}>
        {caption}
        <TermHelp term={term} />
      </div>
      <div style={{ fontFamily: MONO, fontWeight: 700, fontSize: value.length > 10 ? 13 : 17, color: color ?? palette.ink }}>{value}</div>
    </div>
  );
}

export function ConclusionHero({ result, project, dynamic, onFx }: ConclusionHeroProps) {
  const q = result.quantitative;
  const dominant = dominantCutSet(result, dynamic);
  const finding = keyFinding(result);
  return (
    <div
      data-testid="conclusion-hero"
      style={{ margin: "-18px -24px 14px", padding: "18px 24px 16px", background: "linear-gradient(180deg, #fdf5fa, #fff)", borderBottom: `1px solid ${palette.line}` }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span style={{ fontSize: 16, fontWeight: 700 }}>{project.meta.name || "事故树"}</span>
        <span data-testid="method-tag" style={{ fontSize: 10.5, color: "#fff", background: palette.ink2, borderRadius: 4, padding: "1px 6px" }}>
          {methodTag(result, dynamic)}
        </span>
        <span style={{ flex: 1 }} />
        {onFx}
      </div>
      {q ? (
        <>
          <div style={{ marginTop: 10, color: palette.ink2, fontSize: 12 }}>{project.taskTime === undefined ? "顶事件不可靠度 F(T)" : `顶事件不可靠度 F(T=${project.taskTime})`}</div>
          <div data-testid="hero-top-prob" style={{ fontFamily: MONO, fontSize: 38, fontWeight: 800, color: palette.accent, lineHeight: 1.2 }}>
            {formatProb(q.top_probability)}
          </div>
        </>
      ) : (
        <div style={{ marginTop: 10, fontSize: 20, fontWeight: 700, color: palette.ink2 }}>仅定性分析</div>
      )}
      <div data-testid="hero-summary" style={{ maxWidth: 620, marginTop: 6, color: palette.ink2 }}>
        {summarySentence(result, project, dominant)}
      </div>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 8, marginTop: 10 }}>
        {q && <Figure caption="顶概率" term="topProb" value={formatProb(q.top_probability)} color={palette.accent} />}
        {q && <Figure caption="MTTF" term="mttf" value={mttfText(q.mttf)} />}
        {!dynamic && <Figure caption="最小割集" term="cutSet" value={countText(result.min_cut_sets.length)} />}
        {dominant && <Figure caption="主导割集" term="dominantCutSet" value={`{${formatIdList(dominant.ids)}} · ${percentText(dominant.share)}`} />}
      </div>
      {finding && (
        <div data-testid="key-finding" style={{ marginTop: 10, background: palette.accentSoft, borderRadius: 8, padding: "7px 10px", display: "flex", alignItems: "center", gap: 8 }}>
          <span style={{ width: 6, height: 6, borderRadius: 3, background: palette.accent, flex: "none" }} />
          <span>
            关键发现：临界重要度最高的是{" "}
            <b style={{ color: palette.accent }}>
              <IdLabel id={finding.event} />
            </b>
            （{finding.value.toFixed(3)}），是优先改进对象。
          </span>
        </div>
      )}
    </div>
  );
}
