// The document store's analysis runs: the analysis of a tab's tree, its unreliability curve and its
// process view, each stored only while the tab still holds the tree that was sent, and the answer
// of the assistant's compute tool. Needs the engine bridge, ./services and ./docState.
import type { Project } from "../document";
import { analysisKey, analyzeCurve, analyzeProcess, analyzeTree, engineErrorTexts, toEngineInput, type AnalyzeResult } from "../analysis";
import { CURVE_FAILED, CURVE_POINTS, docOf, docsNow, patchAnalysis, PROCESS_FAILED, type AnalysisState } from "./docState";
import { storeServices } from "./services";

/** Latest compute run per tab: an older run's answer is dropped. */
const computeRuns = new Map<string, number>();
const curveInFlight = new Set<string>();
const processInFlight = new Set<string>();

/** Forgets the runs of a closed tab. */
export function forgetRuns(tabId: string): void {
  computeRuns.delete(tabId);
}

/** The texts of a failed analysis; a native text rejection keeps its own text under the fixed line. */
export function computeErrorTexts(error: unknown): string[] {
  const texts = engineErrorTexts(error);
  return typeof error === "string" && error !== "" ? [...texts, error] : texts;
}

/**
 * Analyses the tab's tree. The answer is stored only while the tab's engine input is still the
 * one sent and no later run of the tab has started, so no result of an older tree shows as current.
 */
export async function compute(tabId: string = docsNow().activeId): Promise<void> {
  const d = docOf(tabId);
  if (!d) return;
  const input = toEngineInput(d.project);
  const sent = JSON.stringify(input);
  const run = (computeRuns.get(tabId) ?? 0) + 1;
  computeRuns.set(tabId, run);
  patchAnalysis(tabId, { computing: true, computeError: null });
  let outcome: { ok: true; result: AnalyzeResult } | { ok: false; error: unknown };
  try {
    outcome = { ok: true, result: await analyzeTree(input) };
  } catch (error) {
    outcome = { ok: false, error };
  }
  const now = docOf(tabId);
  if (!now || computeRuns.get(tabId) !== run) return;
  if (JSON.stringify(toEngineInput(now.project)) !== sent) {
    patchAnalysis(tabId, { computing: false });
    return;
  }
  if (outcome.ok) {
    patchAnalysis(tabId, { result: outcome.result, computing: false });
    storeServices().pulseCompute();
  } else {
    patchAnalysis(tabId, { result: null, computing: false, computeError: computeErrorTexts(outcome.error) });
  }
}

async function lazyRun<T>(
  tabId: string,
  key: string,
  inFlight: Set<string>,
  request: (project: Project) => Promise<T>,
  onAnswer: (value: T) => Partial<AnalysisState>,
  onFailure: () => Partial<AnalysisState>,
  clearError: Partial<AnalysisState>,
): Promise<void> {
  const d = docOf(tabId);
  const flight = tabId + "::" + key;
  if (!d || inFlight.has(flight)) return;
  inFlight.add(flight);
  patchAnalysis(tabId, clearError);
  try {
    let fields: Partial<AnalysisState>;
    try {
      fields = onAnswer(await request(d.project));
    } catch {
      fields = onFailure();
    }
    const now = docOf(tabId);
    if (now && analysisKey(now.project) === key) patchAnalysis(tabId, fields);
  } finally {
    inFlight.delete(flight);
  }
}

/** The unreliability curve for the analysis key the caller shows; answers for another tree are dropped. */
export function computeCurve(tabId: string = docsNow().activeId, key: string): Promise<void> {
  return lazyRun(
    tabId,
    key,
    curveInFlight,
    (p) => analyzeCurve(toEngineInput(p), CURVE_POINTS),
    (curve) => ({ curve, curveKey: key, curveError: null }),
    () => ({ curve: null, curveKey: key, curveError: [CURVE_FAILED] }),
    { curveError: null },
  );
}

/** The process view for the analysis key; nothing when it is already there or on its way. */
export function computeProcess(tabId: string = docsNow().activeId, key: string): Promise<void> {
  if (docOf(tabId)?.analysis.processKey === key) return Promise.resolve();
  return lazyRun(
    tabId,
    key,
    processInFlight,
    (p) => analyzeProcess(toEngineInput(p)),
    (process) => ({ process, processKey: key, processError: null }),
    () => ({ process: null, processKey: key, processError: [PROCESS_FAILED] }),
    { processError: null },
  );
}

/** The assistant's compute tool stores its answer this way. */
export function setAnalysis(tabId: string, result: AnalyzeResult | null, errors: string[] | null): void {
  patchAnalysis(tabId, { result, computeError: errors, computing: false });
}
