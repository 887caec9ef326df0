// The analysis view: the full-page report of the active document's last analysis. A conclusion
// block, one card per result section, the collapsed list of basic events under "输入数据", and a
// table of contents that follows the scrolling; table sections copy as tab-separated text. Before
// the first run it offers the compute button itself.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Check, ChevronDown, ChevronRight, Copy } from "lucide-react";
import { analysisKey, cutSetListing, pathSetListing, setListingNote, type AnalyzeResult, type ProcessTrace } from "../analysis";
import { hasRateEvents, type Project } from "../document";
import { palette } from "../picture";
import { compute, computeProcess, copyText, useActiveDoc, useDocumentStore } from "../store";
import { analysisViews } from "./analysisViews";
import { cutSequenceDerivation, cutSetDerivation, DerivationButton, DerivationDialog, importanceDerivation, markovDerivation, topProbabilityDerivation, type Derivation } from "./derivation";
import { BasicEventList } from "./BasicEventList";
import { ConclusionHero } from "./ConclusionHero";
import { ImportanceTable } from "./ImportanceTable";
import { NodeProbTable } from "./NodeProbTable";
import { isDynamicLayout } from "./resultTexts";
import { sectionTableText } from "./sectionText";
import { selectableStyle } from "./tableStyles";
import { SetTable } from "./SetTable";
import { TermHelp } from "./TermHelp";

export const COMPUTING_TEXT = "正在计算…（动态树按状态空间求解，规模大时可能需要数秒）";
export const NOT_COMPUTED_TEXT = "尚未计算 —— 运行分析后，这里展示完整报告。";
const COPIED_MS = 1200;

export interface AnalysisSection {
  id: string;
  label: string;
  hero?: boolean;
  card?: boolean;
  wide?: boolean;
  collapsible?: boolean;
  copyable?: boolean;
  term?: string;
  /** The derivation of the section's result, opened from its button. */
  fx?: Derivation | null;
  /** `fx`: the hero's derivation button, when it has a derivation. */
  render(fx?: ReactNode): ReactNode;
}

export interface SectionInput {
  project: Project;
  result: AnalyzeResult;
  dynamic: boolean;
  /** The stored process view while it belongs to the project's analysis key, else null. */
  process: ProcessTrace | null;
}

/** The sections of a result, in order, each only where its condition holds. */
export function analysisSections({ project, result, dynamic, process }: SectionInput): AnalysisSection[] {
  const timeDependent = dynamic || hasRateEvents(project);
  const q = result.quantitative;
  const cutListing = cutSetListing(project, result);
  const pathListing = pathSetListing(project, result);
  const pathNote = setListingNote("最小径集", pathListing);
  // A Monte Carlo run of a static tree solves no sets: its cut sets' note stands where a
  // dynamic tree's cut sequences would.
  const sampledCutNote = cutListing.kind === "not_solved" && cutListing.by === "monte_carlo" ? setListingNote("最小割集", cutListing) : null;
  const sections: AnalysisSection[] = [
    {
      id: "overview",
      label: "结论",
      hero: true,
      fx: dynamic ? markovDerivation(process) : topProbabilityDerivation(result, project),
      render: (fx) => <ConclusionHero result={result} project={project} dynamic={dynamic} onFx={fx} />,
    },
  ];
  const views = analysisViews;
  const wide = (id: string, label: string, term: string, copyable: boolean, render: () => ReactNode, fx: Derivation | null = null): AnalysisSection => ({ id, label, card: true, wide: true, term, copyable, render, fx });
  if (timeDependent && views.curve && views.density) {
    const { curve, density } = views;
    sections.push(wide("curve", "可靠度曲线", "unreliability", false, () => <div style={{ height: 260 }}>{curve()}</div>));
    sections.push(wide("density", "失效密度 f(t)", "density", false, () => <div style={{ height: 260 }}>{density()}</div>));
  }
  if (dynamic) {
    sections.push(
      wide("cutseq", "定性分析", "qualitative", true, () => (
        <div>
          {sampledCutNote ? <SetTable title="最小割集" sets={[]} term="cutSet" note={sampledCutNote} /> : views.cutSequences?.(result, !!q)}
          <div style={{ marginTop: views.cutSequences || sampledCutNote ? 18 : 0 }}>
            <SetTable title="最小径集" sets={result.min_path_sets} term="pathSet" note={pathNote} />
            {!pathNote && <div style={{ color: palette.ink3, fontSize: 11.5, marginTop: 4 }}>预防顶事件与顺序无关，故径集不排序。</div>}
          </div>
        </div>
      ), cutSequenceDerivation(result)),
    );
    const processView = views.process;
    if (processView) sections.push(wide("ctmc", "状态转移", "ctmc", true, () => processView()));
  } else {
    sections.push(
      wide("cutsets", "定性分析", "qualitative", true, () => (
        <div style={{ display: "flex", flexDirection: "column", gap: 18 }}>
          <SetTable title="最小割集" sets={result.min_cut_sets} probs={q?.cut_set_probability} term="cutSet" note={setListingNote("最小割集", cutListing)} />
          <SetTable title="最小径集" sets={result.min_path_sets} term="pathSet" note={pathNote} />
        </div>
      ), cutSetDerivation(result, project)),
    );
    sections.push({ id: "importance", label: "重要度", card: true, copyable: true, fx: importanceDerivation(result), render: () => <ImportanceTable result={result} /> });
  }
  sections.push({ id: "nodeprob", label: "定量分析", card: true, copyable: true, term: "nodeProb", render: () => <NodeProbTable result={result} /> });
  sections.push({ id: "events", label: "基本事件清单", collapsible: true, copyable: true, render: () => <BasicEventList project={project} /> });
  return sections;
}

