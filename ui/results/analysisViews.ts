// The views of the analysis view's time and dynamic sections: the unreliability curve and its
// density, the minimal cut sequences and the Markov process view.
import { createElement, type ReactNode } from "react";
import type { AnalyzeResult } from "../analysis";
import { DensityCurve, UnreliabilityCurve } from "./curves";
import { CutSequenceList, ProcessView } from "./process";

export interface AnalysisViews {
  /** The unreliability curve F(t), drawn in a 260 px high box. */
  curve?: () => ReactNode;
  /** The failure density f(t), drawn in a 260 px high box. */
  density?: () => ReactNode;
  /** The minimal cut sequences of a dynamic result; `hasQuant`: the result has probabilities. */
  cutSequences?: (result: AnalyzeResult, hasQuant: boolean) => ReactNode;
  /** The Markov process view (states and transitions). */
  process?: () => ReactNode;
}

export const analysisViews: AnalysisViews = {
  curve: () => createElement(UnreliabilityCurve),
  density: () => createElement(DensityCurve),
  cutSequences: (result, hasQuant) => createElement(CutSequenceList, { seqs: result.min_cut_sequences, hasQuant, term: "cutSeq" }),
  process: () => createElement(ProcessView),
};
