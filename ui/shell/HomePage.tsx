// The start page while no tab is open: new, open, the recent files with their age, the templates
// and the assistant's settings.
import { useEffect, type CSSProperties, type ReactNode } from "react";
import { Flame, FolderOpen, Plus, Settings, Sparkles, TriangleAlert, Cog, Zap } from "lucide-react";
import { providerName, useAiConfigStore } from "../assistant/aiConfigStore";
import { templateList } from "../document";
import { palette } from "../picture";
import { documentNameFromPath, newFromTemplate, newTab, openProject, openRecent, useDocumentStore, useUiStore } from "../store";
import { relativeTime } from "./frameText";
import logo from "./logo1.png";

const FONT = '-apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';
const MONO = "ui-monospace, Menlo, Consolas, monospace";

const TEMPLATE_ICONS: Record<string, ReactNode> = {
  fire: <Flame size={17} />,
  shock: <Zap size={17} />,
  poison: <TriangleAlert size={17} />,
  mechanical: <Cog size={17} />,
};

/** A full-width row that acts as a button (the start links and the recent files). */
const rowButton: CSSProperties = {
  display: "flex",
  width: "100%",
  border: "none",
  borderRadius: 8,
  background: "transparent",
  textAlign: "left",
  cursor: "pointer",
  fontFamily: "inherit",
};

function Heading({ children }: { children: ReactNode }) {
  return <div style={{ fontSize: 15, fontWeight: 600, color: palette.ink, marginBottom: 14 }}>{children}</div>;
}

function HomeLink({ icon, title, note, onClick, testId }: { icon: ReactNode; title: string; note: string; onClick(): void; testId: string }) {
  return (
    <button
      type="button"
      className="tovra-home-link"
      data-testid={testId}
      onClick={onClick}
      style={{ ...rowButton, alignItems: "center", gap: 10, padding: "8px 10px" }}
    >
      <span style={{ color: palette.accent, display: "flex" }}>{icon}</span>
      <span style={{ fontSize: 13.5, color: palette.accent }}>{title}</span>
      <span style={{ fontSize: 11.5, color: palette.ink3 }}>{note}</span>
    </button>
  );
}

export function HomePage() {
  const recentFiles = useDocumentStore((s) => s.recentFiles);
  const provider = useAiConfigStore((s) => s.provider);
  // The settings dialog opened here closes with the home page.
  useEffect(() => () => useUiStore.getState().setAiSettingsOpen(false), []);

  return (
    <div data-testid="home-page" style={{ flex: 1, minHeight: 0, overflowY: "auto", background: "#fff", fontFamily: FONT }}>
      <div style={{ width: 820, maxWidth: "92%", margin: "0 auto", padding: "70px 24px 40px" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 16 }}>
          <img src={logo} alt="Tovra" width={52} height={52} />
          <div>
            <div style={{ fontSize: 38, fontWeight: 800, letterSpacing: 0.5, color: palette.brand, lineHeight: 1 }}>Tovra</div>
            <div style={{ fontFamily: MONO, fontSize: 12, color: palette.ink3, marginTop: 4 }}>事故树分析 · v1.0</div>
          </div>
        </div>
        <div style={{ marginLeft: 68, marginTop: 8, marginBottom: 44, fontSize: 13.5, color: palette.ink2 }}>
          绘制 · 计算 · AI 辅助分析 · 出图——您的个人安全评价助理
        </div>

        <div style={{ display: "flex", gap: 56 }}>
          <div style={{ flex: 1, minWidth: 0 }}>
            <Heading>开始</Heading>
            <HomeLink testId="home-new" icon={<Plus size={16} />} title="新建空白项目" note="从顶事件手动绘制" onClick={() => newTab()} />
            <HomeLink testId="home-ai" icon={<Sparkles size={16} />} title="AI 生成事故树" note="输入事故描述生成草稿" onClick={() => newTab()} />
            <HomeLink testId="home-open" icon={<FolderOpen size={16} />} title="打开项目…" note=".tovra 文件" onClick={() => void openProject()} />
            <div style={{ height: 30 }} />
            <Heading>最近</Heading>
            {recentFiles.length === 0 ? (
              <div style={{ fontSize: 12.5, color: palette.ink3 }}>还没有最近项目 · 新建、打开或从模板开始</div>
            ) : (
              recentFiles.map((f) => (
                <button
                  key={f.path}
                  type="button"
                  data-testid="recent-card"
                  className="tovra-home-recent"
                  title={f.path + "\n" + relativeTime(f.savedAt)}
                  onClick={() => void openRecent(f.path)}
                  style={{ ...rowButton, alignItems: "baseline", gap: 10, padding: "7px 10px" }}
                >
                  <span className="nm" style={{ fontSize: 13, color: palette.ink, flex: "none", maxWidth: "50%", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                    {documentNameFromPath(f.path)}
                  </span>
                  <span style={{ fontSize: 11, fontFamily: MONO, color: palette.ink3, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                    {f.path}
                  </span>
                </button>
              ))
            )}
          </div>

          <div style={{ flex: 1, minWidth: 0 }}>
            <Heading>从模板开始</Heading>
            <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
              {templateList().map((t) => (
                <button
                  key={t.id}
                  type="button"
                  className="tovra-home-tpl"
                  data-testid={`template-${t.id}`}
                  onClick={() => newFromTemplate(t.id)}
                  style={{
                    display: "flex",
                    alignItems: "center",
                    gap: 12,
                    padding: "12px 14px",
                    background: "#fff",
                    border: `1px solid ${palette.line}`,
                    borderRadius: 9,
                    textAlign: "left",
                    cursor: "pointer",
                    fontFamily: "inherit",
                  }}
                >
                  <span
                    style={{
                      width: 34,
                      height: 34,
                      flex: "none",
                      display: "flex",
                      alignItems: "center",
                      justifyContent: "center",
                      background: palette.panel,
                      border: `1px solid ${palette.hairline}`,
                      borderRadius: 8,
                      color: palette.accent,
                    }}
                  >
                    {TEMPLATE_ICONS[t.id] ?? <Flame size={17} />}
                  </span>
                  <span>
                    <div style={{ fontSize: 13, fontWeight: 600, color: palette.ink }}>{t.name}</div>
                    <div style={{ fontSize: 11, color: palette.ink3 }}>{t.category}</div>
                  </span>
                </button>
              ))}
            </div>
          </div>
        </div>

        <div style={{ marginTop: 40, display: "flex", alignItems: "center", fontSize: 12.5, color: palette.ink3 }}>
          <button
            type="button"
            className="tovra-home-link"
            data-testid="home-settings"
            onClick={() => useUiStore.getState().setAiSettingsOpen(true)}
            style={{ display: "flex", alignItems: "center", padding: "6px 10px", border: "none", borderRadius: 8, background: "transparent", color: "inherit", cursor: "pointer", fontFamily: "inherit", fontSize: 12.5 }}
          >
            <Settings size={14} /> 设置
          </button>
          <span style={{ flex: 1 }} />
          <span style={{ width: 6, height: 6, borderRadius: "50%", background: palette.ink3, marginRight: 6 }} />
          <span>{provider === "" ? "" : providerName(provider)}</span>
        </div>
      </div>
    </div>
  );
}
