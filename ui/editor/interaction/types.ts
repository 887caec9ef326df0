// What the canvas's pointer states share: the pointer sample in canvas pixels, the host through
// which a state reads the view and changes it, and the state itself. A state answers every event
// with the state that follows it (itself, another one, or idle); only the router keeps the current
// one, so each state is a small value that tests drive with synthetic events.
import type { NodePath } from "../../document";
import type { LayoutInstance } from "../../picture";
import type { Camera, ScreenRect } from "../camera";

/** A pointer event as the states see it: canvas pixels and the modifiers held. */
export interface PointerSample {
  x: number;
  y: number;
  shift: boolean;
  /** Cmd or Ctrl. */
  mod: boolean;
  alt: boolean;
}

/** What a state reads and changes; the canvas provides it. */
export interface InteractionHost {
  camera(): Camera;
  size(): { W: number; H: number };
  /** Every drawn instance, absolute world coordinates. */
  instances(): readonly LayoutInstance[];
  panBy(dx: number, dy: number): void;
  zoomBox(rect: ScreenRect): void;
  selectPath(path: NodePath | null): void;
  toggleSelect(path: NodePath): void;
  selectMany(paths: NodePath[]): void;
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
}
