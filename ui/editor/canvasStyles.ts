// The canvas's animation classes and fonts as one style sheet, rendered once inside the canvas.
// Animations are declarative: a class starts them, a new key restarts them. Reduced motion turns
// the entrance and flash animations off.

export const CANVAS_LABEL_FONT = '-apple-system, BlinkMacSystemFont, "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif';
export const CANVAS_ID_FONT = '"SF Mono", ui-monospace, Menlo, Consolas, "DejaVu Sans Mono", monospace';

export const CANVAS_CSS = `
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
@media (prefers-reduced-motion: reduce) {
  .tovra-enter, .tovra-enter-fade, .tovra-node-flash, .tovra-node-glow, .tovra-tag-out, .tovra-tag-in { animation: none; }
  .tovra-node-glow, .tovra-tag-out { opacity: 0; }
}
`;
