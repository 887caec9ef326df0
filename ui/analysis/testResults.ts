// Builders of engine answers for tests: an empty result and an exact quantitative part, each with
// the fields a test gives. Test support only: nothing in the program imports it.
import type { AnalyzeResult, Quantitative } from "./engineTypes";

export function analyzeResult(extra: Partial<AnalyzeResult> = {}): AnalyzeResult {
  return {
    min_cut_sets: [],
    min_path_sets: [],
    structural_importance: [],
    quantitative: null,
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
    ...extra,
  };
}

export function quantitativeResult(extra: Partial<Quantitative> = {}): Quantitative {
  return {
    top_probability: 0.1,
    top_probability_std_error: null,
    cut_set_probability: [],
    birnbaum: [],
    fussell_vesely: [],
    raw: [],
    rrw: [],
    mttf: { kind: "not_applicable" },
    ...extra,
  };
}
