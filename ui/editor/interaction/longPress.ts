// The long press on a node the assistant can expand: after 220 ms the charge ring is drawn at the
// node's upper right, after 700 ms the ring goes and the assistant is asked for candidate causes.
// Moving more than 4 pixels, releasing or cancelling before that stops both timers and removes
// the ring; otherwise the press behaves as a press on the node (a click selects, a drag pans).
// A force click, a press that a pressure-sensing pointer (pen, touch pad, touch screen) reports as
// deep, asks at once; a mouse, which reports no pressure of its own, never does.
import { isProposalTarget, lookupNode, type Project } from "../../document";
import { chargeRingAnchor, gateWidthOf, leafRadiusOf, nodeSizeOf, type LayoutInstance } from "../../picture";
import { pointingNode } from "./pointingNode";
import type { Interaction, InteractionHost, PointerSample } from "./types";

export const RING_MS = 220;
export const PROPOSAL_MS = 700;
export const LONG_PRESS_SLOP = 4;
/**
 * The pressure (0 to 1) from which a press counts as a force click: two thirds of the range, where
 * a force-sensing touch pad's second click lies. A mouse reports 0.5 while a button is held.
 */
export const FORCE_PRESSURE = 2 / 3;

/** Whether a pointer event's pressure makes it a force click. */
export function isForcePressure(pressure: number | undefined): boolean {
  return typeof pressure === "number" && pressure >= FORCE_PRESSURE;
}

/** A node instance a long press asks the assistant about. */
export function isLongPressTarget(project: Project, inst: LayoutInstance, ghost: boolean): boolean {
  if (project.layoutMode === "free" || ghost || inst.transfer || inst.xfer === "out") return false;
  if (inst.path.length === 1 && Object.hasOwn(project.floatingRoots ?? {}, inst.nodeId)) return false;
  return isProposalTarget(lookupNode(project.tree.nodes, inst.nodeId));
}

export function longPress(host: InteractionHost, start: PointerSample, node: LayoutInstance): Interaction {
  const project = host.project();
  const n = lookupNode(project.tree.nodes, node.nodeId);
  const size = nodeSizeOf(project);
  const anchor = chargeRingAnchor(n?.kind ?? "basic", node.x, node.y, { boxW: gateWidthOf(n, size), radius: leafRadiusOf(n, size) });
  let inner = pointingNode(host, start, node);
  let ring = false;
  let asked = false;
  const stops: (() => void)[] = [];
  const stop = () => {
    while (stops.length) stops.pop()!();
    ring = false;
  };
  const ask = () => {
    stop();
    asked = true;
    host.startProposal(node.nodeId);
  };
  stops.push(
    host.schedule(RING_MS, () => {
      ring = true;
      host.refresh();
    }),
  );
  stops.push(
    host.schedule(PROPOSAL_MS, () => {
      ask();
      host.refresh();
    }),
  );
  if (start.force) ask();
  const state: Interaction = {
    name: "longPress",
    get ring() {
      return ring ? anchor : undefined;
    },
    move(p) {
      if (Math.hypot(p.x - start.x, p.y - start.y) <= LONG_PRESS_SLOP) {
        if (p.force && !asked) ask();
        return state;
      }
      stop();
      inner = inner.move(p);
      return inner;
    },
    up(p) {
      stop();
      return inner.up(p);
    },
    cancel() {
      stop();
      return inner.cancel();
    },
  };
  return state;
}
