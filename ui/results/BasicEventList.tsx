// The table of the project's leaf events (basic, undeveloped, conditional) in node order: id, name,
// kind, the value entered and the probability in effect at the mission time.
import { formatProb } from "../analysis";
import type { Project } from "../document";
import { eventRows, effectiveProb, type EventRow } from "../widgets";
import { IdLabel } from "./ids";
import { cellStyle, headStyle, MONO, tableStyle } from "./tableStyles";

/** The "输入" cell: "λ=1.0e-4" in rate mode, "P=0.01" in fixed mode, "—" without a value. */
export function eventInputText(row: EventRow): string {
  if (row.probMode === "rate") return typeof row.rate === "number" ? "λ=" + row.rate.toExponential(1) : "—";
  return typeof row.prob === "number" ? "P=" + String(row.prob) : "—";
}

export function BasicEventList({ project }: { project: Project }) {
  const rows = eventRows(project).filter((r) => r.isLeaf);
  return (
    <table style={tableStyle}>
      <thead>
        <tr>
          <th style={headStyle}>编号</th>
          <th style={headStyle}>名称</th>
          <th style={headStyle}>类型</th>
          <th style={headStyle}>输入</th>
          <th style={{ ...headStyle, textAlign: "right" }}>发生概率 q</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => {
          const q = effectiveProb(r.probMode, r.prob, r.rate, project.taskTime);
          return (
            <tr key={r.id}>
              <td style={cellStyle}>
                <IdLabel id={r.id} />
              </td>
              <td style={cellStyle}>{r.label}</td>
              <td style={cellStyle}>{r.kindLabel}</td>
              <td style={{ ...cellStyle, fontFamily: MONO }}>{eventInputText(r)}</td>
              <td style={{ ...cellStyle, textAlign: "right", fontFamily: MONO }}>{q === null ? "—" : formatProb(q)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
