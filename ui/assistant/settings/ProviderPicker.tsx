// The provider chooser of the settings dialog: the current provider as a button and, on click, the
// list of presets; with each provider's avatar (brand mark, a plus for the custom entry).
import { useEffect, useRef, useState } from "react";
import { ChevronDown, Plus } from "lucide-react";
import { palette } from "../../picture";
import { providerName, providerPresets } from "../presets";

/** The small brand marks of the four named providers, drawn in their colours. */
export function ProviderBrandIcon({ id, size = 14 }: { id: string; size?: number }) {
  const common = { width: size, height: size, viewBox: "0 0 16 16", "aria-hidden": true } as const;
  switch (id) {
    case "deepseek":
      return (
        <svg {...common}>
          <path d="M14.6 4.2c-.3-.1-.5.1-.7.3-1 .9-1.8.5-2.6-.2C10.4 3.2 9 2.6 7.6 2.8 4.4 3.2 2 5.9 2 9.1c0 2.3 1.9 4.3 4.6 4.3 2.2 0 3.4-1 4.4-2.4.8.2 1.6-.2 2-.9-.6.1-1 0-1.3-.3.9-1.6 1.7-3.1 2.7-4 .4-.4.5-1.4.2-1.6z" fill="#4D6BFE" />
          <circle cx="10.3" cy="5.6" r=".8" fill="#fff" />
        </svg>
      );
    case "qwen":
      return (
        <svg {...common}>
          <path d="M8 1.5l5.6 3.25v6.5L8 14.5l-5.6-3.25v-6.5z" fill="none" stroke="#615CED" strokeWidth="1.8" strokeLinejoin="round" />
          <path d="M8 5.2l2.4 1.4v2.8L8 10.8 5.6 9.4V6.6z" fill="#615CED" />
        </svg>
      );
    case "openai":
      return (
        <svg {...common}>
          <g fill="none" stroke="#111" strokeWidth="1.4">
            <ellipse cx="8" cy="8" rx="2.6" ry="5.6" />
            <ellipse cx="8" cy="8" rx="2.6" ry="5.6" transform="rotate(60 8 8)" />
            <ellipse cx="8" cy="8" rx="2.6" ry="5.6" transform="rotate(120 8 8)" />
          </g>
        </svg>
      );
    case "siliconflow":
      return (
        <svg {...common}>
          <rect x="1.5" y="1.5" width="13" height="13" rx="3.5" fill="#7C3AED" />
          <path d="M10.6 5.4c-.5-.6-1.4-.9-2.4-.9-1.3 0-2.3.7-2.3 1.7 0 2.2 4.9 1.2 4.9 3.6 0 1.1-1.1 1.8-2.6 1.8-1.1 0-2-.4-2.6-1.1" fill="none" stroke="#fff" strokeWidth="1.4" strokeLinecap="round" />
        </svg>
      );
    default:
      return null;
  }
}

const BRANDED = new Set(["deepseek", "qwen", "openai", "siliconflow"]);

/** A 22 px rounded square with the provider's mark, a plus for the custom entry, else an initial. */
export function ProviderAvatar({ id, name, selected }: { id: string; name: string; selected: boolean }) {
  let mark: React.ReactNode;
  if (id === "custom") mark = <Plus size={13} color={palette.ink2} />;
  else if (BRANDED.has(id)) mark = <ProviderBrandIcon id={id} />;
  else mark = <span style={{ fontSize: 11.5, fontWeight: 600, color: palette.ink2 }}>{name.slice(0, 1).toUpperCase()}</span>;
  return (
    <span
      style={{
        width: 22,
        height: 22,
        flex: "none",
        borderRadius: 6,
        boxSizing: "border-box",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        background: selected ? "#fff" : palette.well,
        border: `1px solid ${selected ? palette.accent : palette.line}`,
      }}
    >
      {mark}
    </span>
  );
}

export function ProviderPicker({ value, onChange }: { value: string; onChange(id: string): void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);
  return (
    <div ref={box} style={{ position: "relative" }}>
      <button
        type="button"
        aria-label="服务商"
        aria-haspopup="listbox"
        aria-expanded={open}
        data-testid="ai-provider"
        onClick={() => setOpen((o) => !o)}
        style={{
          width: "100%",
          display: "flex",
          alignItems: "center",
          gap: 8,
          padding: "7px 10px",
          border: `1px solid ${palette.line}`,
          borderRadius: 8,
          background: "#fff",
          cursor: "pointer",
          font: "inherit",
          color: palette.ink,
          textAlign: "left",
        }}
      >
        <ProviderAvatar id={value} name={providerName(value)} selected />
        <span style={{ flex: 1 }}>{providerName(value)}</span>
        <ChevronDown size={15} color={palette.ink3} />
      </button>
      {open && (
        <div
          role="listbox"
          aria-label="服务商"
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            top: "calc(100% + 4px)",
            zIndex: 2,
            background: "#fff",
            borderRadius: 10,
            boxShadow: "0 8px 28px rgba(20, 26, 38, 0.18)",
            border: `1px solid ${palette.hairline}`,
            padding: 4,
          }}
        >
          {providerPresets.map((p) => {
            const current = p.id === value;
            return (
              <div
                key={p.id}
                role="option"
                aria-selected={current}
                data-testid={`ai-provider-${p.id}`}
                onClick={() => {
                  onChange(p.id);
                  setOpen(false);
                }}
                style={{
                  display: "flex",
                  alignItems: "center",
                  gap: 8,
                  padding: "7px 8px",
                  borderRadius: 7,
                  cursor: "pointer",
                  color: current ? palette.accent : palette.ink,
                  background: current ? palette.accentSoft : "transparent",
                }}
              >
                <ProviderAvatar id={p.id} name={p.name} selected={current} />
                {p.name}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
