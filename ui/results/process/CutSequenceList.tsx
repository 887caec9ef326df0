// The table of a dynamic tree's minimal cut sequences: failure orders (or unordered sets), their
// size and probability with a bar relative to the most probable one.
import { Fragment } from "react";
import { formatProb, type CutSequence } from "../../analysis";
import { palette } from "../../picture";
import { IdLabel, IdSet } from "../ids";
import { TermHelp } from "../TermHelp";

export interface CutSequenceListProps {
  seqs: readonly CutSequence[];
  hasQuant?: boolean;
  cap?: number;
  /** The glossary entry whose help is shown beside the heading. */
  term?: string;
}

const th = { textAlign: "left", fontWeight: 600, color: palette.ink2, padding: "4px 8px", borderBottom: `1px solid ${palette.line}`, fontSize: 11.5 } as const;
const td = { padding: "3px 8px", borderBottom: `1px solid ${palette.hairline}`, fontSize: 12, color: palette.ink } as const;

function Order({ seq }: { seq: CutSequence }) {
  if (!seq.ordered) {
    return (
      <span>
        <IdSet ids={seq.events} />
        <span style={{ fontSize: 10.5, color: palette.ink3, marginLeft: 3 }}>·无序</span>
      </span>
    );
  }
  return (
    <span>
      {seq.events.map((id, i) => (
        <Fragment key={i}>
          {i > 0 && <b style={{ color: palette.accent, margin: "0 3px" }}>→</b>}
          <IdLabel id={id} />
        </Fragment>
      ))}
    </span>
  );
}

export function CutSequenceList({ seqs, hasQuant = true, cap = 20, term }: CutSequenceListProps) {
  if (seqs.length === 0) {
    return (
      <div data-testid="cutseq-empty" style={{ fontSize: 12.5, color: palette.ink3 }}>
        {hasQuant ? "割集过于复杂（割集数超上限或单个割集事件过多），精确割序不可用。" : "未设失效率或概率，动态门割序无法定量定序；请先补齐基本事件的失效率/概率。"}
      </div>
    );
  }
  const largest = Math.max(0, ...seqs.map((s) => s.probability ?? 0));
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <b style={{ fontSize: 12.5, color: palette.ink }}>最小割序</b>
        {term && <TermHelp term={term} />}
        <span style={{ fontSize: 11, background: palette.well, color: palette.ink2, borderRadius: 9, padding: "0 7px" }}>{seqs.length.toLocaleString("en-US")}</span>
      </div>
      {seqs.length > cap && <div style={{ fontSize: 11.5, color: palette.ink3 }}>{`按发生概率降序 · 前 ${cap}（主导）；其余为同割集的排列，概率相近`}</div>}
      <table style={{ borderCollapse: "collapse", width: "100%" }}>
        <thead>
          <tr>
            <th style={th}>#</th>
            <th style={th}>失效顺序</th>
            <th style={th}>阶</th>
            <th style={{ ...th, textAlign: "right" }}>发生概率</th>
          </tr>
        </thead>
        <tbody>
          {seqs.slice(0, cap).map((seq, i) => (
            <tr key={i} data-testid="cutseq-row">
              <td style={td}>{i + 1}</td>
              <td style={td}>
                <Order seq={seq} />
              </td>
              <td style={td}>{seq.events.length}</td>
              <td style={{ ...td, textAlign: "right", whiteSpace: "nowrap" }}>
                <span style={{ fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}>{seq.probability === null ? "—" : formatProb(seq.probability)}</span>
                {seq.probability !== null && largest > 0 && (
                  <span data-testid="cutseq-bar" style={{ display: "inline-block", verticalAlign: "middle", marginLeft: 6, width: 54, height: 6, borderRadius: 3, background: palette.accentSoft, overflow: "hidden" }}>
                    <span style={{ display: "block", height: 6, width: Math.max(4, (54 * seq.probability) / largest), background: palette.accent }} />
                  </span>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
