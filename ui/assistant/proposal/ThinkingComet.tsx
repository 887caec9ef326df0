// The comet that runs round a node's outline while the model thinks about its causes: three
// tapered layers (a blurred glow, the body, a white core) redrawn on animation frames, beside a
// still dashed copy of the orbit that alone shows when the user prefers reduced motion (then no
// frame runs at all). The outline geometry is pure and measured on the orbit path itself.
import { useEffect, useRef, type ReactNode } from "react";

export const cometParams = { k: 0.62, p: 2.4, halfW: 1.3, tail: 0.14, dur: 1.7, glow: 2, samples: 72 } as const;

export interface CometLayer {
  tailFactor: number;
  widthFactor: number;
  fill: string;
  opacity: number;
  blurred: boolean;
}

export const cometLayers: readonly CometLayer[] = [
  { tailFactor: 1, widthFactor: 1.5, fill: "#EF5FB0", opacity: 0.4, blurred: true },
  { tailFactor: 0.88, widthFactor: 1, fill: "#EF5FB0", opacity: 1, blurred: false },
  { tailFactor: 0.72, widthFactor: 0.86, fill: "#FFFFFF", opacity: 1, blurred: false },
];

const U_STAR = cometParams.k / (cometParams.k + cometParams.p);
const BUMP_MAX = U_STAR ** cometParams.k * (1 - U_STAR) ** cometParams.p;

/** The comet's width profile along its length: 0 at both ends, 1 at its widest. */
export function bump(u: number): number {
  if (u <= 0 || u >= 1) return 0;
  return (u ** cometParams.k * (1 - u) ** cometParams.p) / BUMP_MAX;
}

export interface Point {
  x: number;
  y: number;
}

const mod = (a: number, m: number) => ((a % m) + m) % m;
const fmt = (v: number) => v.toFixed(2);

/**
 * The outline of one layer whose head stands at `head` along a path of length `length` (point
 * lookup `at`), with the given tail length and width factor.
 */
export function cometOutline(at: (d: number) => Point, length: number, head: number, tail: number, widthFactor: number): string {
  const n = cometParams.samples;
  const left: string[] = [];
  const right: string[] = [];
  for (let i = 0; i <= n; i++) {
    const s = (i / n) ** 1.4;
    const d = mod(mod(head - s * tail, length) + length, length);
    const p = at(d);
    const q = at(mod(d + 0.6, length));
    const len = Math.hypot(q.x - p.x, q.y - p.y) || 1;
    const dx = (q.x - p.x) / len;
    const dy = (q.y - p.y) / len;
    const w = cometParams.halfW * widthFactor * bump(s);
    left.push(`${fmt(p.x - dy * w)},${fmt(p.y + dx * w)}`);
    right.push(`${fmt(p.x + dy * w)},${fmt(p.y - dx * w)}`);
  }
  const points = [...left, ...right.reverse()];
  return `M ${points[0]} L ${points.slice(1).join(" L ")} Z`;
}

/** The head's place along the orbit at a time (ms): one round every 1.7 s. */
export function cometHead(timeMs: number, length: number): number {
  const period = cometParams.dur * 1000;
  return (mod(timeMs, period) / period) * length;
}

function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** The comet on its orbit (an SVG path in the canvas's coordinates), in the accent colour's track. */
export function ThinkingComet({ orbit, color }: { orbit: string; color: string }): ReactNode {
  const track = useRef<SVGPathElement | null>(null);
  const layers = useRef<(SVGPathElement | null)[]>([]);

  useEffect(() => {
    const path = track.current;
    if (!path || typeof path.getTotalLength !== "function" || prefersReducedMotion()) return;
    const length = path.getTotalLength();
    if (!(length > 0)) return;
    const at = (d: number): Point => {
      const p = path.getPointAtLength(d);
      return { x: p.x, y: p.y };
    };
    let frame = 0;
    const draw = (now: number) => {
      const head = cometHead(now, length);
      cometLayers.forEach((layer, i) => {
        layers.current[i]?.setAttribute("d", cometOutline(at, length, head, cometParams.tail * length * layer.tailFactor, layer.widthFactor));
      });
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [orbit]);

  return (
    <g data-testid="ghost-comet" pointerEvents="none">
      <path data-testid="comet-track" ref={track} d={orbit} fill="none" stroke="none" />
      <path className="tovra-comet-static" d={orbit} fill="none" stroke={color} strokeWidth={1.6} strokeDasharray="4 5" opacity={0.7} />
      {cometLayers.map((layer, i) => (
        <path
          key={i}
          className="tovra-comet"
          ref={(el) => void (layers.current[i] = el)}
          fill={layer.fill}
          opacity={layer.opacity}
          filter={layer.blurred ? "url(#cometGlow)" : undefined}
        />
      ))}
    </g>
  );
}