function CopyButton({ copied, onCopy }: { copied: boolean; onCopy(): void }) {
  return (
    <button
      type="button"
      data-testid="section-copy"
      title="复制本节表格（TSV，可粘 Excel）"
      aria-label="复制本节表格"
      onClick={(e) => {
        e.stopPropagation();
        onCopy();
      }}
      style={{ border: "none", background: "none", cursor: "pointer", padding: 2, color: copied ? palette.accent : palette.ink3, display: "inline-flex" }}
    >
      {copied ? <Check size={15} /> : <Copy size={15} />}
    </button>
  );
}

function NoResult({ computing, errors }: { computing: boolean; errors: string[] | null }) {
  const button = (text: string) => (
    <button
      type="button"
      data-testid="analysis-compute-btn"
      onClick={() => void compute()}
      style={{ marginTop: 14, height: 32, padding: "0 18px", border: "none", borderRadius: 8, background: palette.accent, color: "#fff", cursor: "pointer", fontSize: 13 }}
    >
      {text}
    </button>
  );
  return (
    <div data-testid="analysis-panel" style={{ height: "100%", display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", color: palette.ink2 }}>
      {computing ? (
        <>
          <div className="tovra-spin" style={{ width: 16, height: 16, borderRadius: "50%", border: `2px solid ${palette.line}`, borderTopColor: palette.accent }} />
          <div data-testid="analysis-computing" style={{ marginTop: 10 }}>
            {COMPUTING_TEXT}
          </div>
        </>
      ) : errors ? (
        <>
          <div data-testid="analysis-compute-error" style={{ color: palette.warn, textAlign: "center", maxWidth: 460 }}>
            {errors.join("；")}
          </div>
          {button("重新计算")}
        </>
      ) : (
        <>
          <div>{NOT_COMPUTED_TEXT}</div>
          {button("立即计算")}
        </>
      )}
    </div>
  );
}

export function AnalysisPanel() {
  const project = useActiveDoc((d) => d?.project);
  const result = useActiveDoc((d) => d?.analysis.result ?? null);
  const computing = useActiveDoc((d) => d?.analysis.computing ?? false);
  const errors = useActiveDoc((d) => d?.analysis.computeError ?? null);
  const processKey = useActiveDoc((d) => d?.analysis.processKey ?? null);
  const storedProcess = useActiveDoc((d) => d?.analysis.process ?? null);
  const tabId = useDocumentStore((s) => s.activeId);

  const dynamic = !!project && isDynamicLayout(project, result);
  const key = useMemo(() => (project ? analysisKey(project) : ""), [project]);
  // A dynamic result's process view is fetched once per analysis key.
  useEffect(() => {
    if (result && dynamic && processKey !== key) void computeProcess(undefined, key);
  }, [result, dynamic, key, processKey]);

  const process = processKey === key ? storedProcess : null;

  if (!project) return null;
  if (!result) return <NoResult computing={computing} errors={errors} />;
  // Each document's report starts with its own fresh view state.
  return <ResultReport key={tabId} project={project} result={result} dynamic={dynamic} process={process} />;
}

function ResultReport({ project, result, dynamic, process }: SectionInput) {
  const sections = useMemo(() => analysisSections({ project, result, dynamic, process }), [project, result, dynamic, process]);
  const [openFx, setOpenFx] = useState<Derivation | null>(null);
  const [active, setActive] = useState("overview");
  const [copied, setCopied] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set(["events"]));
  const content = useRef<HTMLDivElement>(null);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => () => {
    if (copyTimer.current !== null) clearTimeout(copyTimer.current);
  }, []);

  // The active entry follows the scrolling: of the sections in the upper third, the topmost.
  useEffect(() => {
    const root = content.current;
    if (!root || typeof IntersectionObserver === "undefined") return;
    const seen = new Map<Element, boolean>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) seen.set(e.target, e.isIntersecting);
        let best: { id: string; top: number } | null = null;
        for (const [el, on] of seen) {
          if (!on) continue;
          const top = el.getBoundingClientRect().top;
          if (!best || top < best.top) best = { id: el.getAttribute("data-section") ?? "", top };
        }
        if (best) setActive(best.id);
      },
      { root, rootMargin: "0px 0px -68% 0px", threshold: 0 },
    );
    root.querySelectorAll("[data-section]").forEach((el) => observer.observe(el));
    return () => observer.disconnect();
  }, [sections, collapsed]);

  const copySection = (id: string) => {
    const el = content.current?.querySelector(`[data-section="${id}"] [data-section-body]`);
    if (!el) return;
    void copyText(sectionTableText(el)).then((ok) => {
      if (!ok) return;
      setCopied(id);
      if (copyTimer.current !== null) clearTimeout(copyTimer.current);
      copyTimer.current = setTimeout(() => setCopied((c) => (c === id ? null : c)), COPIED_MS);
    });
  };

  const goTo = (id: string) => {
    setActive(id);
    setCollapsed((c) => {
      if (!c.has(id)) return c;
      const next = new Set(c);
      next.delete(id);
      return next;
    });
    requestAnimationFrame(() => {
      const el = content.current?.querySelector(`[data-section="${id}"]`);
      if (el && "scrollIntoView" in el) (el as HTMLElement).scrollIntoView({ behavior: "smooth", block: "start" });
    });
  };

  const toggle = (id: string) =>
    setCollapsed((c) => {
      const next = new Set(c);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const hero = sections.filter((s) => s.hero);
  const cards = sections.filter((s) => s.card);
  const inputs = sections.filter((s) => s.collapsible);

  return (
    <div data-testid="analysis-panel" style={{ height: "100%", display: "flex", background: "#fff", fontSize: 12.5 }}>
      <nav style={{ width: 128, flex: "none", background: palette.panel, borderRight: `1px solid ${palette.line}`, padding: "14px 8px", display: "flex", flexDirection: "column", gap: 2 }}>
        {sections.map((s) => {
          const on = s.id === active;
          return (
            <button
              key={s.id}
              type="button"
              data-testid="toc-link"
              data-target={s.id}
              aria-current={on ? "true" : undefined}
              onClick={() => goTo(s.id)}
              style={{ ...selectableStyle(on), textAlign: "left", padding: "5px 8px" }}
            >
              {s.label}
            </button>
          );
        })}
      </nav>
      <div ref={content} data-testid="analysis-content" style={{ flex: 1, minWidth: 0, overflowY: "auto", padding: "18px 24px" }}>
        {hero.map((s) => {
          const fx = s.fx;
          return (
            <section key={s.id} data-section={s.id} style={{ scrollMarginTop: 12 }}>
              {s.render(fx ? <DerivationButton label="顶概率演算过程" onClick={() => setOpenFx(fx)} /> : undefined)}
            </section>
          );
        })}
        <div style={{ display: "grid", gridTemplateColumns: "minmax(0, 1fr) minmax(0, 1fr)", gap: 14 }}>
          {cards.map((s) => (
            <section
              key={s.id}
              data-section={s.id}
              style={{ gridColumn: s.wide ? "1 / -1" : undefined, scrollMarginTop: 12, background: "#fff", border: `1px solid ${palette.line}`, borderRadius: 11, padding: "13px 15px", minWidth: 0 }}
            >
              <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 10 }}>
                <span style={{ fontSize: 13.5, fontWeight: 700 }}>
                  {s.label}
                  {s.term && <TermHelp term={s.term} />}
                </span>
                <span style={{ flex: 1 }} />
                {s.fx && <DerivationButton label={`${s.label}演算过程`} onClick={() => setOpenFx(s.fx ?? null)} />}
                {s.copyable && <CopyButton copied={copied === s.id} onCopy={() => copySection(s.id)} />}
              </div>
              <div data-section-body="" style={{ overflowX: "auto" }}>
                {s.render()}
              </div>
            </section>
          ))}
        </div>
        {inputs.length > 0 && (
          <div style={{ display: "flex", alignItems: "center", gap: 8, margin: "22px 0 10px", fontSize: 10.5, fontWeight: 700, letterSpacing: 1, color: palette.ink3 }}>
            输入数据
            <span style={{ flex: 1, height: 1, background: palette.line }} />
          </div>
        )}
        {inputs.map((s) => {
          const open = !collapsed.has(s.id);
          return (
            <section key={s.id} data-section={s.id} style={{ scrollMarginTop: 12, marginBottom: 12 }}>
              <div style={{ display: "flex", alignItems: "center" }}>
                <button
                  type="button"
                  aria-expanded={open}
                  data-testid={`section-toggle-${s.id}`}
                  onClick={() => toggle(s.id)}
                  style={{ display: "inline-flex", alignItems: "center", gap: 4, border: "none", background: "none", cursor: "pointer", padding: 0, fontSize: 14, fontWeight: 700, color: palette.ink }}
                >
                  {open ? <ChevronDown size={15} /> : <ChevronRight size={15} />}
                  {s.label}
                </button>
                <span style={{ flex: 1 }} />
                {open && s.copyable && <CopyButton copied={copied === s.id} onCopy={() => copySection(s.id)} />}
              </div>
              {open && (
                <div data-section-body="" style={{ marginTop: 8, overflowX: "auto" }}>
                  {s.render()}
                </div>
              )}
            </section>
          );
        })}
      </div>
      {openFx && <DerivationDialog deriv={openFx} onClose={() => setOpenFx(null)} />}
    </div>
  );
}
