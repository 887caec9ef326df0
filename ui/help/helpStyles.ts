// The help dialog's colours and its own style sheet for the rendered chapters (class `help-md`)
// and the citation cards, put into the page once when the dialog first renders.
import { installStyleSheet, palette } from "../widgets";

const CSS = `
.help-md { font-size: 14px; line-height: 1.78; color: ${palette.ink}; max-width: 680px; word-break: break-word; }
.help-md h1 { font-size: 22px; font-weight: 700; margin: 0 0 14px; line-height: 1.4; }
.help-md h2 { font-size: 16.5px; font-weight: 650; margin: 26px 0 8px; line-height: 1.45; }
.help-md h3 { font-size: 14.5px; font-weight: 650; margin: 18px 0 6px; line-height: 1.45; }
.help-md p { margin: 8px 0; }
.help-md ul, .help-md ol { margin: 8px 0; padding-left: 22px; }
.help-md li { margin: 3px 0; }
.help-md a { color: ${palette.accent}; text-decoration: none; cursor: pointer; }
.help-md a:hover { text-decoration: underline; }
.help-md code { font-family: ui-monospace, "SF Mono", Menlo, Consolas, "Noto Sans Mono CJK SC", monospace; font-size: 12.5px; background: ${palette.well}; border-radius: 4px; padding: 1px 5px; }
.help-md pre { background: ${palette.panel}; border: 1px solid ${palette.hairline}; border-radius: 6px; padding: 10px 12px; overflow-x: auto; }
.help-md pre code { background: none; padding: 0; }
.help-md hr { border: none; border-top: 1px solid ${palette.hairline}; margin: 20px 0; }
.help-md blockquote { margin: 12px 0; padding: 8px 14px; background: ${palette.accentSoft}; border-left: 3px solid ${palette.accent}; border-radius: 0 6px 6px 0; font-size: 13px; color: ${palette.ink2}; }
.help-md blockquote p { margin: 4px 0; }
.help-md table { border-collapse: collapse; font-size: 13px; margin: 10px 0; }
.help-md th, .help-md td { border: 1px solid ${palette.hairline}; padding: 5px 10px; text-align: left; vertical-align: top; }
.help-md th { background: ${palette.panel}; font-weight: 600; }
.help-md .katex-display { text-align: left; overflow-x: auto; overflow-y: hidden; padding: 4px 0; margin: 10px 0; }
.help-md .katex-display > .katex { text-align: left; }
.help-md .cite-link, .help-md .cite-link:hover { text-decoration: none; }
.help-md .cite-link:hover .cite-link-text { text-decoration: underline; }
.help-nav-item:hover { background: ${palette.well}; }
`;

/** Puts the help's style rules into the page once; nothing without a page. */
export function installHelpStyles(): void {
  installStyleSheet("help", CSS);
}
