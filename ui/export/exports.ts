// The exports of a document: tree pictures (merged, or one per transfer block into a folder), the
// data workbook, the Word report and the Galileo text, with their file names. Every file reaches
// the disk through the native atomic writers, so a failed export leaves no half-written file; their
// errors reach the caller with the native text.
import type { Project, ReportInfo } from "../document";
import { analyzeCurve, analyzeProcess, toEngineInput } from "../analysis";
import type { AnalyzeResult, CurvePoint, ProcessTrace } from "../analysis";
import { blobToBase64, bytesBase64, layoutTree, renderTreeSvg, svgSize, svgToPng, type SvgScope } from "../picture";
import { invoke, type DialogFilter } from "../native";
import { storeServices } from "../store";
import { galileoText } from "./galileo";
import { buildReportModel, type ReportModel } from "./reportModel";
import { buildWorkbook } from "./workbook";

export type PictureFormat = "png" | "svg";
export type LabelMode = "full" | "id";

/** One picture handed to the report renderer. */
export interface ReportFigure {
  svg: string;
  pngBase64: string;
  width: number;
  height: number;
  caption: string;
}

export const FILTERS = {
  svg: { name: "SVG 图", extensions: ["svg"] },
  png: { name: "PNG 图", extensions: ["png"] },
  xlsx: { name: "Excel 工作簿", extensions: ["xlsx"] },
  docx: { name: "Word 文档", extensions: ["docx"] },
  dft: { name: "Galileo DFT", extensions: ["dft"] },
} satisfies Record<string, DialogFilter>;

/** Writes UTF-8 text atomically; rejects with the native error text. */
export function writeFile(path: string, contents: string): Promise<void> {
  return invoke<null>("write_file", { path, contents }).then(() => undefined);
}

/** Writes the bytes of padded standard base64 atomically; rejects with the native error text. */
export function writeFileBase64(path: string, b64: string): Promise<void> {
  return invoke<null>("write_file_base64", { path, b64 }).then(() => undefined);
}

