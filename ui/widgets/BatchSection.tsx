// A section of the multi-selection panel: its title and how many nodes it acts on, then its content.
import type { ReactNode } from "react";
import { palette } from "../picture";

export interface BatchSectionProps {
  title: string;
  scopeTestId: string;
  count: number;
  unit: string;
  mixed?: boolean;
  children?: ReactNode;
}

export function BatchSection({ title, scopeTestId, count, unit, mixed, children }: BatchSectionProps) {
  return (
    <section style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "baseline", justifyContent: "space-between", gap: 6 }}>
        <span style={{ fontSize: 10.5, color: palette.ink3 }}>{title}</span>
        <span data-testid={scopeTestId} style={{ fontSize: 10.5, color: palette.ink3 }}>
          {"作用于 " + count + " " + unit + (mixed ? " · 混合" : "")}
        </span>
      </div>
      {children}
    </section>
  );
}
