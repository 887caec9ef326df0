// The importance measures of every event, sortable by each column.
import { useMemo, useState } from "react";
import { importanceRows, sortImportanceRows, type AnalyzeResult, type ImportanceMeasure } from "../analysis";
import { palette } from "../picture";
import { IdLabel } from "./ids";
import { importanceCell } from "./resultTexts";
import { TermHelp } from "./TermHelp";
import { cellStyle, headStyle, MONO, tableStyle } from "./tableStyles";

type ImportanceKey = "event" | ImportanceMeasure;

export const IMPORTANCE_COLUMNS: readonly { key: ImportanceKey; label: string }[] = [
  { key: "event", label: "事件" },
  { key: "structural", label: "结构重要度" },
  { key: "birnbaum", label: "Birnbaum" },
  { key: "fussellVesely", label: "Fussell-Vesely" },
  { key: "raw", label: "RAW" },
  { key: "rrw", label: "RRW" },
];

const MEASURES: readonly ImportanceMeasure[] = ["structural", "birnbaum", "fussellVesely", "raw", "rrw"];

export function ImportanceTable({ result }: { result: AnalyzeResult }) {
  const [sort, setSort] = useState<{ key: ImportanceKey; dir: "asc" | "desc" }>({ key: "structural", dir: "desc" });
  const rows = useMemo(() => sortImportanceRows(importanceRows(result), sort.key, sort.dir), [result, sort]);
  const click = (key: ImportanceKey) =>
    setSort((s) => (s.key === key ? { key, dir: s.dir === "asc" ? "desc" : "asc" } : { key, dir: key === "event" ? "asc" : "desc" }));
  return (
    <table style={tableStyle}>
      <thead>
        <tr>
          {IMPORTANCE_COLUMNS.map((c) => (
            <th key={c.key} data-testid={`imp-sort-${c.key}`} style={{ ...headStyle, cursor: "pointer", textAlign: c.key === "event" ? "left" : "right" }} onClick={() => click(c.key)}>
              {c.label}
              {c.key !== "event" && <TermHelp term={c.key} />}
              {sort.key === c.key && <span style={{ color: palette.accent, marginLeft: 2 }}>{sort.dir === "asc" ? "▲" : "▼"}</span>}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.event}>
            <td style={cellStyle}>
              <IdLabel id={r.event} />
            </td>
            {MEASURES.map((m) => (
              <td key={m} style={{ ...cellStyle, textAlign: "right", fontFamily: MONO }}>
                {importanceCell(r[m])}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
