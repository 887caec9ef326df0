// One curve over time as an SVG line chart: the points' times as categories, the value as a
// monotone line without marks and one dot on the marked point. With a width and height it draws at
// that size (for a picture); without, it fills its box.
import { CartesianGrid, Line, LineChart, ReferenceDot, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { palette } from "../../picture";

export interface CurveChartProps<K extends string> {
  points: readonly ({ t: number } & Record<K, number | null>)[];
  valueKey: K;
  /** The series name in the tooltip. */
  name: string;
  format(value: number): string;
  /** The point that gets the dot. */
  marked: { t: number; value: number } | null;
  width?: number;
  height?: number;
}

const tickStyle = { fontSize: 10, fill: palette.ink3 };

export function CurveChart<K extends string>({ points, valueKey, name, format, marked, width, height }: CurveChartProps<K>) {
  const chart = (
    <LineChart data={points as unknown as Record<string, unknown>[]} width={width} height={height} margin={{ top: 8, right: 16, bottom: 4, left: 0 }}>
      <CartesianGrid stroke={palette.hairline} />
      <XAxis dataKey="t" type="category" tickFormatter={(t: number) => String(t)} tick={tickStyle} stroke={palette.line} />
      <YAxis width={64} tickFormatter={(v: number) => format(v)} tick={tickStyle} stroke={palette.line} />
      <Tooltip
        formatter={(value) => [typeof value === "number" ? format(value) : String(value), name]}
        labelFormatter={(t) => `t=${String(t)}`}
      />
      <Line type="monotone" dataKey={valueKey} name={name} stroke={palette.accent} strokeWidth={2} dot={false} activeDot={false} isAnimationActive={false} />
      {marked && <ReferenceDot x={marked.t} y={marked.value} r={4} fill={palette.accent} stroke="none" />}
    </LineChart>
  );
  if (width !== undefined && height !== undefined) return chart;
  return (
    <ResponsiveContainer width="100%" height="100%" minHeight={160}>
      {chart}
    </ResponsiveContainer>
  );
}
