// What the canvas's pointer states share: the pointer sample in canvas pixels, the host through
// which a state reads the view and changes it, and the state itself. A state answers every event
// with the state that follows it (itself, another one, or idle); only the router keeps the current
// one, so each state is a small value that tests drive with synthetic events.
import type { NodePath, Point, Project } from "../../document";
import type { LayoutInstance } from "../../picture";
import type { Camera, ScreenRect } from "../camera";
import type { SpacingGuide } from "../snapping";
import type { SizeDrag } from "./draggingHandle";
import type { Wire } from "./linking";

/** A pointer event as the states see it: canvas pixels and the modifiers held. */
export interface PointerSample {
  x: number;
  y: number;
  shift: boolean;
  /** Cmd or Ctrl. */
  mod: boolean;
  alt: boolean;
  /** A force click: the pointer reports a deep press (see ./longPress). */
  force?: boolean;
}

/** What a state reads and changes; the canvas provides it. */
export interface InteractionHost {
  camera(): Camera;
  size(): { W: number; H: number };
  /** Every drawn instance, absolute world coordinates. */
  instances(): readonly LayoutInstance[];
  /** One step of a pan: shown at once, drawn anew when the pan ends or rests. */
  panBy(dx: number, dy: number): void;
  /** The pan has ended: the drawing is made with the camera it reached. */
  panEnd(): void;
  zoomBox(rect: ScreenRect): void;
  selectPath(path: NodePath | null): void;
  toggleSelect(path: NodePath): void;
  selectMany(paths: NodePath[]): void;
  /** The project as drawn at the press (candidates included, no preview). */
  project(): Project;
  setFreePositions(positions: Record<string, Point>): void;
  /** Runs the function after the delay; answers what cancels it. */
  schedule(ms: number, fn: () => void): () => void;
  /** The current state changed by itself (a timer): draw it again. */
  refresh(): void;
  /** Asks the assistant for candidate causes of the node. */
  startProposal(nodeId: string): void;
  /** Shows a node's size without an undo step (null: its own size field removed). */
  previewNodeSize(nodeId: string, dimension: "width" | "radius", value: number | null): void;
  /** Sets a node's size in one undo step (null: the default size). */
  setNodeSize(nodeId: string, dimension: "width" | "radius", value: number | null): void;
  /** Moves a transfer block or a floating FDEP tree in one undo step. */
  moveBlock(kind: "block" | "floating", rootId: string, x: number, y: number): void;
  /** The node is drawn as a proposed candidate. */
  isGhost(nodeId: string): boolean;
}

/** An equal-gap snap as drawn: the guide and the level the dragged node is at. */
export interface DragGap extends SpacingGuide {
  dragY: number;
}

/** Guides of a drag, in world units: alignment lines and the equal-gap indicator. */
export interface DragGuides {
  x: number | null;
  y: number | null;
  gap: DragGap | null;
  /** The guides' dash pattern: "6 4" for block drags, "5 4" (the default) for free drags. */
  dash?: string;
}

/**
 * Drawn places moved together by one offset while a drag runs (world units): the layout is not
 * run again, the places of `keys` (instance keys) are drawn shifted by (dx, dy).
 */
export interface DragShift {
  keys: ReadonlySet<string>;
  dx: number;
  dy: number;
}

/** A rubber band on screen while one is drawn. */
export interface Band {
  rect: ScreenRect;
  kind: "zoom" | "marquee";
}

export interface Interaction {
  readonly name: string;
  move(p: PointerSample): Interaction;
  up(p: PointerSample): Interaction;
  /** The gesture ends without a release (pointer cancel, lost capture, blur, unmount). */
  cancel(): Interaction;
  /** The rubber band to draw, when the state has one. */
  readonly band?: Band;
  /** The cursor the canvas shows while the state runs. */
  readonly cursor?: string;
  /** The long-press charge ring's centre (world units) while it is drawn. */
  readonly ring?: { x: number; y: number };
  /** A size drag's value and snapped group. */
  readonly size?: SizeDrag;
  /** The wire of a link drag. */
  readonly wire?: Wire;
  /** The guides to draw while the state runs. */
  readonly guides?: DragGuides;
  /** The places a drag moves and by how much; the canvas draws them shifted instead of laying out again. */
  readonly shift?: DragShift;
  /** The project as previewed while the state runs (a drag shows the moved places). */
  display?(project: Project): Project;
}
