// The places of the analysis view's sections that other modules of the results draw: the
// unreliability curve and its density, the minimal cut sequences and the Markov process view.
// A section whose view is not given here stays out of the page (no empty card, no contents entry).
import type { ReactNode } from "react";
import type { AnalyzeResult } from "../analysis";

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

export const analysisViews: AnalysisViews = {};
