// The time-to-failure block of the overview: a finite value, infinity or "not defined".
import type { Mttf } from "../analysis";
import { palette } from "../picture";
import { fourDigits } from "./resultTexts";
import { TermHelp } from "./TermHelp";

export const MTTF_INFINITE = "∞ · 系统不保证失效";
export const MTTF_INFINITE_TITLE = "存在永不失效的路径，期望失效时间发散";
export const MTTF_NA_TITLE = "含定值概率事件或采用蒙特卡洛近似，MTTF 无定义/未计算";

const MONO = "ui-monospace, Menlo, Consolas, monospace";

export function MttfCard({ mttf }: { mttf: Mttf | null | undefined }) {
  if (!mttf) return null;
  return (
    <div data-testid="result-mttf" style={{ marginTop: 10 }}>
      <div style={{ color: palette.ink2, fontSize: 12 }}>
        MTTF（平均失效前时间）
        <TermHelp term="mttf" />
      </div>
      {mttf.kind === "finite" && <div style={{ fontFamily: MONO, fontSize: 18, fontWeight: 700 }}>≈ {fourDigits(mttf.value)}</div>}
      {mttf.kind === "infinite" && (
        <div title={MTTF_INFINITE_TITLE} style={{ fontSize: 14, fontWeight: 600 }}>
          {MTTF_INFINITE}
        </div>
      )}
      {mttf.kind === "not_applicable" && (
        <div title={MTTF_NA_TITLE} style={{ fontFamily: MONO, fontSize: 18, color: palette.ink3 }}>
          —
        </div>
      )}
    </div>
  );
}
