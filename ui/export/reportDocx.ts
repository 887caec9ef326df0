// The Word report: lays a report model and its pictures out as one DOCX document with docx. Loaded
// on the first report export as its own chunk. Chapters carry Chinese numerals, tables are
// three-line tables with numbered captions, pictures are SVG with a PNG fallback and formulas are
// native Word equations. Decides no content: every data text comes from the model.
import {
  AlignmentType,
  BorderStyle,
  Document,
  ImageRun,
  Math as DocxMath,
  MathRun,
  MathSubScript,
  MathSuperScript,
  Packer,
  Paragraph,
  Table,
  TableCell,
  TableRow,
  TextRun,
  WidthType,
  type MathComponent,
} from "docx";
import { chineseNumeral, dynamicImportanceNotApplicableText, REPORT_LIST_LIMIT } from "./reportModel";
import type { MathNode, ReportCell, ReportModel } from "./reportModel";
import type { ReportFigure } from "./exports";

const BLACK = "000000";
const IDEOGRAPHIC_SPACE = "\u3000";

function run(text: string, font: string, size: number, bold = false): TextRun {
  return new TextRun({ text, font, size, bold, color: BLACK });
}

function titleParagraph(text: string): Paragraph {
  return new Paragraph({ children: [run(text, "黑体", 32, true)], alignment: AlignmentType.CENTER, spacing: { after: 240 } });
}

function headingParagraph(text: string): Paragraph {
  return new Paragraph({ children: [run(text, "黑体", 28, true)], spacing: { before: 240, after: 120 }, keepNext: true });
}

function bodyParagraph(text: string, indent = true, keepNext = false): Paragraph {
  return new Paragraph({
    children: [run(text, "宋体", 24)],
    keepNext,
    alignment: AlignmentType.JUSTIFIED,
    spacing: { line: 360, after: 80 },
    ...(indent ? { indent: { firstLine: 480 } } : {}),
  });
}

/** A caption; one above a table stays on the page of the table. */
function captionParagraph(text: string, keepNext = false): Paragraph {
  return new Paragraph({ children: [run(text, "宋体", 22)], alignment: AlignmentType.CENTER, spacing: { before: 60, after: 120 }, keepNext });
}

function mathOf(node: MathNode): MathComponent[] {
  switch (node.t) {
    case "run":
      return [new MathRun(node.text)];
    case "seq":
      return node.items.flatMap(mathOf);
    case "sub":
      return [new MathSubScript({ children: mathOf(node.base), subScript: mathOf(node.sub) })];
    case "sup":
      return [new MathSuperScript({ children: mathOf(node.base), superScript: mathOf(node.sup) })];
  }
}

const NO_BORDER = { style: BorderStyle.NONE, size: 0, color: "auto" };
const RULE = { style: BorderStyle.SINGLE, size: 12, color: BLACK };

function cellOf(cell: ReportCell, header: boolean): TableCell {
  const content = typeof cell === "string" ? [run(cell, "宋体", 22, header)] : [new DocxMath({ children: mathOf(cell.math) })];
  return new TableCell({
    children: [
      new Paragraph({
        children: content,
        alignment: header ? AlignmentType.CENTER : AlignmentType.LEFT,
        spacing: { line: 300 },
      }),
    ],
    ...(header ? { borders: { top: NO_BORDER, left: NO_BORDER, right: NO_BORDER, bottom: { style: BorderStyle.SINGLE, size: 6, color: BLACK } } } : {}),
  });
}

/** A three-line table: rules above and below, a thin rule under the repeated header row. */
function threeLineTable(headers: readonly string[], rows: readonly (readonly ReportCell[])[]): Table {
  return new Table({
    width: { size: 100, type: WidthType.PERCENTAGE },
    borders: { top: RULE, bottom: RULE, left: NO_BORDER, right: NO_BORDER, insideHorizontal: NO_BORDER, insideVertical: NO_BORDER },
    margins: { top: 40, bottom: 40, left: 80, right: 80 },
    rows: [
      new TableRow({ tableHeader: true, children: headers.map((h) => cellOf(h, true)) }),
      ...rows.map((r) => new TableRow({ children: r.map((c) => cellOf(c, false)) })),
    ],
  });
}

