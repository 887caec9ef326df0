// A numeric field that commits as the user types: every edit reports the number the text reads as
// (a decimal with optional sign, fraction and exponent, blanks around it ignored) when it is finite
// and within the field's range, and none otherwise; a value changed elsewhere replaces the text
// unless the text already reads as it. Fields given `invalidText` report nothing for a text outside
// the range and show that text as their error instead; leaving the field then shows the stored
// value again. Leaving a field whose text changed shows a short "✓".
import { useEffect, useRef, useState, type InputHTMLAttributes, type KeyboardEvent } from "react";
import { palette } from "../picture";
import "./styles";

const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
export const SAVED_FLASH_MS = 1100;

/** The number a text reads as; null for an empty text, undefined for one that is no number. */
export function readDecimal(text: string): number | null | undefined {
  const t = text.trim();
  if (t === "") return null;
  if (!NUMBER.test(t)) return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

export function numberText(value: number | null | undefined): string {
  return typeof value === "number" ? String(value) : "";
}

type Reading = { kind: "empty" } | { kind: "number"; value: number } | { kind: "bad" };

function readWithin(text: string, min?: number, max?: number): Reading {
  const n = readDecimal(text);
  if (n === null) return { kind: "empty" };
  if (n === undefined || (min !== undefined && n < min) || (max !== undefined && n > max)) return { kind: "bad" };
  return { kind: "number", value: n };
}

export interface NumberInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "min" | "max"> {
  value: number | null | undefined;
  onChange(value: number | null): void;
  min?: number;
  max?: number;
  /** The error shown for a text that is not a number in range; such a text then changes nothing. */
  invalidText?: string;
}

export function NumberInput({ value, onChange, min, max, invalidText, onFocus, onBlur, onKeyDown, style, ...rest }: NumberInputProps) {
  const [text, setText] = useState(() => numberText(value));
  const [invalid, setInvalid] = useState(false);
  const [flash, setFlash] = useState(0);
  const focusText = useRef<string | null>(null);
  const stored = value ?? null;

  useEffect(() => {
    setText((t) => {
      const r = readWithin(t, min, max);
      const reads = r.kind === "number" ? r.value : null;
      return Object.is(reads, stored) ? t : numberText(stored);
    });
  }, [stored, min, max]);

  useEffect(() => {
    if (flash === 0) return;
    const timer = setTimeout(() => setFlash(0), SAVED_FLASH_MS);
    return () => clearTimeout(timer);
  }, [flash]);

  const edit = (t: string) => {
    setText(t);
    const r = readWithin(t, min, max);
    if (r.kind === "bad" && invalidText !== undefined) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    onChange(r.kind === "number" ? r.value : null);
  };

  const leave = (current: string) => {
    let final = current;
    if (invalid) {
      final = numberText(stored);
      setText(final);
      setInvalid(false);
    }
    if (focusText.current !== null && final !== focusText.current) setFlash((f) => f + 1);
    focusText.current = null;
  };

  return (
    <span style={{ position: "relative", display: "inline-block", width: style?.width ?? "100%" }}>
      <input
        type="text"
        inputMode="decimal"
        {...rest}
        value={text}
        aria-invalid={invalid || undefined}
        title={invalid ? invalidText : rest.title}
        style={{ ...style, width: "100%", boxSizing: "border-box", ...(invalid ? { borderColor: palette.warn, background: palette.warnSoft } : null) }}
        onChange={(e) => edit(e.target.value)}
        onFocus={(e) => {
          focusText.current = e.target.value;
          onFocus?.(e);
        }}
        onBlur={(e) => {
          leave(e.target.value);
          onBlur?.(e);
        }}
        onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
          if (e.key === "Enter") e.currentTarget.blur();
          onKeyDown?.(e);
        }}
      />
      {invalid && invalidText !== undefined && (
        <span role="alert" style={{ display: "block", fontSize: 10.5, color: palette.warn, marginTop: 2 }}>
          {invalidText}
        </span>
      )}
      {flash > 0 && (
        <span
          key={flash}
          data-testid="saved-flash"
          aria-hidden="true"
          style={{
            position: "absolute",
            right: 6,
            top: "50%",
            transform: "translateY(-50%)",
            color: "#2F9E5B",
            fontSize: 12,
            fontWeight: 700,
            pointerEvents: "none",
            animation: "tovra-fade-in 0.35s ease-out",
          }}
        >
          ✓
        </span>
      )}
    </span>
  );
}
