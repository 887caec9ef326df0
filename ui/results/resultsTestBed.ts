// Test support of the curve, process and derivation views: one open document in the store whose
// analysis record the test sets, and a bridge double that records the requests and holds them
// until the test answers. Only tests import it.
import { afterEach, beforeEach } from "vitest";
import type { Project } from "../document";
import { setNativeBridge, type NativeBridge } from "../native";
import { newDocState, NO_ANALYSIS, useDocumentStore, type AnalysisState } from "../store";

export interface HeldRequest {
  cmd: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

export const requests: HeldRequest[] = [];

const bridge: NativeBridge = {
  invoke: <T,>(cmd: string, args: Record<string, unknown> = {}) =>
    new Promise<T>((resolve, reject) => requests.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject })),
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

export function useResultsTestBed(): void {
  beforeEach(() => {
    requests.length = 0;
    setNativeBridge(bridge);
    useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
  });
  afterEach(() => {
    setNativeBridge(null);
  });
}

/** Opens the project as the one active tab with the given analysis record. */
export function showDocument(project: Project, analysis: Partial<AnalysisState> = {}): void {
  const doc = { ...newDocState(project), analysis: { ...NO_ANALYSIS, ...analysis } };
  useDocumentStore.setState({ docs: { tab1: doc }, activeId: "tab1", order: ["tab1"] });
}

/** Changes the active tab's analysis record. */
export function setAnalysis(analysis: Partial<AnalysisState>): void {
  const s = useDocumentStore.getState();
  const doc = s.docs.tab1;
  useDocumentStore.setState({ docs: { tab1: { ...doc, analysis: { ...doc.analysis, ...analysis } } } });
}
