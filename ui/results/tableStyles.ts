// The shared look of the result tables: cells, heads, pills and the monospace font.
import type { CSSProperties } from "react";
import { palette } from "../picture";

export const MONO = "ui-monospace, Menlo, Consolas, monospace";

export const tableStyle: CSSProperties = { width: "100%", borderCollapse: "collapse", fontSize: 12 };

export const headStyle: CSSProperties = {
  textAlign: "left",
  fontWeight: 600,
  color: palette.ink2,
  padding: "4px 6px",
  borderBottom: `1px solid ${palette.line}`,
  whiteSpace: "nowrap",
  background: palette.panel,
};

export const cellStyle: CSSProperties = { padding: "4px 6px", borderBottom: `1px solid ${palette.hairline}`, verticalAlign: "middle" };

export const pillStyle: CSSProperties = {
  display: "inline-block",
  padding: "0 7px",
  borderRadius: 9,
  fontSize: 11,
  lineHeight: "18px",
  background: palette.accentSoft,
  color: palette.accent,
  fontWeight: 600,
  whiteSpace: "nowrap",
};

export const warnBoxStyle: CSSProperties = {
  border: `1px solid ${palette.warn}`,
  background: palette.warnSoft,
  color: "#7A5A12",
  borderRadius: 8,
  padding: "8px 10px",
  marginTop: 10,
  fontSize: 12,
};

/** A tab or contents entry: the current one on the soft accent, in the accent, semi-bold. */
export function selectableStyle(on: boolean): CSSProperties {
  return {
    border: "none",
    borderRadius: 6,
    cursor: "pointer",
    fontSize: 12.5,
    background: on ? palette.accentSoft : "transparent",
    color: on ? palette.accent : palette.ink2,
    fontWeight: on ? 600 : 400,
  };
}
