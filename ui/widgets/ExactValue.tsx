// A probability shown in its usual format; a click copies its exact value.
import { useEffect, useRef, useState } from "react";
import { exactProbText, formatProb } from "../analysis";
import { COPIED, copyText } from "../store";
import { DelayedTooltip } from "./DelayedTooltip";

export const COPY_EXACT = "点击复制精确值";
const COPIED_MS = 1200;

export function ExactValue({ value }: { value: number }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const exact = exactProbText(value);
  return (
    <DelayedTooltip label={copied ? COPIED : COPY_EXACT} inline>
      <span
        data-raw={exact}
        onClick={() => {
          void copyText(exact);
          setCopied(true);
          if (timer.current !== null) clearTimeout(timer.current);
          timer.current = setTimeout(() => setCopied(false), COPIED_MS);
        }}
        style={{ textDecoration: "underline dotted currentColor", cursor: "pointer" }}
      >
        {formatProb(value)}
      </span>
    </DelayedTooltip>
  );
}
