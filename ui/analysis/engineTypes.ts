// The engine's input and answer records as JSON, as the front-end sends and reads them. Types
// only; the engine defines them, the front-end never builds an answer itself.
import type { SolveMethod } from "../document/types";

export type EngineGateType =
  | { type: "and" | "or" | "inhibit" | "pand" | "seq" | "spare" | "fdep" }
  | { type: "vote"; k: number };

export interface EngineGate {
  id: string;
  gate: EngineGateType;
  inputs: string[];
}

/** A basic event: `prob` in fixed mode, `rate` in rate mode, each null when not entered. */
export type EngineBasicEvent =
  | { id: string; prob: number | null; dormancy: number | null }
  | { id: string; rate: number | null; dormancy: number | null };

export interface EngineHouseEvent {
  id: string;
  state: boolean;
}

/** The engine's input (`Tree`). */
export interface EngineTree {
  top: string;
  gates: EngineGate[];
  events: EngineBasicEvent[];
  houses: EngineHouseEvent[];
  task_time: number | null;
  mc_trials: number | null;
  solve_method: SolveMethod | null;
}

export type Mttf = { kind: "finite"; value: number } | { kind: "infinite" } | { kind: "not_applicable" };

export interface ImportanceRow {
  event: string;
  value: number;
}

export interface NodeProb {
  node_id: string;
  prob: number;
}

export interface CutSequence {
  events: string[];
  ordered: boolean;
  probability: number | null;
}

export interface Quantitative {
  top_probability: number;
  /** Set only for a Monte Carlo estimate. */
  top_probability_std_error: number | null;
  cut_set_probability: number[];
  birnbaum: ImportanceRow[];
  fussell_vesely: ImportanceRow[];
  raw: ImportanceRow[];
  rrw: ImportanceRow[];
  mttf: Mttf;
}

export interface AnalyzeResult {
  min_cut_sets: string[][];
  min_path_sets: string[][];
  /**
   * How many minimal path sets there are when they are too many to list (`min_path_sets` is then
   * empty); null or absent when they are listed. 18446744073709551615 stands for that many or more.
   */
  min_path_sets_counted?: number | null;
  structural_importance: ImportanceRow[];
  /** Null when some basic event has neither probability nor rate. */
  quantitative: Quantitative | null;
  missing_prob_events: string[];
  node_probabilities: NodeProb[];
  min_cut_sequences: CutSequence[];
  cut_sequences_approximate: boolean;
}

export interface CurvePoint {
  t: number;
  unreliability: number;
  density: number | null;
}

export interface ProcessState {
  index: number;
  failed_events: string[];
  is_initial: boolean;
  is_top_failed: boolean;
  is_absorbing: boolean;
}

export interface ProcessTransition {
  from: number;
  to: number;
  event: string;
  rate: number;
}

export interface ProcessLevel {
  failed_count: number;
  states: number;
  top_failed_states: number;
  out_transitions: number;
}

export interface StaticEventProb {
  id: string;
  rate: number | null;
  prob_input: number | null;
  q: number;
}

export type ProcessTrace =
  | {
      kind: "dynamic";
      states: ProcessState[];
      transitions: ProcessTransition[];
      lambda: number;
      task_time: number;
      top_probability: number;
      mttf: Mttf;
      total_states: number;
      truncated: boolean;
      levels: ProcessLevel[];
      method: string;
    }
  | {
      kind: "static";
      event_probs: StaticEventProb[];
      top_exact: number;
      top_rare_event: number;
      top_upper_bound: number;
      task_time: number | null;
      mttf: Mttf;
      method: string;
    }
  | { kind: "not_available"; reason: string };

/** One problem the engine found in a tree, tagged by `kind`. */
/**
 * An error record of the engine. `count` is an unsigned 64-bit integer: exact up to 2^53 once
 * read into a number, and 18446744073709551615 (read as 18446744073709551616) stands for that
 * many or more; errorTexts shows such counts as approximate or as a lower bound.
 */
export type ValidationError =
  | { kind: "duplicate_id"; id: string }
  | { kind: "top_not_gate" }
  | { kind: "unknown_ref"; from: string; to: string }
  | { kind: "empty_gate"; id: string }
  | { kind: "vote_k_out_of_range"; id: string }
  | { kind: "inhibit_arity"; id: string }
  | { kind: "cycle"; at: string }
  | { kind: "prob_out_of_range"; id: string }
  | { kind: "too_deep"; limit: number }
  | { kind: "too_many_cut_sets"; count: number }
  | { kind: "missing_task_time" }
  | { kind: "too_many_states"; count: number }
  | { kind: "spare_arity"; id: string }
  | { kind: "dormancy_out_of_range"; id: string }
  | { kind: "seq_arity"; id: string }
  | { kind: "fdep_arity"; id: string }
  | { kind: "spare_input_not_basic"; gate: string; input: string };

export type ValidationErrorKind = ValidationError["kind"];
