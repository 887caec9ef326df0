// The document store's changes without an undo step (the live size of a dragged handle, report
// fields, layout mode, node size, view and display mode) and the free layout taken over from
// another arrangement (one undo step). Needs the project model, the layout, ./history and ./services.
import { applyNodeRadius, applyNodeWidth } from "../document";
import type { LayoutMode, NodeSize, Point, Project, ReportInfo } from "../document";
import { allInstances, instanceKey, layoutTree, nodeSizeOf, rowExtraFor, tierRadius } from "../picture";
import { docOf, docsNow, patchActive, patchDoc, type ViewMode } from "./docState";
import { projectChange, pushStep, reseedFreeLayout } from "./history";
import { storeServices } from "./services";

/**
 * The live size while a handle is dragged, in the tab given (the active one by default, so that a
 * drag that outlives a tab switch is put back in its own document); the final size is committed
 * with setNodeWidth/Radius.
 */
export function previewNodeSize(nodeId: string, which: "width" | "radius", value: number | null, tabId: string = docsNow().activeId): void {
  const d = docOf(tabId);
  if (!d) return;
  const v = value ?? undefined;
  const next = which === "width" ? applyNodeWidth(d.project, nodeId, v) : applyNodeRadius(d.project, nodeId, v);
  if (next !== d.project) patchDoc(tabId, projectChange(d, next));
}

const REPORT_FIELDS = ["subject", "boundary", "author", "date"] as const;

/**
 * Sets the report fields. Only text fields are kept, and a report without any is left unset, as
 * the document file carries it, so a saved document reads back as it was.
 */
export function setReportInfo(tabId: string, report: ReportInfo): void {
  const d = docOf(tabId);
  if (!d) return;
  const fields: ReportInfo = {};
  for (const k of REPORT_FIELDS) if (typeof report?.[k] === "string") fields[k] = report[k];
  const next: Project = { ...d.project };
  if (Object.keys(fields).length > 0) next.report = fields;
  else delete next.report;
  patchDoc(tabId, projectChange(d, next));
}

export function setLayoutMode(mode: LayoutMode): void {
  patchActive((d) => {
    let next: Project = d.project.layoutMode === mode ? d.project : { ...d.project, layoutMode: mode };
    if (mode === "free") next = reseedFreeLayout(next, d.displayMode);
    return next === d.project ? null : projectChange(d, next);
  });
}

export function setNodeSize(size: NodeSize): void {
  patchActive((d) => (d.project.nodeSize === size ? null : projectChange(d, { ...d.project, nodeSize: size })));
}

export function setViewMode(mode: ViewMode): void {
  patchActive({ viewMode: mode });
}

export function toggleDisplayMode(): void {
  patchActive((d) => ({ displayMode: d.displayMode === "full" ? "transfer" : "full" }));
}

/**
 * Free layout from another arrangement: every drawn place keeps where that arrangement (with the
 * canvas's display settings) puts it. One undo step; the analysis result stays.
 */
export function reseedFreeFrom(layoutMode: LayoutMode): void {
  const s = docsNow();
  const tabId = s.activeId;
  const d = docOf(tabId, s);
  if (!d) return;
  const services = storeServices();
  const nameInCircle = services.nameInCircle();
  const probs = services.showNodeProbs() && (d.analysis.result?.node_probabilities.length ?? 0) > 0;
  const rowExtra = rowExtraFor(nameInCircle, probs, tierRadius(nodeSizeOf(d.project)));
  const tree = layoutTree(d.project, d.displayMode, layoutMode, false, rowExtra, nameInCircle);
  const layout = Object.create(null) as Record<string, Point>;
  for (const inst of allInstances(tree)) layout[instanceKey(inst)] = { x: inst.x, y: inst.y };
  pushStep(tabId, d, { ...d.project, layoutMode: "free", layout }, true);
}
