// The export dialog: turns the active document into tree pictures, the data workbook, the Word
// report or the Galileo file. Its state lives while it is open; only the report fields are kept,
// in the project. The workbook and the report run a fresh analysis first.
import { useMemo, useState, type CSSProperties, type ReactNode } from "react";
import type { Project } from "../document";
import type { AnalyzeResult } from "../analysis";
import { layoutTree, palette, renderTreeSvg } from "../picture";
import { activeDoc, compute, setReportInfo, useActiveDoc, useDocumentStore, useUiStore } from "../store";
import type { ReportInfo } from "../document";
import { SegmentedControl } from "../widgets";
import { Modal } from "../widgets/Modal";
import { exportGalileo, exportReport, exportTreePictures, exportWorkbook, type LabelMode, type PictureFormat } from "./exports";

export type ExportKind = "tree" | "table" | "report";

/** The assistant's conclusion writer, when the assistant offers one. */
export interface AiConclusion {
  /** A provider and a model are configured. */
  configured: boolean;
  write(project: Project, result: AnalyzeResult): Promise<string[] | null>;
}

export interface ExportDialogProps {
  onClose: () => void;
  /** Absent until the assistant can write the report's conclusion: the option shows as unavailable. */
  aiConclusion?: AiConclusion;
}

const KINDS: { kind: ExportKind; title: string; line: string }[] = [
  { kind: "tree", title: "树图", line: "PNG / SVG，插入评价报告" },
  { kind: "table", title: "数据表格", line: "割集/径集/重要度/事件对照 · xlsx" },
  { kind: "report", title: "专业报告", line: "完整分析章节 · Word .docx" },
];

const REPORT_CHAPTERS = ["一、事故树分析概述", "二、事故树图", "三、事件与参数清单", "四、定性分析", "五、计算过程", "六、定量分析", "七、重要度分析", "八、结论与对策措施建议"];

const LABEL_OPTIONS = [
  { v: "full", t: "完整名称" },
  { v: "id", t: "仅编号" },
] as const;

