// The modal dialog of one derivation: its numbered steps with typeset formulas and notes, the
// result, and the copies as LaTeX (the whole derivation) and as MathML (the result formula). A
// formula, label or note wider than the dialog scrolls sideways inside it, its scroll bar in view.
import { Check } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { palette } from "../../picture";
import { Modal } from "../../widgets";
import { copyText } from "../../store";
import { copyMathml, derivationLatex } from "./derivationLatex";
import type { Derivation, DerivationStep } from "./derivationTypes";
import { InlineTexText } from "./InlineTexText";
import { TexSpan } from "../TexSpan";

const CSS = `
.deriv-fx .katex-display { text-align: left; margin: 6px 0; }
.deriv-fx .katex-display > .katex { text-align: left; white-space: nowrap; }
`;

let stylesInstalled = false;
function installStyles(): void {
  if (stylesInstalled || typeof document === "undefined") return;
  stylesInstalled = true;
  const el = document.createElement("style");
  el.dataset.tovra = "derivation";
  el.textContent = CSS;
  document.head.appendChild(el);
}

/** How long a copy button shows its check mark. */
const COPIED_MS = 1200;

function StepBlock({ step, n, open, onToggle }: { step: DerivationStep; n: number; open: boolean; onToggle(): void }) {
  return (
    <div data-testid="deriv-step" style={{ display: "flex", gap: 10 }}>
      <span
        style={{ flex: "none", width: 20, height: 20, borderRadius: 10, background: palette.accentSoft, color: palette.accent, fontSize: 11, fontWeight: 700, display: "flex", alignItems: "center", justifyContent: "center" }}
      >
        {n}
      </span>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 6 }}>
        <div className="tovra-hscroll" style={{ fontSize: 13, fontWeight: 600, color: palette.ink, lineHeight: 1.6 }}>
          <InlineTexText text={step.label} />
        </div>
        {step.tex !== undefined && (
          <div className="deriv-fx tovra-hscroll">
            <TexSpan tex={step.tex} display />
          </div>
        )}
        {step.note !== undefined && (
          <div className="tovra-hscroll" style={{ borderLeft: `3px solid ${palette.accent}`, background: palette.panel, padding: "6px 10px", fontSize: 12, color: palette.ink2, lineHeight: 1.7 }}>
            <InlineTexText text={step.note} />
          </div>
        )}
        {step.ref !== undefined && (
          <div data-testid="deriv-ref" style={{ fontSize: 11, color: palette.ink3 }}>
            {"出处：" + step.ref}
          </div>
        )}
        {step.more && (
          <div>
            <button
              type="button"
              onClick={onToggle}
              style={{ border: "none", background: "none", padding: 0, color: palette.accent, cursor: "pointer", fontSize: 12 }}
            >
              {open ? "收起 ▲" : `${step.more.label} →`}
            </button>
            {open && (
              <div
                data-testid="deriv-more"
                style={{ marginTop: 4, maxHeight: 220, overflow: "auto", fontFamily: "ui-monospace, Menlo, Consolas, monospace", fontSize: 11.5, background: palette.panel, border: `1px solid ${palette.hairline}`, borderRadius: 6, padding: "6px 8px", whiteSpace: "pre" }}
              >
                {step.more.lines.join("\n")}
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

function CopyButton({ label, title, copy }: { label: string; title: string; copy(): Promise<boolean> }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const onClick = async () => {
    if (!(await copy())) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <button
      type="button"
      title={title}
      data-copied={copied ? "true" : undefined}
      onClick={() => void onClick()}
      style={{ display: "inline-flex", alignItems: "center", gap: 4, height: 28, padding: "0 12px", border: `1px solid ${palette.line}`, borderRadius: 7, background: "#fff", color: palette.ink, cursor: "pointer", fontSize: 12 }}
    >
      {copied && <Check size={13} color={palette.accent} aria-hidden />}
      {label}
    </button>
  );
}

export function DerivationDialog({ deriv, onClose }: { deriv: Derivation; onClose(): void }) {
  installStyles();
  const [open, setOpen] = useState<ReadonlySet<number>>(new Set());
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        closeRef.current();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  const toggle = (i: number) =>
    setOpen((s) => {
      const next = new Set(s);
      if (!next.delete(i)) next.add(i);
      return next;
    });
  const result = deriv.result;
  return (
    <Modal
      label={deriv.title}
      backdrop="rgba(22,32,46,.34)"
      width={780}
      maxWidth="94vw"
      padding={0}
      gap={0}
      onDismiss={onClose}
      boxStyle={{ maxHeight: "86vh", overflow: "hidden" }}
    >
      <div data-testid="deriv-modal" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 16px", borderBottom: `1px solid ${palette.hairline}` }}>
          <span style={{ fontWeight: 700, fontSize: 14.5, color: palette.ink }}>{deriv.title}</span>
          <span style={{ fontSize: 11, color: palette.accent, background: palette.accentSoft, borderRadius: 5, padding: "1px 7px" }}>演算过程</span>
          <span style={{ flex: 1 }} />
          <button
            type="button"
            aria-label="关闭"
            onClick={onClose}
            style={{ border: "none", background: "none", cursor: "pointer", fontSize: 14, color: palette.ink2 }}
          >
            ✕
          </button>
        </div>
        <div style={{ flex: 1, minHeight: 0, overflow: "auto", padding: "14px 18px", display: "flex", flexDirection: "column", gap: 14 }}>
          {deriv.steps.map((step, i) => (
            <StepBlock key={i} step={step} n={i + 1} open={open.has(i)} onToggle={() => toggle(i)} />
          ))}
          {result && (
            <div data-testid="deriv-result" className="tovra-hscroll" style={{ background: palette.accentSoft, color: palette.accent, fontWeight: 700, borderRadius: 8, padding: "8px 12px" }}>
              {"tex" in result ? <TexSpan tex={result.tex} /> : result.text}
            </div>
          )}
        </div>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "10px 16px", borderTop: `1px solid ${palette.hairline}` }}>
          <CopyButton label="复制 LaTeX（全过程）" title="复制整段推导为 LaTeX（含各步公式）" copy={() => copyText(derivationLatex(deriv))} />
          {result && "tex" in result && (
            <CopyButton label="复制结论（Word 公式）" title="复制结论公式为 Word 公式（MathML）" copy={() => copyMathml(result.tex)} />
          )}
        </div>
      </div>
    </Modal>
  );
}
