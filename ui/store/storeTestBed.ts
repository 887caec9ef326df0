// The document store under test: a bridge double with files in memory and analysis answers held
// until the test releases them, store services that record what they are told, a fresh local
// storage and an empty store before every test. Only the store's tests import it.
import { afterEach, beforeEach, vi } from "vitest";
import type { AnalyzeResult } from "../analysis";
import type { Project } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import { setNativeBridge, type NativeBridge } from "../native";
import * as store from "./documentStore";
import { activeDoc, useDocumentStore } from "./documentStore";
import { setStoreServices } from "./services";

export interface Pending {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

/** What the doubles hold and record; tests read it and set the write failure and gate. */
export const bed = {
  files: new Map<string, string>(),
  pending: [] as Pending[],
  writeFailure: null as string | null,
  writeGate: null as Promise<void> | null,
  toasts: [] as string[],
  stopped: [] as string[],
  noted: [] as [string, [string, string][]][],
  lastKinds: [] as string[],
  pulses: 0,
};

const bridge: NativeBridge = {
  invoke: <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (cmd === "read_file") {
      const path = String(args.path);
      return bed.files.has(path) ? Promise.resolve(bed.files.get(path) as T) : Promise.reject("No such file or directory (os error 2)");
    }
    if (cmd === "write_file") {
      return (async () => {
        if (bed.writeGate) await bed.writeGate;
        if (bed.writeFailure !== null) throw bed.writeFailure;
        bed.files.set(String(args.path), String(args.contents));
        return null as T;
      })();
    }
    return new Promise<T>((resolve, reject) => bed.pending.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject }));
  },
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

/** Puts the doubles in place before every test of the calling file and removes them after it. */
export function useStoreTestBed(): void {
  beforeEach(() => {
    bed.files.clear();
    bed.pending = [];
    bed.writeFailure = null;
    bed.writeGate = null;
    bed.toasts.length = 0;
    bed.stopped.length = 0;
    bed.noted.length = 0;
    bed.lastKinds.length = 0;
    bed.pulses = 0;
    const storage = new Map<string, string>();
    vi.stubGlobal("localStorage", { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) });
    setNativeBridge(bridge);
    setStoreServices({
      showToast: (m) => void bed.toasts.push(m),
      stopConversation: (id) => void bed.stopped.push(id),
      noteIdChanges: (id, pairs) => void bed.noted.push([id, pairs]),
      setLastKind: (k) => void bed.lastKinds.push(k),
      pulseCompute: () => void bed.pulses++,
      makeThumbnails: async () => null,
    });
    useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
  });

  afterEach(() => {
    setNativeBridge(null);
    setStoreServices(null);
    vi.unstubAllGlobals();
  });
}

export function flush(): Promise<void> {
  return new Promise((r) => setTimeout(r, 0));
}

export function result(top: number): AnalyzeResult {
  return {
    min_cut_sets: [["X1"]],
    min_path_sets: [["X1"]],
    structural_importance: [],
    quantitative: null,
    missing_prob_events: [],
    node_probabilities: [{ node_id: "T", prob: top }],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
}

export const active = () => activeDoc() as store.DocState;
export const project = () => active().project;

/** Opens a tab holding the project and answers its id. */
export function openWith(p: Project, path: string | null = null): string {
  return store.openDocTab(p, path);
}

export const smallTree = () =>
  makeProject([gate("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), leaf("X1"), leaf("X2"), leaf("X3")]);
