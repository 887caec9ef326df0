// A segmented switch: equally wide buttons on a well, the current one raised; a click reports its
// value, also for the current one.
import { palette } from "../picture";

export interface SegmentOption<V extends string> {
  v: V;
  t: string;
}

export interface SegmentedControlProps<V extends string> {
  /** The current value; null (or a value of no option) presses none. */
  value: V | null;
  options: readonly SegmentOption<V>[];
  onChange(v: V): void;
  compact?: boolean;
  testIdPrefix?: string;
  title?: string;
  width?: number;
}

export function SegmentedControl<V extends string>({ value, options, onChange, compact, testIdPrefix, title, width }: SegmentedControlProps<V>) {
  return (
    <div
      role="group"
      title={title}
      style={{ display: "flex", background: palette.well, borderRadius: compact ? 6 : 7, padding: 2, gap: 2, width, boxSizing: "border-box" }}
    >
      {options.map((o) => {
        const on = o.v === value;
        return (
          <button
            key={o.v}
            type="button"
            aria-pressed={on}
            data-testid={testIdPrefix ? testIdPrefix + "-" + o.v : undefined}
            onClick={() => onChange(o.v)}
            style={{
              flex: "1 1 0",
              minWidth: 0,
              border: "none",
              borderRadius: compact ? 5 : 6,
              padding: compact ? "2px 4px" : "4px 6px",
              fontSize: compact ? 10.5 : 11.5,
              cursor: "pointer",
              whiteSpace: "nowrap",
              background: on ? "#fff" : "transparent",
              color: on ? palette.ink : palette.ink2,
              fontWeight: on ? 600 : 400,
              boxShadow: on ? "0 1px 2px rgba(20, 26, 38, 0.12)" : "none",
            }}
          >
            {o.t}
          </button>
        );
      })}
    </div>
  );
}
