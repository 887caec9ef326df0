// The data workbook: four sheets of records ("最小割集", "最小径集", "重要度", "事件对照"), written as
// an Office Open XML spreadsheet by exceljs, which is loaded on the first workbook export. A sheet
// whose records the run did not list (too many, or not solved by its method) holds one note that
// says so, never an empty table that reads as "none".
import { hasDynamicGates, type Project } from "../document";
import { compareIds, cutSetListing, importanceRows, isSampledStatic, pathSetListing, setListingNote, sortIds } from "../analysis";
import type { AnalyzeResult, SetListing } from "../analysis";
import { effectiveProb } from "../widgets/eventRows";

export type Cell = string | number | undefined;

/** One sheet: its column headers and rows; no columns means an empty sheet. */
export interface SheetData {
  name: string;
  columns: string[];
  rows: Cell[][];
}

const LEAF_KINDS = new Set(["basic", "undeveloped", "conditional", "house"]);

/** The header of a sheet that holds a note instead of records. */
export const NOTE_COLUMN = "说明";

const noteSheet = (name: string, note: string): SheetData => ({ name, columns: [NOTE_COLUMN], rows: [[note]] });

function setSheet(name: string, listing: SetListing, probs: readonly number[] | null): SheetData {
  const note = setListingNote(name, listing);
  if (note) return noteSheet(name, note + "。");
  const sets = listing.kind === "listed" ? listing.sets : [];
  if (sets.length === 0) return { name, columns: [], rows: [] };
  const columns = ["序号", "阶", "事件", ...(probs ? ["发生概率"] : [])];
  const rows = sets.map((s, i) => {
    const row: Cell[] = [i + 1, s.length, sortIds(s).join("、")];
    if (probs) row.push(probs[i]);
    return row;
  });
  return { name, columns, rows };
}

/**
 * The sheets' records, in order. A rate-mode event shows the probability the analysis computed;
 * where the run gives none (a Monte Carlo run), a static tree's event shows its q at the task time.
 */
export function workbookSheets(project: Project, result: AnalyzeResult): SheetData[] {
  const q = result.quantitative;
  const importance = importanceRows(result);
  const dynamic = hasDynamicGates(project);
  const rateProb = (rate: number | undefined): number | undefined => (dynamic ? undefined : (effectiveProb("rate", null, rate, project.taskTime) ?? undefined));
  const computed = new Map(result.node_probabilities.map((p) => [p.node_id, p.prob]));
  const leaves = Object.values(project.tree.nodes)
    .filter((n) => LEAF_KINDS.has(n.kind))
    .sort((a, b) => compareIds(a.id, b.id));
  return [
    setSheet("最小割集", cutSetListing(project, result), q ? q.cut_set_probability : null),
    setSheet("最小径集", pathSetListing(project, result), null),
    isSampledStatic(project, result)
      ? noteSheet("重要度", "本次以蒙特卡洛采样估计顶事件概率，未计算重要度。")
      : importance.length === 0
      ? { name: "重要度", columns: [], rows: [] }
      : {
          name: "重要度",
          columns: ["事件", "结构重要度", "Birnbaum", "Fussell-Vesely"],
          rows: importance.map((r) => [r.event, r.structural, r.birnbaum, r.fussellVesely]),
        },
    leaves.length === 0
      ? { name: "事件对照", columns: [], rows: [] }
      : {
          name: "事件对照",
          columns: ["编号", "名称", "概率", "概率来源"],
          rows: leaves.map((n) => {
            if (n.kind === "house") return [n.id, n.label, n.state ? 1 : 0, "屋形事件（开关状态）"];
            const prob = n.probMode === "rate" ? (computed.get(n.id) ?? rateProb(n.rate)) : (n.prob ?? undefined);
            return [n.id, n.label, prob, n.probSource || undefined];
          }),
        },
  ];
}

/** The workbook's XLSX bytes. */
export async function buildWorkbook(project: Project, result: AnalyzeResult): Promise<Uint8Array> {
  const { default: ExcelJS } = await import("exceljs");
  const book = new ExcelJS.Workbook();
  book.creator = "Tovra";
  for (const sheet of workbookSheets(project, result)) {
    const ws = book.addWorksheet(sheet.name);
    if (sheet.columns.length === 0) continue;
    ws.addRow(sheet.columns);
    for (const row of sheet.rows) {
      // Missing values stay empty cells; numbers stay numbers; texts are never read as formulas.
      ws.addRow(row.map((c) => (typeof c === "number" && !Number.isFinite(c) ? undefined : c)));
    }
    ws.columns.forEach((col, i) => {
      col.width = i === 2 || sheet.name === "事件对照" ? 24 : 12;
    });
  }
  const buffer = await book.xlsx.writeBuffer();
  return new Uint8Array(buffer as ArrayBuffer);
}
