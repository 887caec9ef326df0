// The small "?" help popovers of the analysis settings and the dynamic-tree badge, and their texts.
// A popover opens under its button and stays inside the window.
import { useRef, useState, type ReactNode } from "react";
import { palette } from "../picture";
import { boxOf, usePlacement, usePopupDismiss } from "../widgets";
import { HelpDot } from "./HelpDot";

export type SettingTopic = "task-time" | "solve-method" | "mc-trials" | "dynamic-tree";

export interface SettingHelpTopic {
  title: string;
  subtitle: string;
  body: ReactNode;
}

const formulaBox = { fontFamily: "ui-monospace, Menlo, Consolas, monospace", textAlign: "center", background: palette.panel, borderRadius: 6, padding: "6px 0", margin: "6px 0" } as const;

function P({ children }: { children: ReactNode }) {
  return <div style={{ margin: "4px 0" }}>{children}</div>;
}

function Foot({ children }: { children: ReactNode }) {
  return <div style={{ borderTop: `1px solid ${palette.hairline}`, marginTop: 8, paddingTop: 6, fontSize: 10, color: palette.ink3 }}>{children}</div>;
}

export const settingsHelpTopics: Record<SettingTopic, SettingHelpTopic> = {
  "task-time": {
    title: "任务时间 T",
    subtitle: "Mission Time",
    body: (
      <>
        <P>可靠性评估的时间跨度——评估系统在 0 ~ T 内失效的概率。</P>
        <div style={formulaBox}>q(T) = 1 − e^(−λT)</div>
        <P>失效率 λ 事件据此折算为概率；也是不可靠度曲线 F(t) 的右端点。单位须与 λ 一致（同为 /小时 或 /年）。</P>
        <div style={{ background: palette.accentSoft, color: "#8A2E68", borderRadius: 6, padding: "5px 8px" }}>含「失效率 λ」事件或动态门时需要；纯固定概率静态树无需设 T。</div>
        <Foot>参考：IEC 61025《故障树分析》 · GB/T 4888</Foot>
      </>
    ),
  },
  "solve-method": {
    title: "求解方法",
    subtitle: "Solve Method",
    body: (
      <>
        <P>
          <b>自动</b>：精确优先，状态过多时自动改蒙特卡洛采样。
        </P>
        <P>
          <b>精确</b>：静态走 BDD、动态走 Markov（CTMC）；状态过大会报错。
        </P>
        <P>
          <b>蒙特卡洛</b>：轨迹采样估计，给出置信区间；规模无上限、结果近似。
        </P>
        <Foot>动态树精确解基于 CTMC（指数假设）。</Foot>
      </>
    ),
  },
  "mc-trials": {
    title: "采样次数",
    subtitle: "Monte Carlo Trials",
    body: (
      <>
        <P>
          蒙特卡洛的采样条数。<b>仅当退化到采样时生效</b>（精确因状态过多失败、或强制蒙特卡洛）。
        </P>
        <P>越大越准越慢；默认 200000。</P>
      </>
    ),
  },
  "dynamic-tree": {
    title: "动态树",
    subtitle: "Dynamic Fault Tree",
    body: (
      <>
        <P>
          树中含<b>动态门</b>（PAND / SPARE / SEQ / FDEP）——失效有先后/备用/触发关系，静态与或逻辑表达不了。
        </P>
        <P>
          <b>CTMC（连续时间马尔可夫链）</b>：把整棵树展开成状态机——状态=当前哪些基本事件已失效，状态间以失效率 λ 为速率随时间跳转;解之得顶事件不可靠度随任务时间 T 的曲线。
        </P>
        <P>
          因此结果<b>随 T 变化</b>（见「不可靠度 F(t)」），需设任务时间 T。
        </P>
        <Foot>
          CTMC 精确解基于指数寿命（无记忆）假设；状态过多时可退化到<b>蒙特卡洛</b>采样估计。
        </Foot>
      </>
    ),
  },
};

export function SettingHelp({ topic }: { topic: SettingTopic }) {
  const t = settingsHelpTopics[topic];
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  usePopupDismiss(open, [button, popup], () => setOpen(false));
  const place = usePlacement(open, popup, { anchor: () => boxOf(button), side: "below", align: "start" });
  return (
    <span style={{ position: "relative", display: "inline-flex", verticalAlign: "middle" }}>
      <HelpDot ref={button} size={15} open={open} label={`帮助：${t.title}`} testId={`setting-help-${topic}`} onToggle={() => setOpen((o) => !o)} />
      {open && (
        <div
          ref={popup}
          role="dialog"
          aria-label={t.title}
          onClick={(e) => e.stopPropagation()}
          style={{
            position: "absolute",
            ...place,
            width: 300,
            zIndex: 60,
            background: "#fff",
            border: `1px solid ${palette.line}`,
            borderRadius: 10,
            padding: "10px 12px",
            boxShadow: "0 8px 24px rgba(20, 26, 38, 0.16)",
            fontSize: 12,
            fontWeight: 400,
            lineHeight: 1.6,
            color: palette.ink2,
            textAlign: "left",
            whiteSpace: "normal",
          }}
        >
          <div style={{ display: "flex", alignItems: "flex-start" }}>
            <div style={{ flex: 1 }}>
              <div style={{ fontSize: 13, fontWeight: 700, color: palette.ink }}>{t.title}</div>
              <div style={{ fontSize: 10.5, color: palette.ink3 }}>{t.subtitle}</div>
            </div>
            <button type="button" aria-label="关闭" onClick={() => setOpen(false)} style={{ border: "none", background: "none", cursor: "pointer", color: palette.ink3 }}>
              ✕
            </button>
          </div>
          <div>{t.body}</div>
        </div>
      )}
    </span>
  );
}
