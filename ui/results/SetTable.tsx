// The preview table of cut or path sets (the first `cap` rows, probabilities exact on click) with
// the button to the full table; or, for sets not listed, the note that says why in its place.
import { useEffect, useMemo, useState } from "react";
import { orderCounts } from "../analysis";
import { palette } from "../picture";
import { ExactValue } from "../widgets";
import { FullSetDialog } from "./FullSetDialog";
import { IdSet } from "./ids";
import { countText, setRows } from "./resultTexts";
import { prepareSetSearch } from "./setSearch";
import { TermHelp } from "./TermHelp";
import { cellStyle, headStyle, MONO, pillStyle, tableStyle } from "./tableStyles";

export interface SetTableProps {
  title: string;
  sets: string[][];
  probs?: number[] | null;
  cap?: number;
  term?: string;
  /** For sets that are not listed (too many, or not solved by the run's method): what stands instead. */
  note?: string | null;
}

export function SetTable({ title, sets, probs, cap = 12, term, note }: SetTableProps) {
  const [full, setFull] = useState(false);
  const hasProb = !!probs;
  const rows = useMemo(() => setRows(sets, probs), [sets, probs]);
  const counts = useMemo(() => orderCounts(sets), [sets]);
  const shown = rows.slice(0, cap);
  // The full table's search index is built while the preview is read.
  useEffect(() => (rows.length > cap ? prepareSetSearch(rows) : undefined), [rows, cap]);
  if (note) {
    return (
      <div data-testid="set-table">
        <div style={{ fontWeight: 700, marginBottom: 6 }}>
          {title}
          {term && <TermHelp term={term} />}
        </div>
        <div data-testid="set-table-note" style={{ color: palette.ink2, fontSize: 12.5 }}>
          {note}
        </div>
      </div>
    );
  }
  return (
    <div data-testid="set-table">
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 6, flexWrap: "wrap" }}>
        <span style={{ fontWeight: 700 }}>
          {title}
          {term && <TermHelp term={term} />}
        </span>
        <span style={pillStyle}>{countText(sets.length)}</span>
        <span style={{ flex: 1 }} />
        {counts.map((c) => (
          <span key={c.order} style={{ ...pillStyle, background: palette.well, color: palette.ink2 }}>
            {c.order} 阶 <b style={{ fontFamily: MONO }}>{c.count}</b>
          </span>
        ))}
      </div>
      {hasProb && sets.length > cap && <div style={{ color: palette.ink3, fontSize: 11.5, marginBottom: 4 }}>按发生概率降序 · 前 {cap}（主导）</div>}
      <table style={tableStyle}>
        <thead>
          <tr>
            <th style={{ ...headStyle, width: 36 }}>#</th>
            <th style={headStyle}>{title}</th>
            <th style={{ ...headStyle, width: 40 }}>阶</th>
            {hasProb && <th style={{ ...headStyle, textAlign: "right" }}>发生概率</th>}
          </tr>
        </thead>
        <tbody>
          {shown.map((r, i) => (
            <tr key={i}>
              <td style={{ ...cellStyle, color: palette.ink3 }}>{i + 1}</td>
              <td style={cellStyle}>
                <IdSet ids={r.set} />
              </td>
              <td style={{ ...cellStyle, fontFamily: MONO }}>{r.set.length}</td>
              {hasProb && <td style={{ ...cellStyle, textAlign: "right", fontFamily: MONO }}>{r.prob === undefined ? "—" : <ExactValue value={r.prob} />}</td>}
            </tr>
          ))}
        </tbody>
      </table>
      {sets.length > cap && (
        <button
          type="button"
          data-testid="set-table-all"
          onClick={() => setFull(true)}
          style={{ marginTop: 6, border: "none", background: "none", padding: 0, color: palette.accent, cursor: "pointer", fontSize: 12 }}
        >
          查看全部 {countText(sets.length)} 个 →
        </button>
      )}
      {full && <FullSetDialog title={title} rows={rows} hasProb={hasProb} onClose={() => setFull(false)} />}
    </div>
  );
}
