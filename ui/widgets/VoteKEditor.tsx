// The vote threshold k of n: a plain number field and two step buttons; every change reports k
// brought into 1..n (a text that is no integer counts as 1, so k is 1 when n is 0).
import { palette } from "../picture";
import "./styles";

export interface VoteKEditorProps {
  k: number;
  n: number;
  onChange(k: number): void;
}

export function clampK(value: number, n: number): number {
  return Math.max(1, Math.min(n, Number.isInteger(value) ? value : 1));
}

const stepStyle = {
  width: 18,
  height: 12,
  padding: 0,
  fontSize: 8,
  lineHeight: "10px",
  border: `1px solid ${palette.line}`,
  background: "#fff",
  color: palette.ink2,
  cursor: "pointer",
} as const;

export function VoteKEditor({ k, n, onChange }: VoteKEditorProps) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <span style={{ fontSize: 10.5, color: palette.ink3 }}>表决数 k（满足几项即触发）</span>
      <div style={{ display: "flex", alignItems: "center", gap: 4 }}>
        <input
          type="number"
          className="tovra-num-plain"
          aria-label="表决数 k"
          min={1}
          max={n}
          value={k}
          onChange={(e) => onChange(clampK(e.target.value.trim() === "" ? NaN : Number(e.target.value), n))}
          style={{ width: 38, color: palette.accent, fontWeight: 600, textAlign: "center", border: `1px solid ${palette.line}`, borderRadius: 4, padding: "2px 0" }}
        />
        <div style={{ display: "flex", flexDirection: "column", gap: 1 }}>
          <button type="button" aria-label="表决数加一" disabled={k >= n} onClick={() => onChange(clampK(k + 1, n))} style={stepStyle}>
            ▲
          </button>
          <button type="button" aria-label="表决数减一" disabled={k <= 1} onClick={() => onChange(clampK(k - 1, n))} style={stepStyle}>
            ▼
          </button>
        </div>
        <span style={{ fontSize: 12, color: palette.ink2 }}>{"/ " + n}</span>
      </div>
    </div>
  );
}
