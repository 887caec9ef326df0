// The step-by-step guide to a provider's API key: one step at a time, with a button that opens
// the provider's console page, dots for the steps and the arrow keys to move.
import { useEffect, useState, type ReactNode } from "react";
import { ChevronLeft, ChevronRight, Copy, ExternalLink, Globe, KeyRound, Plus, X } from "lucide-react";
import { palette } from "../../picture";
import { openUrl } from "../../store";
import { Modal } from "../../widgets";
import { keyGuides, type GuideIconName } from "../presets";

/** The icon of a guide step. */
export function GuideIcon({ name, size = 20 }: { name: GuideIconName; size?: number }) {
  switch (name) {
    case "globe":
      return <Globe size={size} />;
    case "key":
      return <KeyRound size={size} />;
    case "plus":
      return <Plus size={size} />;
    case "copy":
      return <Copy size={size} />;
  }
}

/** A guide text with its <b>…</b> parts in bold, as text nodes only. */
export function boldParts(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  const re = /<b>([\s\S]*?)<\/b>/g;
  let at = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > at) out.push(text.slice(at, m.index));
    out.push(<b key={m.index}>{m[1]}</b>);
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push(text.slice(at));
  return out;
}

const roundButton = (enabled: boolean): React.CSSProperties => ({
  width: 34,
  height: 34,
  borderRadius: "50%",
  border: `1px solid ${palette.line}`,
  background: "#fff",
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  cursor: enabled ? "pointer" : "default",
  opacity: enabled ? 1 : 0.4,
  color: palette.ink2,
});

export function KeyGuideDialog({ provider, onClose }: { provider: string; onClose(): void }) {
  const guide = Object.hasOwn(keyGuides, provider) ? keyGuides[provider] : undefined;
  const [step, setStep] = useState(0);
  const count = guide?.steps.length ?? 0;
  useEffect(() => {
    if (!guide) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
      else if (e.key === "ArrowRight") setStep((s) => Math.min(s + 1, count - 1));
      else if (e.key === "ArrowLeft") setStep((s) => Math.max(s - 1, 0));
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [guide, count, onClose]);
  if (!guide) return null;
  const s = guide.steps[step];
  const last = step === count - 1;
  const title = `获取 ${guide.brand} API Key`;
  return (
    <Modal
      label={title}
      testId="ai-key-guide"
      backdrop="rgba(14, 19, 27, 0.32)"
      zIndex={1500}
      width={380}
      maxWidth="92%"
      padding={22}
      gap={0}
      onDismiss={onClose}
      boxStyle={{ display: "block", borderRadius: 20, boxShadow: "0 16px 48px rgba(20, 26, 38, 0.28)", color: palette.ink }}
    >
      <div style={{ display: "flex", alignItems: "center", marginBottom: 16 }}>
        <span style={{ flex: 1, fontWeight: 600, fontSize: 15 }}>{title}</span>
        <button type="button" aria-label="关闭" onClick={onClose} style={{ ...roundButton(true), width: 28, height: 28, border: "none", background: palette.well }}>
          <X size={15} />
        </button>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 8, color: palette.accent, fontSize: 12.5 }}>
        <GuideIcon name={s.icon} size={18} />第 {step + 1} 步 / 共 {count} 步
      </div>
      <div style={{ fontSize: 19, fontWeight: 600, margin: "10px 0 8px" }}>{s.title}</div>
      <div style={{ fontSize: 13.5, lineHeight: 1.7, color: palette.ink2, minHeight: 68 }}>{boldParts(s.desc)}</div>
      {s.link && (
        <button
          type="button"
          onClick={() => openUrl(s.link!.url)}
          style={{ marginTop: 12, display: "inline-flex", alignItems: "center", gap: 6, padding: "7px 14px", borderRadius: 8, border: `1px solid ${palette.accent}`, background: palette.accentSoft, color: palette.accent, cursor: "pointer", font: "inherit", fontSize: 13 }}
        >
          {s.link.label}
          <ExternalLink size={14} />
        </button>
      )}
      <div style={{ display: "flex", alignItems: "center", marginTop: 20 }}>
        <button type="button" aria-label="上一步" disabled={step === 0} onClick={() => setStep((x) => Math.max(x - 1, 0))} style={roundButton(step > 0)}>
          <ChevronLeft size={17} />
        </button>
        <span style={{ flex: 1, display: "flex", justifyContent: "center", gap: 6 }}>
          {guide.steps.map((_, i) => (
            <span key={i} style={{ width: i === step ? 18 : 6, height: 6, borderRadius: 3, background: i === step ? palette.accent : palette.line, transition: "width 0.2s" }} />
          ))}
        </span>
        {last ? (
          <button type="button" onClick={onClose} style={{ height: 34, padding: "0 16px", borderRadius: 17, border: "none", background: palette.accent, color: "#fff", cursor: "pointer", font: "inherit", fontSize: 13 }}>
            完成
          </button>
        ) : (
          <button type="button" aria-label="下一步" onClick={() => setStep((x) => Math.min(x + 1, count - 1))} style={roundButton(true)}>
            <ChevronRight size={17} />
          </button>
        )}
      </div>
    </Modal>
  );
}
