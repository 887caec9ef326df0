// The few style rules the editing widgets need beyond inline styles (pseudo-classes, spinners,
// keyframes), put into the page once when the first widget module loads.
import { palette } from "../picture";

const CSS = `
.tovra-num-plain::-webkit-outer-spin-button, .tovra-num-plain::-webkit-inner-spin-button { -webkit-appearance: none; margin: 0; }
.tovra-num-plain { -moz-appearance: textfield; appearance: textfield; }
.tovra-id-num { font-family: ui-monospace, Menlo, Consolas, monospace; border: 1px solid ${palette.line}; border-radius: 4px; padding: 1px 3px; background: #fff; color: ${palette.ink}; box-sizing: content-box; }
.tovra-id-num:focus { outline: none; border-color: ${palette.accent}; }
.tovra-id-num.err { border-color: ${palette.warn}; background: ${palette.warnSoft}; }
.tovra-cell-input { border: none; background: transparent; outline: none; width: 100%; font: inherit; color: ${palette.ink}; padding: 2px 4px; box-sizing: border-box; border-radius: 4px; }
.tovra-cell-input:focus { background: #fff; box-shadow: 0 0 0 1px ${palette.accent}; }
.tovra-ai-btn { color: ${palette.accent}; border: 1px solid ${palette.accent}; background: #fff; border-radius: 6px; cursor: pointer; }
.tovra-ai-btn:hover { background: ${palette.accentSoft}; }
.tovra-pick-row:hover { background: ${palette.well}; }
@keyframes tovra-fade-in { from { opacity: 0; } to { opacity: 1; } }
`;

const installedSheets = new Set<string>();

/** Puts a style sheet into the page once per name; nothing without a page. */
export function installStyleSheet(name: string, css: string): void {
  if (installedSheets.has(name) || typeof document === "undefined") return;
  installedSheets.add(name);
  const el = document.createElement("style");
  el.dataset.tovra = name;
  el.textContent = css;
  document.head.appendChild(el);
}

/** Puts the widgets' style rules into the page once; nothing without a page. */
export function installWidgetStyles(): void {
  installStyleSheet("widgets", CSS);
}
