// A host for driving the pointer states in tests: every change is logged as text, and timers run
// on a clock the test advances. Only tests import it.
import type { Project } from "../../document";
import type { LayoutInstance } from "../../picture";
import type { Camera } from "../camera";
import type { InteractionHost } from "./types";

export function testHost(project: Project, instances: readonly LayoutInstance[], cam: Camera = { tx: 0, ty: 0, k: 1 }, ghosts: readonly string[] = []) {
  const calls: string[] = [];
  let now = 0;
  const timers: { at: number; fn: () => void; live: boolean }[] = [];
  const host: InteractionHost = {
    camera: () => cam,
    size: () => ({ W: 800, H: 600 }),
    instances: () => instances,
    panBy: (dx, dy) => void calls.push(`pan ${dx},${dy}`),
    panEnd: () => {},
    zoomBox: (r) => void calls.push(`zoom ${r.x},${r.y},${r.w},${r.h}`),
    selectPath: (p) => void calls.push(`select ${p ? p.join("/") : "none"}`),
    toggleSelect: (p) => void calls.push(`toggle ${p.join("/")}`),
    selectMany: (ps) => void calls.push(`many [${ps.map((p) => p.join("/")).join(" ")}]`),
    project: () => project,
    setFreePositions: (pos) => void calls.push(JSON.stringify(pos)),
    schedule(ms, fn) {
      const t = { at: now + ms, fn, live: true };
      timers.push(t);
      return () => void (t.live = false);
    },
    refresh: () => void calls.push("refresh"),
    startProposal: (id) => void calls.push(`propose ${id}`),
    isGhost: (id) => ghosts.includes(id),
    previewNodeSize: (id, d, v) => void calls.push(`preview ${id} ${d} ${v}`),
    moveBlock: (kind, id, x, y) => void calls.push(`move ${kind} ${id} ${x},${y}`),
    setNodeSize: (id, d, v) => void calls.push(`set ${id} ${d} ${v}`),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((t) => t.live && t.at <= now).sort((a, b) => a.at - b.at)) {
      t.live = false;
      t.fn();
    }
  };
  return { host, calls, advance };
}
