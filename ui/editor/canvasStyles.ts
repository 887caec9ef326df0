// The canvas's fonts and zoom classes; the classes themselves live in the page's one style sheet
// (ui/styles.css). Far out, where they would be smaller than a few pixels,
// the texts, the soft shadows and the dot grid are left out of the painting by zoom classes on
// the drawing (`lodClasses`), which costs one attribute change instead of a redraw.

/** Below this zoom a 11-pixel text is under 3.3 pixels high: texts are not painted. */
export const LOD_TEXT_ZOOM = 0.3;
/** Below this zoom the soft shadow's blur is under a pixel: shadows are not painted. */
export const LOD_SHADOW_ZOOM = 0.5;
/** Below this zoom the grid's dots are closer than 6 pixels and fade into a tint: not painted. */
export const LOD_GRID_ZOOM = 0.27;

/** The zoom classes of the drawing at zoom k. */
export function lodClasses(k: number): string {
  const out: string[] = [];
  if (k < LOD_TEXT_ZOOM) out.push("tovra-lod-notext");
  if (k < LOD_SHADOW_ZOOM) out.push("tovra-lod-noshadow");
  if (k < LOD_GRID_ZOOM) out.push("tovra-lod-nogrid");
  return out.join(" ");
}

export const CANVAS_LABEL_FONT = '-apple-system, BlinkMacSystemFont, "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif';
export const CANVAS_ID_FONT = '"SF Mono", ui-monospace, Menlo, Consolas, "DejaVu Sans Mono", monospace';