const sectionLabel: CSSProperties = { fontSize: 11, color: palette.ink3, margin: "14px 0 6px" };
const field: CSSProperties = { width: "100%", boxSizing: "border-box", padding: "6px 8px", border: `1px solid ${palette.line}`, borderRadius: 6, fontSize: 13 };

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function ExportDialog({ onClose, aiConclusion }: ExportDialogProps): ReactNode {
  const project = useActiveDoc((d) => d?.project);
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const [kind, setKind] = useState<ExportKind>("tree");
  const [format, setFormat] = useState<PictureFormat>("png");
  const [scale, setScale] = useState(2);
  const [labelMode, setLabelMode] = useState<LabelMode>("full");
  const [perBlock, setPerBlock] = useState(false);
  const [caption, setCaption] = useState("");
  const [fileName, setFileName] = useState(() => project?.meta.name || "未命名");
  const [previewBlock, setPreviewBlock] = useState("main");
  const [subject, setSubject] = useState(project?.report?.subject ?? "");
  const [boundary, setBoundary] = useState(project?.report?.boundary ?? "");
  const [author, setAuthor] = useState(project?.report?.author ?? "");
  const [date, setDate] = useState(project?.report?.date ?? "");
  const [useAi, setUseAi] = useState(false);
  const [busy, setBusy] = useState(false);
  const [statusText, setStatusText] = useState<string | null>(null);
  const aiConfigured = aiConclusion?.configured ?? false;

  const blocks = useMemo(() => (project && kind === "tree" && perBlock ? layoutTree(project, "full", project.layoutMode ?? "standard").blocks : []), [project, kind, perBlock]);
  const block = blocks.find((b) => b.nodeId === previewBlock) ? previewBlock : "main";
  const previewSvg = useMemo(() => {
    if (!project || kind !== "tree") return null;
    const scope = perBlock ? (block === "main" ? "main" : { blockId: block }) : "merged";
    return renderTreeSvg(project, { scope, labelMode, caption: caption || undefined, nameInCircle });
  }, [project, kind, perBlock, block, labelMode, caption, nameInCircle]);

  if (!project) return null;
  const tabId = useDocumentStore.getState().activeId;

  async function onExport(): Promise<void> {
    setBusy(true);
    setStatusText(null);
    try {
      if (kind === "tree") {
        if (await exportTreePictures(project!, { format, scale, labelMode, perBlock, caption: caption || undefined, baseName: fileName })) onClose();
        return;
      }
      await compute(tabId);
      const now = activeDoc(useDocumentStore.getState());
      const result = now?.analysis.result;
      if (!now || !result) {
        const errors = now?.analysis.computeError ?? [];
        setStatusText("先修正并计算事故树：" + (errors.length ? errors.join("；") : "计算未通过"));
        return;
      }
      if (kind === "report") {
        const fields: ReportInfo = {};
        for (const [k, v] of [["subject", subject], ["boundary", boundary], ["author", author], ["date", date]] as const) {
          if (v.trim()) fields[k] = v.trim();
        }
        setReportInfo(tabId, fields);
        const latest = activeDoc(useDocumentStore.getState())?.project ?? now.project;
        const ai = useAi && aiConfigured && aiConclusion ? () => aiConclusion.write(latest, result) : null;
        const done = await exportReport(latest, result, { meta: fields, title: fields.subject ?? latest.meta.name, labelMode, aiConclusion: ai, baseName: fileName });
        if (done) onClose();
        return;
      }
      if (await exportWorkbook(now.project, result, fileName)) onClose();
    } catch (e) {
      setStatusText("导出失败：" + errorText(e));
    } finally {
      setBusy(false);
    }
  }

  async function onGalileo(): Promise<void> {
    setBusy(true);
    setStatusText(null);
    try {
      const r = await exportGalileo(activeDoc(useDocumentStore.getState())?.project ?? project!);
      if (r === "ok") setStatusText("已导出 Galileo .dft");
      else if (r !== "cancelled") setStatusText("无法导出 .dft：" + r.errors.join("；"));
    } catch (e) {
      setStatusText("导出 .dft 失败：" + errorText(e));
    } finally {
      setBusy(false);
    }
  }

  const reportTitle = subject.trim() || project.meta.name || "事故树";
  return (
    <Modal label="导出" backdrop="rgba(22, 32, 46, 0.32)" width={880} maxWidth="94vw" padding={0} gap={0} onDismiss={onClose}>
      <div style={{ height: 664, maxHeight: "92vh", display: "flex", flexDirection: "column", overflow: "hidden", color: palette.ink }}>
        <div style={{ height: 54, display: "flex", alignItems: "center", justifyContent: "space-between", padding: "0 18px", borderBottom: `1px solid ${palette.hairline}`, flex: "none" }}>
          <strong>导出</strong>
          <button type="button" aria-label="关闭" onClick={onClose} style={{ border: "none", background: "none", fontSize: 16, cursor: "pointer" }}>
            ✕
          </button>
        </div>
        <div style={{ flex: 1, display: "flex", minHeight: 0 }}>
          <div style={{ width: 300, flex: "none", overflowY: "auto", padding: "4px 18px 18px", borderRight: `1px solid ${palette.hairline}` }}>
            <div style={sectionLabel}>导出内容</div>
            {KINDS.map((k) => (
              <button
                key={k.kind}
                type="button"
                role="radio"
                aria-checked={kind === k.kind}
                onClick={() => setKind(k.kind)}
                style={{ display: "flex", alignItems: "center", gap: 10, width: "100%", textAlign: "left", padding: "8px 10px", marginBottom: 6, borderRadius: 8, cursor: "pointer", background: "#fff", border: `1px solid ${kind === k.kind ? palette.accent : palette.line}` }}
              >
                <span style={{ width: 12, height: 12, borderRadius: 6, flex: "none", border: `2px solid ${kind === k.kind ? palette.accent : palette.line}`, background: kind === k.kind ? palette.accent : "#fff" }} />
                <span>
                  <div style={{ fontSize: 13, color: palette.ink }}>{k.title}</div>
                  <div style={{ fontSize: 11, color: palette.ink3 }}>{k.line}</div>
                </span>
              </button>
            ))}
            <div style={sectionLabel}>文件名</div>
            <input aria-label="文件名" placeholder="文件名（不含扩展名）" value={fileName} onChange={(e) => setFileName(e.target.value)} style={field} />
            {kind === "tree" && perBlock && (
              <div style={{ fontSize: 11, color: palette.ink2, marginTop: 6 }}>
                每块导出到所选文件夹：主图 <code>{fileName + "_主图"}</code>，各断块 <code>{fileName + "_断号"}</code>。
              </div>
            )}
            {kind === "tree" && (
              <>
                <div style={sectionLabel}>格式</div>
                <SegmentedControl<PictureFormat> title="格式" value={format} options={[{ v: "png", t: "PNG" }, { v: "svg", t: "SVG" }]} onChange={setFormat} />
                {format === "png" && (
                  <>
                    <div style={sectionLabel}>分辨率（PNG）</div>
                    <SegmentedControl title="分辨率（PNG）" value={String(scale) as "1" | "2" | "3"} options={[{ v: "1", t: "1×" }, { v: "2", t: "2×" }, { v: "3", t: "3×" }]} onChange={(v) => setScale(Number(v))} />
                  </>
                )}
                <div style={sectionLabel}>节点显示</div>
                <SegmentedControl<LabelMode> title="节点显示" value={labelMode} options={LABEL_OPTIONS} onChange={setLabelMode} />
                <div style={sectionLabel}>断块布局</div>
                <SegmentedControl
                  title="断块布局"
                  value={perBlock ? "block" : "merged"}
                  options={[{ v: "merged", t: "合并为一张" }, { v: "block", t: "每块一张" }]}
                  onChange={(v) => setPerBlock(v === "block")}
                />
                <div style={sectionLabel}>图题（可选）</div>
                <input aria-label="图题" placeholder="如：图 4-2 …事故树" value={caption} onChange={(e) => setCaption(e.target.value)} style={field} />
              </>
            )}
            {kind === "table" && (
              <div style={{ marginTop: 14, padding: 10, borderRadius: 8, fontSize: 12, background: palette.accentSoft, color: palette.ink2 }}>
                导出 xlsx，含四表：最小割集、最小径集、重要度、事件对照。导出前会先运行一次计算。
              </div>
            )}
            {kind === "report" && (
              <>
                <div style={sectionLabel}>分析对象</div>
                <input aria-label="分析对象" placeholder="如：液氨储罐区" value={subject} onChange={(e) => setSubject(e.target.value)} style={field} />
                <div style={sectionLabel}>边界条件（可选）</div>
                <textarea aria-label="边界条件" placeholder="系统边界与基本假设" rows={2} value={boundary} onChange={(e) => setBoundary(e.target.value)} style={{ ...field, resize: "vertical" }} />
                <div style={sectionLabel}>编制人（可选）</div>
                <input aria-label="编制人" placeholder="编制人姓名" value={author} onChange={(e) => setAuthor(e.target.value)} style={field} />
                <div style={sectionLabel}>日期（可选）</div>
                <input aria-label="日期" placeholder="如：2026-07-22" value={date} onChange={(e) => setDate(e.target.value)} style={field} />
                <div style={sectionLabel}>图内节点显示</div>
                <SegmentedControl<LabelMode> title="图内节点显示" value={labelMode} options={LABEL_OPTIONS} onChange={setLabelMode} />
                <div style={sectionLabel}>结论章</div>
                <label style={{ fontSize: 12, display: "flex", gap: 6, alignItems: "flex-start", color: aiConfigured ? palette.ink : palette.ink3 }}>
                  <input type="checkbox" aria-label="AI 撰写结论与建议" checked={useAi && aiConfigured} disabled={!aiConfigured} onChange={(e) => setUseAi(e.target.checked)} />
                  <span>
                    AI 撰写「结论与对策措施建议」{!aiConfigured && "（未配置 AI，暂不可用）"}
                  </span>
                </label>
                <div style={{ fontSize: 11, color: palette.ink3, marginTop: 4 }}>失败自动降级为内置模板，其余章节始终由模板离线生成</div>
              </>
            )}
          </div>
          <div style={{ flex: 1, minWidth: 0, padding: 18, overflow: "auto", background: palette.panel }}>
            {kind === "tree" && perBlock && (
              <div style={{ display: "flex", gap: 8, alignItems: "center", marginBottom: 10, fontSize: 12 }}>
                预览
                <select aria-label="预览分块" value={block} onChange={(e) => setPreviewBlock(e.target.value)}>
                  <option value="main">主图</option>
                  {blocks.map((b) => (
                    <option key={b.nodeId} value={b.nodeId}>
                      {`转移 ${b.n} · ${project.tree.nodes[b.nodeId]?.label || b.nodeId}`}
                    </option>
                  ))}
                </select>
              </div>
            )}
            {previewSvg !== null && (
              <img alt="预览" src={"data:image/svg+xml;charset=utf-8," + encodeURIComponent(previewSvg)} style={{ maxWidth: "100%", maxHeight: 440, display: "block", margin: "0 auto", background: "#fff" }} />
            )}
            {kind === "report" && (
              <div style={{ background: "#fff", padding: "24px 28px", fontFamily: "serif", boxShadow: "0 1px 4px rgba(0,0,0,0.12)", maxWidth: 420, margin: "0 auto" }}>
                <div style={{ textAlign: "center", fontWeight: 700, marginBottom: 12 }}>{reportTitle}　事故树分析</div>
                {REPORT_CHAPTERS.map((c) => (
                  <div key={c} style={{ fontSize: 13, margin: "4px 0" }}>
                    {c}
                  </div>
                ))}
                <div style={{ fontSize: 11, color: palette.ink3, marginTop: 12 }}>
                  Word .docx · 三线表 · 树图/曲线矢量嵌入（SVG+PNG 兜底）。含动态门时自动补充失效率 λ/任务时间/休眠因子参数、最小割序、可靠度曲线 F(t) 等；缺基本事件概率时自动转为「仅定性分析」。章节按树的静态/动态自适应增减。
                </div>
              </div>
            )}
            {kind === "table" && <div style={{ fontSize: 13, color: palette.ink2 }}>数据表格（xlsx）· 四表</div>}
          </div>
        </div>
        <div style={{ height: 58, flex: "none", display: "flex", alignItems: "center", gap: 10, padding: "0 18px", borderTop: `1px solid ${palette.hairline}` }}>
          <div role="status" style={{ flex: 1, fontSize: 12, color: statusText?.startsWith("已导出") ? palette.ok : palette.warn }}>
            {statusText}
          </div>
          <button type="button" disabled={busy} onClick={() => void onGalileo()}>
            导出 Galileo .dft
          </button>
          <button type="button" onClick={onClose}>
            取消
          </button>
          <button type="button" disabled={busy} onClick={() => void onExport()} style={{ background: palette.brand, color: "#fff", border: "none", borderRadius: 6, padding: "6px 16px" }}>
            {busy ? "导出中…" : "导出"}
          </button>
        </div>
      </div>
    </Modal>
  );
}
