// The failure probability of every node of the active project (conditional events left out), by
// probability, with the node's share of the top probability as a bar (full at 100 %) and as a number
// (uncapped, so an event more likely than the top says by how much).
import { useMemo, useState } from "react";
import { formatProb, type AnalyzeResult } from "../analysis";
import { palette } from "../picture";
import { useActiveDoc } from "../store";
import { IdLabel } from "./ids";
import { nodeKindPill, nodeProbRows, topShare, topShareText } from "./resultTexts";
import { cellStyle, headStyle, MONO, tableStyle } from "./tableStyles";

export const NODEPROB_EMPTY = "—（蒙特卡洛近似树或有基本事件未设概率，节点概率不可用）";

export function NodeProbTable({ result }: { result: AnalyzeResult }) {
  const project = useActiveDoc((d) => d?.project);
  const [dir, setDir] = useState<"asc" | "desc">("desc");
  const rows = useMemo(() => (project ? nodeProbRows(project, result, dir) : []), [project, result, dir]);
  if (result.node_probabilities.length === 0 || !project) {
    return (
      <div data-testid="nodeprob-empty" style={{ color: palette.ink3 }}>
        {NODEPROB_EMPTY}
      </div>
    );
  }
  const top = result.quantitative?.top_probability;
  return (
    <table style={tableStyle}>
      <thead>
        <tr>
          <th style={headStyle}>节点</th>
          <th style={headStyle}>类型</th>
          <th style={{ ...headStyle, textAlign: "right" }}>
            <button
              type="button"
              data-testid="nodeprob-sort"
              onClick={() => setDir((d) => (d === "desc" ? "asc" : "desc"))}
              style={{ border: "none", background: "none", padding: 0, font: "inherit", color: "inherit", cursor: "pointer" }}
            >
              失效概率 {dir === "desc" ? "▼" : "▲"}
            </button>
          </th>
          <th style={{ ...headStyle, width: 124 }}>占顶比</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => {
          const share = topShare(r.prob, top);
          const pill = nodeKindPill(r.kind);
          return (
            <tr key={r.id} data-testid="nodeprob-row">
              <td style={cellStyle}>
                <span style={{ fontFamily: MONO, fontSize: 11, color: palette.ink2, marginRight: 6 }}>
                  <IdLabel id={r.id} />
                </span>
                {r.label}
              </td>
              <td style={cellStyle}>
                {pill && (
                  <span style={{ fontSize: 10.5, padding: "0 6px", borderRadius: 8, background: palette.well, color: palette.ink2, whiteSpace: "nowrap" }}>{pill}</span>
                )}
              </td>
              <td style={{ ...cellStyle, textAlign: "right", fontFamily: MONO, color: palette.accent }}>{formatProb(r.prob)}</td>
              <td style={{ ...cellStyle, width: 124 }}>
                <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
                  <div style={{ flex: 1, minWidth: 40, height: 6, borderRadius: 3, background: palette.well, overflow: "hidden" }}>
                    {share !== null && <div style={{ width: `${share * 100}%`, height: "100%", background: palette.accent }} />}
                  </div>
                  <span data-testid="nodeprob-share" style={{ flex: "none", minWidth: 44, textAlign: "right", fontFamily: MONO, fontSize: 10.5, color: palette.ink2 }}>
                    {topShareText(r.prob, top)}
                  </span>
                </div>
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
