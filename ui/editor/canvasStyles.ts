// The canvas's animation classes and fonts as one style sheet, rendered once inside the canvas.
// Animations are declarative: a class starts them, a new key restarts them. Reduced motion turns
// the entrance and flash animations off. Far out, where they would be smaller than a few pixels,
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

export const CANVAS_CSS = `
.tovra-charge-in { animation: tovra-charge-in 0.11s ease-out both; }
@keyframes tovra-charge-in { from { opacity: 0; } to { opacity: 1; } }
.tovra-charge-ring { stroke-dashoffset: 44; animation: tovra-charge-fill 0.48s linear forwards; }
@keyframes tovra-charge-fill { to { stroke-dashoffset: 0; } }
@media (prefers-reduced-motion: reduce) { .tovra-charge-ring { animation: none; stroke-dashoffset: 0; } }
.tovra-canvas text { font-family: ${CANVAS_LABEL_FONT}; }
.tovra-canvas .tovra-mono { font-family: ${CANVAS_ID_FONT}; }
.tovra-canvas .tovra-label { font-family: ${CANVAS_LABEL_FONT}; color: #16202E; }
.tovra-enter { transform-box: fill-box; transform-origin: center; animation: tovra-enter 0.34s ease-out both; }
.tovra-enter-fade { animation: tovra-enter-fade 0.34s ease-out both; }
@keyframes tovra-enter { from { transform: scale(0.72); opacity: 0; } to { transform: scale(1); opacity: var(--tovra-final-opacity, 1); } }
@keyframes tovra-enter-fade { from { opacity: 0; } to { opacity: 1; } }
.tovra-node-flash { transform-box: fill-box; transform-origin: center; animation: tovra-node-flash 1.5s ease-in-out; }
@keyframes tovra-node-flash { 0% { transform: scale(1); } 35% { transform: scale(1.04); } 100% { transform: scale(1); } }
.tovra-node-glow { transform-box: fill-box; transform-origin: center; opacity: 0; animation: tovra-node-glow 1.5s ease-in-out; }
@keyframes tovra-node-glow { 0% { opacity: 0; transform: scale(0.94); } 35% { opacity: 0.5; transform: scale(1.06); } 100% { opacity: 0; transform: scale(1); } }
.tovra-tag-out { animation: tovra-tag-out 0.4s ease-in both; }
@keyframes tovra-tag-out { from { opacity: 1; transform: translateY(0); } to { opacity: 0; transform: translateY(-8px); } }
.tovra-tag-in { animation: tovra-tag-in 0.45s ease-out 0.1s both; }
@keyframes tovra-tag-in { from { opacity: 0; transform: translateY(8px); } to { opacity: 1; transform: translateY(0); } }
.tovra-lod-notext .tovra-camera text, .tovra-lod-notext .tovra-camera foreignObject { display: none; }
.tovra-lod-noshadow .tovra-camera [filter="url(#nodeShadow)"] { filter: none; }
.tovra-lod-nogrid .tovra-dotgrid { display: none; }
@media (prefers-reduced-motion: reduce) {
  .tovra-enter, .tovra-enter-fade, .tovra-node-flash, .tovra-node-glow, .tovra-tag-out, .tovra-tag-in { animation: none; }
  .tovra-node-glow, .tovra-tag-out { opacity: 0; }
}
`;