/** Display size of a picture in pixels: fitted into 600 × 820, 600 × 450 without a size. */
export function pictureSize(width: number, height: number): { width: number; height: number } {
  if (!(width > 0) || !(height > 0)) return { width: 600, height: 450 };
  const scale = Math.min(1, 600 / width, 820 / height);
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

function base64Bytes(b64: string): Uint8Array {
  const binary = atob(b64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function picture(figure: ReportFigure): Paragraph[] {
  const size = pictureSize(figure.width, figure.height);
  const image = new ImageRun({
    type: "svg",
    data: new TextEncoder().encode(figure.svg),
    fallback: { type: "png", data: base64Bytes(figure.pngBase64) },
    transformation: size,
  });
  return [new Paragraph({ children: [image], alignment: AlignmentType.CENTER, spacing: { before: 80 } }), captionParagraph(figure.caption)];
}

/** The body of the document, chapter by chapter. */
class ReportWriter {
  readonly out: (Paragraph | Table)[] = [];
  private chapter = 0;
  private table = 0;

  heading(name: string): void {
    this.chapter += 1;
    this.table = 0;
    this.out.push(headingParagraph(`${chineseNumeral(this.chapter)}、${name}`));
  }

  para(text: string, indent = true): void {
    this.out.push(bodyParagraph(text, indent));
  }

  /** A numbered table: caption, optional cut note, then the table. */
  tableOf(name: string, headers: readonly string[], rows: readonly (readonly ReportCell[])[], note?: string | null): void {
    this.table += 1;
    this.out.push(captionParagraph(`表 ${this.chapter}-${this.table}${IDEOGRAPHIC_SPACE}${name}`, true));
    if (note) this.out.push(bodyParagraph(note, true, true));
    this.out.push(threeLineTable(headers, rows));
  }

  figure(figure: ReportFigure): void {
    this.out.push(...picture(figure));
  }
}

/** The note after a cut list, or null when nothing was cut. */
function cutNote(total: number, byProbability: boolean): string | null {
  if (total <= REPORT_LIST_LIMIT) return null;
  return byProbability
    ? `（共 ${total} 组，按发生概率降序列前 ${REPORT_LIST_LIMIT} 组。）`
    : `（共 ${total} 组，按阶数升序列前 ${REPORT_LIST_LIMIT} 组。）`;
}

const dash = (s: string | undefined | null): string => (s ? s : "—");

/** The DOCX document of the report. */
export async function renderReportBlob(report: ReportModel, figures: readonly ReportFigure[], curveFigure: ReportFigure | null): Promise<Blob> {
  const w = new ReportWriter();
  w.out.push(titleParagraph(report.title + IDEOGRAPHIC_SPACE + "事故树分析"));

  w.heading("事故树分析概述");
  for (const p of report.overviewParagraphs) w.para(p);
  if (report.authorDate) w.para(report.authorDate, false);

  w.heading("事故树图");
  if (figures.length === 0) w.para("（本报告未包含事故树图。）");
  for (const f of figures) w.figure(f);

  w.heading("事件与参数清单");
  if (report.dynamic) {
    w.tableOf(
      "基本事件与参数",
      ["编号", "名称", "类型", "发生概率 q", "失效率 λ", "休眠因子 α", "角色"],
      report.basicEvents.map((e) => [e.id, dash(e.label), e.typeLabel, dash(e.probText), dash(e.rateText), dash(e.dormancyText), dash(e.roleText)]),
    );
  } else {
    w.tableOf(
      "基本事件与参数",
      ["编号", "名称", "事件类型", "发生概率 q", "概率来源"],
      report.basicEvents.map((e) => [e.id, dash(e.label), e.typeLabel, dash(e.probText), dash(e.probSource)]),
    );
  }
  w.tableOf("逻辑门（中间事件）清单", ["编号", "名称", "门型"], report.gates.map((g) => [g.id, dash(g.label), g.gateTypeLabel]));

  w.heading("定性分析");
  // Sets the run did not list get their sentence alone, never an empty table.
  w.para(report.cutSetSentence);
  if (report.cutSetsListed) {
    w.tableOf(
      "最小割集",
      ["序号", "最小割集", "阶数", ...(report.quantitative ? ["发生概率"] : [])],
      report.cutSets.map((r) => [String(r.index), r.eventsText, String(r.order), ...(report.quantitative ? [dash(r.probText)] : [])]),
      cutNote(report.cutSetsTotal, report.quantitative),
    );
  }
  if (report.pathSetSentence) w.para(report.pathSetSentence);
  if (report.pathSetsListed) {
    w.tableOf(
      "最小径集",
      ["序号", "最小径集", "阶数"],
      report.pathSets.map((r) => [String(r.index), r.eventsText, String(r.order)]),
      cutNote(report.pathSetsTotal, false),
    );
  }
  if (report.cutSeqs.length > 0) {
    if (report.cutSeqSentence) w.para(report.cutSeqSentence);
    const withProb = report.cutSeqs.some((r) => r.probText !== undefined);
    w.tableOf(
      "最小割序",
      ["序号", "最小割序", "阶数", "有序性", ...(withProb ? ["发生概率"] : [])],
      report.cutSeqs.map((r) => [String(r.index), r.seqText, String(r.order), r.orderedText, ...(withProb ? [dash(r.probText)] : [])]),
      cutNote(report.cutSeqsTotal, withProb),
    );
  }

  if (report.processBlocks.length > 0) {
    w.heading("计算过程");
    for (const b of report.processBlocks) {
      if (b.kind === "para") w.para(b.text);
      else w.tableOf(b.title, b.headers, b.rows);
    }
  }

  w.heading("定量分析");
  if (report.quantitative && report.topProbabilitySentence) w.para(report.topProbabilitySentence);
  else if (!report.quantitative && report.qualitativeOnlyStatement) w.para(report.qualitativeOnlyStatement);
  if (report.curveAvailable && curveFigure) w.figure(curveFigure);
  if (report.cutContrib.length > 0) {
    w.tableOf(
      "最小割集概率贡献",
      ["序号", "最小割集", "发生概率", "贡献占比"],
      report.cutContrib.map((r) => [String(r.index), r.eventsText, r.probText, r.contribText]),
      cutNote(report.cutSetsTotal, true),
    );
  }
  if (report.mcConfidenceSentence) w.para(report.mcConfidenceSentence);

  w.heading("重要度分析");
  if (!report.importanceApplicable) w.para(dynamicImportanceNotApplicableText());
  else if (report.importanceNotComputed) w.para(report.importanceNotComputed);
  else if (report.quantitative) {
    w.para(
      "各基本事件的结构重要度、概率重要度（Birnbaum）、临界重要度（Fussell-Vesely）、风险增加值（RAW）与风险降低值（RRW）如下表所示。RAW 高者需重点维持现状，RRW 高者改进收益最大。",
    );
    w.tableOf(
      "基本事件重要度",
      ["事件", "结构重要度", "概率重要度", "临界重要度", "风险增加值", "风险降低值"],
      report.importance.map((r) => [r.event, r.structuralText, r.birnbaumText, r.fussellVeselyText, r.rawText, r.rrwText]),
    );
    if (report.importanceSentence) w.para(report.importanceSentence);
  } else {
    w.para("因缺少基本事件发生概率数据，本次不进行概率重要度与临界重要度计算，仅给出结构重要度（定性）。");
    w.tableOf("基本事件结构重要度", ["事件", "结构重要度"], report.importance.map((r) => [r.event, r.structuralText]));
  }

  w.heading("结论与对策措施建议");
  for (const p of report.conclusion) w.para(p);

  if (report.references.length > 0) {
    w.heading("参考文献");
    for (const r of report.references) w.para(r);
  }

  const doc = new Document({
    creator: "Tovra",
    title: report.title + " 事故树分析报告",
    sections: [{ children: w.out }],
  });
  return Packer.toBlob(doc);
}