/** Standard padded base64 of binary data. */
export function arrayBufferToBase64(bytes: ArrayBuffer | Uint8Array): string {
  return bytesBase64(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
}

const MAX_NAME_UNITS = 100;

/**
 * A file-name base: trimmed, without / \ : * ? " < > |, control characters, runs of dots and
 * leading dots, at most 100 UTF-16 code units cut at a code-point boundary; else the fallback.
 */
export function sanitizeFileName(name: string | null | undefined, fallback = "未命名"): string {
  let s = (name ?? "").trim();
  s = s.replace(/[/\\:*?"<>|]/g, "");
  s = s.replace(/[\u0000-\u001f]/g, "");
  s = s.replace(/\.{2,}/g, "").replace(/^\.+/, "");
  // Dots left at the start once the white space is gone are removed too (" . ." gives nothing).
  s = s.trim().replace(/^[.\s]+/, "");
  if (s.length > MAX_NAME_UNITS) {
    let cut = "";
    for (const ch of s) {
      if (cut.length + ch.length > MAX_NAME_UNITS) break;
      cut += ch;
    }
    s = cut;
  }
  return s || fallback;
}

/** The project's name as a file-name base, "未命名" when empty. */
function projectBase(project: Project, baseName?: string): string {
  return sanitizeFileName(baseName?.trim() ? baseName : project.meta.name);
}

/** The picture as file contents: the SVG text, or the PNG rasterised at the scale as base64. */
export async function encodePicture(svg: string, format: PictureFormat, scale: number): Promise<{ text: string } | { b64: string }> {
  if (format === "svg") return { text: svg };
  return { b64: await blobToBase64(await svgToPng(svg, scale)) };
}

async function writePicture(path: string, svg: string, format: PictureFormat, scale: number): Promise<void> {
  const encoded = await encodePicture(svg, format, scale);
  if ("text" in encoded) await writeFile(path, encoded.text);
  else await writeFileBase64(path, encoded.b64);
}

export interface TreePictureOptions {
  format: PictureFormat;
  scale: number;
  labelMode: LabelMode;
  perBlock: boolean;
  caption?: string;
  baseName?: string;
}

/** The pictures of the per-block export, in order: the main tree, then each transfer block. */
export function blockPictures(project: Project, base: string): { scope: SvgScope; name: string }[] {
  const layout = layoutTree(project, "full", project.layoutMode ?? "standard");
  return [
    { scope: "main", name: `${base}_主图` },
    ...layout.blocks.map((b) => ({ scope: { blockId: b.nodeId }, name: `${base}_${b.n}` })),
  ];
}

/** Writes the tree pictures; false when the user cancelled the dialog. */
export async function exportTreePictures(project: Project, options: TreePictureOptions): Promise<boolean> {
  const base = projectBase(project, options.baseName);
  const nameInCircle = storeServices().nameInCircle();
  const render = (scope: SvgScope) => renderTreeSvg(project, { scope, labelMode: options.labelMode, caption: options.caption, nameInCircle });
  if (!options.perBlock) {
    const svg = render("merged");
    const path = await storeServices().saveDialog({ defaultPath: `${base}.${options.format}`, filters: [FILTERS[options.format]] });
    if (!path) return false;
    await writePicture(path, svg, options.format, options.scale);
    return true;
  }
  const folder = await storeServices().openDialog({ directory: true, multiple: false });
  if (typeof folder !== "string" || !folder) return false;
  for (const picture of blockPictures(project, base)) {
    await writePicture(`${folder.replace(/\/+$/, "")}/${picture.name}.${options.format}`, render(picture.scope), options.format, options.scale);
  }
  return true;
}

/** Writes the data workbook; false when cancelled. */
export async function exportWorkbook(project: Project, result: AnalyzeResult, baseName?: string): Promise<boolean> {
  const bytes = await buildWorkbook(project, result);
  const path = await storeServices().saveDialog({ defaultPath: `${projectBase(project, baseName)}_数据表.xlsx`, filters: [FILTERS.xlsx] });
  if (!path) return false;
  await writeFileBase64(path, arrayBufferToBase64(bytes));
  return true;
}

/** Writes the Galileo text; the reasons it cannot be written come back without any dialog. */
export async function exportGalileo(project: Project): Promise<{ errors: string[] } | "ok" | "cancelled"> {
  const r = galileoText(project);
  if (!r.ok) return { errors: r.errors };
  const path = await storeServices().saveDialog({ defaultPath: `${projectBase(project)}.dft`, filters: [FILTERS.dft] });
  if (!path) return "cancelled";
  await writeFile(path, r.text);
  return "ok";
}

async function figureOf(svg: string, caption: string): Promise<ReportFigure> {
  const { width, height } = svgSize(svg);
  return { svg, pngBase64: await blobToBase64(await svgToPng(svg, 1)), width, height, caption };
}

export async function reportTreeFigure(project: Project, scope: SvgScope, labelMode: LabelMode, caption: string): Promise<ReportFigure> {
  return figureOf(renderTreeSvg(project, { scope, labelMode, nameInCircle: storeServices().nameInCircle() }), caption);
}

function niceCeil(x: number): number {
  if (x <= 0) return 1;
  const p = 10 ** Math.floor(Math.log10(x));
  const m = x / p;
  return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
}

/** The unreliability curve as an SVG picture of 520 × 300; null without points. */
export function reportCurveSvg(points: readonly CurvePoint[], mttf: number | null): { svg: string; width: number; height: number } | null {
  if (points.length === 0) return null;
  const last = points[points.length - 1].t;
  const tEnd = last === 0 ? 1 : last;
  const finiteMttf = mttf !== null && Number.isFinite(mttf) ? mttf : null;
  const xMax = finiteMttf !== null && finiteMttf > tEnd ? finiteMttf * 1.05 : tEnd;
  const step = xMax / 5;
  const decimals = step >= 1 ? 0 : Math.min(4, Math.max(1, 1 - Math.floor(Math.log10(step))));
  const timeLabel = (v: number) => (v === 0 ? "0" : v.toFixed(decimals));
  const uMax = Math.max(0, ...points.map((p) => p.unreliability));
  const yMax = uMax > 0 ? Math.min(1, niceCeil(uMax * 1.06)) : 1;
  // Coordinates with at most three decimals keep the markup short.
  const r = (v: number) => Math.round(v * 1000) / 1000;
  const X = (t: number) => 58 + (t / xMax) * 444;
  const Y = (u: number) => 256 - (u / yMax) * 238;
  const parts: string[] = ['<rect x="58" y="18" width="444" height="238" fill="#fff" stroke="#d9dde3"/>'];
  for (let i = 0; i <= 5; i++) {
    const x = r(58 + (i / 5) * 444);
    const y = r(18 + (i / 5) * 238);
    parts.push(`<line x1="${x}" y1="18" x2="${x}" y2="256" stroke="#d9dde3" stroke-width="0.6"/>`);
    parts.push(`<text x="${x}" y="272" font-size="9" text-anchor="middle" fill="#000">${timeLabel((i / 5) * xMax)}</text>`);
    parts.push(`<line x1="58" y1="${y}" x2="502" y2="${y}" stroke="#d9dde3" stroke-width="0.6"/>`);
    parts.push(`<text x="52" y="${r(y + 3)}" font-size="9" text-anchor="end" fill="#000">${(yMax * (1 - i / 5)).toFixed(2)}</text>`);
  }
  const d = points.map((p, i) => `${i === 0 ? "M" : " L"}${X(p.t).toFixed(1)} ${Y(p.unreliability).toFixed(1)}`).join("");
  parts.push(`<path d="${d}" fill="none" stroke="#111" stroke-width="1.6"/>`);
  parts.push('<text x="280" y="294" font-size="10" text-anchor="middle" fill="#000">任务时间 t</text>');
  parts.push('<text x="14" y="137" font-size="10" text-anchor="middle" fill="#000" transform="rotate(-90 14 137)">不可靠度 F(t)</text>');
  if (finiteMttf !== null && finiteMttf > 0) {
    const x = r(X(finiteMttf));
    const left = x > 58 + 0.85 * 444;
    parts.push(`<line x1="${x}" y1="18" x2="${x}" y2="256" stroke="#C2338B" stroke-width="1" stroke-dasharray="4 3"/>`);
    parts.push(`<text x="${r(left ? x - 4 : x + 4)}" y="30" font-size="9" fill="#C2338B" text-anchor="${left ? "end" : "start"}">MTTF</text>`);
  }
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="520" height="300" viewBox="0 0 520 300">${parts.join("")}</svg>`;
  return { svg, width: 520, height: 300 };
}

export async function reportCurveFigure(points: readonly CurvePoint[], mttf: number | null, caption: string): Promise<ReportFigure | null> {
  const curve = reportCurveSvg(points, mttf);
  return curve ? figureOf(curve.svg, caption) : null;
}

export interface ReportExportOptions {
  meta: ReportInfo;
  title?: string;
  labelMode: LabelMode;
  /** Writes the conclusion chapter by the assistant; null keeps the template conclusion. */
  aiConclusion?: (() => Promise<string[] | null>) | null;
  baseName?: string;
}

/** The report's tree figures: the main tree and one per transfer block, or the merged tree. */
async function treeFigures(project: Project, title: string, labelMode: LabelMode): Promise<ReportFigure[]> {
  const layout = layoutTree(project, "full", project.layoutMode ?? "standard");
  if (layout.blocks.length === 0) return [await reportTreeFigure(project, "merged", labelMode, `图 2-1\u3000${title}事故树`)];
  const figures = [await reportTreeFigure(project, "main", labelMode, `图 2-1\u3000${title}事故树（主图）`)];
  for (const [i, b] of layout.blocks.entries()) {
    figures.push(await reportTreeFigure(project, { blockId: b.nodeId }, labelMode, `图 2-${i + 2}\u3000${title}事故树（转移 ${b.n}）`));
  }
  return figures;
}

/** Builds the report's model, pictures and document; the save dialog comes last. */
export async function exportReport(project: Project, result: AnalyzeResult, options: ReportExportOptions): Promise<boolean> {
  const title = (options.title?.trim() || project.meta.name.trim() || "事故树").trim();
  const figures = await treeFigures(project, title, options.labelMode);
  const input = toEngineInput(project);
  const process: ProcessTrace | null = await analyzeProcess(input).catch(() => null);
  const points: CurvePoint[] = await analyzeCurve(input).catch(() => []);
  const mttf = result.quantitative?.mttf.kind === "finite" ? result.quantitative.mttf.value : null;
  const caption = `图 ${process ? 6 : 5}-1\u3000顶事件不可靠度曲线 F(t)`;
  const curve = await reportCurveFigure(points, mttf, caption).catch(() => null);
  let model: ReportModel = buildReportModel(project, result, options.meta, { title }, process, curve !== null);
  if (options.aiConclusion) {
    const paragraphs = await options.aiConclusion().catch(() => null);
    if (paragraphs && paragraphs.length > 0) model = { ...model, conclusion: paragraphs };
  }
  const { renderReportBlob } = await import("./reportDocx");
  const blob = await renderReportBlob(model, figures, curve);
  const b64 = await blobToBase64(blob);
  const base = sanitizeFileName(options.baseName?.trim() ? options.baseName : `${title}_事故树分析报告`);
  const path = await storeServices().saveDialog({ defaultPath: `${base}.docx`, filters: [FILTERS.docx] });
  if (!path) return false;
  await writeFileBase64(path, b64);
  return true;
}
