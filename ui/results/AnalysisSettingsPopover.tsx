// The toolbar's "计算设置" button and its panel: the mission time, the solve method and, for Monte
// Carlo, the trial count. The panel opens under the button, kept inside the window. Every change is
// an undoable edit of the active project.
import { useRef, useState } from "react";
import { hasDynamicGates, hasRateEvents, labelBlind, type Project, type SolveMethod } from "../document";
import { palette } from "../picture";
import { setMcTrials, setSolveMethod, setTaskTime, useActiveDoc } from "../store";
import { boxOf, NumberInput, SegmentedControl, usePlacement, usePopupDismiss } from "../widgets";
import { clampTrials } from "./resultTexts";
import { SettingHelp } from "./SettingHelp";

export const NO_PARAMETERS = "此树为静态、全固定概率，无需计算参数，直接点「计算」即可。";

const METHODS: readonly { v: SolveMethod; t: string }[] = [
  { v: "auto", t: "自动" },
  { v: "exact", t: "精确" },
  { v: "monte_carlo", t: "蒙特卡洛" },
];

/** What the settings of a project call for. */
export function settingsNeeds(project: Project): { method: SolveMethod; needsTime: boolean; hasParameters: boolean; warning: boolean } {
  const method = project.solveMethod ?? "auto";
  const needsTime = hasRateEvents(project) || hasDynamicGates(project);
  return { method, needsTime, hasParameters: needsTime || method === "monte_carlo", warning: needsTime && project.taskTime === undefined };
}

const caption = { fontSize: 12, fontWeight: 600, color: "#16202E", marginBottom: 4, display: "flex", alignItems: "center", gap: 2 } as const;
const hint = { fontSize: 10.5, color: palette.ink3, marginTop: 3 } as const;
const field = { height: 28, border: `1px solid ${palette.line}`, borderRadius: 6, padding: "0 8px", font: "inherit", fontSize: 12.5 } as const;

/** `settingsNeeds` kept while edits change labels alone (each keystroke in a name). */
const keptNeeds = labelBlind(settingsNeeds);

export function AnalysisSettingsPopover() {
  // What the settings call for, kept while a name is typed: a keystroke re-renders nothing here.
  const needs = useActiveDoc((d) => (d ? keptNeeds(d.project) : undefined));
  const taskTime = useActiveDoc((d) => d?.project.taskTime);
  const mcTrials = useActiveDoc((d) => d?.project.mcTrials);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  usePopupDismiss(open, [button, panel], () => setOpen(false));
  const place = usePlacement(open, panel, { anchor: () => boxOf(button), side: "below", align: "end" });
  if (!needs) return null;
  const { method, needsTime, hasParameters, warning } = needs;
  return (
    <span style={{ position: "relative", display: "inline-flex", flex: "none" }}>
      <button
        ref={button}
        type="button"
        aria-label="计算设置"
        aria-expanded={open}
        data-testid="analysis-settings-btn"
        onClick={() => setOpen((o) => !o)}
        style={{
          position: "relative",
          height: 28,
          padding: "0 9px",
          border: `1px solid ${palette.line}`,
          borderRadius: 7,
          background: open ? palette.well : "#fff",
          color: palette.ink2,
          cursor: "pointer",
          fontSize: 12,
          whiteSpace: "nowrap",
        }}
      >
        ⚙ 计算设置
        {warning && (
          <span
            role="img"
            aria-label="需设任务时间"
            data-testid="settings-warning-dot"
            style={{ position: "absolute", top: -3, right: -3, width: 8, height: 8, borderRadius: 4, background: palette.accent }}
          />
        )}
      </button>
      {open && (
        <div
          ref={panel}
          role="dialog"
          aria-label="计算设置面板"
          onClick={(e) => e.stopPropagation()}
          style={{
            position: "absolute",
            ...place,
            width: 300,
            zIndex: 50,
            background: "#fff",
            border: `1px solid ${palette.line}`,
            borderRadius: 10,
            boxShadow: "0 10px 30px rgba(20, 26, 38, 0.18)",
            padding: "10px 12px 12px",
            display: "flex",
            flexDirection: "column",
            gap: 12,
            fontSize: 12,
            color: palette.ink2,
          }}
        >
          <div style={{ display: "flex", alignItems: "center" }}>
            <b style={{ flex: 1, fontSize: 13, color: palette.ink }}>计算设置</b>
            <button type="button" aria-label="关闭" onClick={() => setOpen(false)} style={{ border: "none", background: "none", cursor: "pointer", color: palette.ink3 }}>
              ✕
            </button>
          </div>
          {!hasParameters && <div data-testid="settings-no-params">{NO_PARAMETERS}</div>}
          <div style={{ opacity: needsTime ? 1 : 0.5 }}>
            <div style={caption}>
              任务时间 T <SettingHelp topic="task-time" />
            </div>
            <NumberInput aria-label="任务时间 T" placeholder="（未设）" value={taskTime} onChange={(t) => setTaskTime(t)} style={field} />
            <div style={hint}>失效率 λ 按 q=1−e^(−λT) 折算，也是 F(t) 曲线终点。</div>
          </div>
          <div>
            <div style={caption}>
              求解方法 <SettingHelp topic="solve-method" />
            </div>
            <SegmentedControl value={method} options={METHODS} onChange={(m) => setSolveMethod(m)} testIdPrefix="solve-method" />
          </div>
          {method === "monte_carlo" && (
            <div>
              <div style={caption}>
                采样次数 <SettingHelp topic="mc-trials" />
              </div>
              <NumberInput aria-label="蒙特卡洛采样次数" placeholder="200000" min={1} value={mcTrials} onChange={(n) => setMcTrials(clampTrials(n))} style={field} />
              <div style={hint}>采样条数：越大越准越慢（默认 200000）。</div>
            </div>
          )}
        </div>
      )}
    </span>
  );
}
