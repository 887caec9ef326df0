// The active document's curve for the curve views: its record, the project's analysis key, and a
// request of the curve whenever the key changes or a result is stored while no current curve is there.
import { useEffect, useMemo } from "react";
import { analysisKey } from "../../analysis";
import type { Project } from "../../document";
import { computeCurve, useActiveDoc } from "../../store";
import { curveNeedsFetch, type CurveRecord } from "./curveData";

export interface ActiveCurve {
  project: Project | null;
  key: string;
  record: CurveRecord;
}

export function useActiveCurve(): ActiveCurve {
  const project = useActiveDoc((d) => d?.project ?? null);
  const result = useActiveDoc((d) => d?.analysis.result ?? null);
  const curve = useActiveDoc((d) => d?.analysis.curve ?? null);
  const curveKey = useActiveDoc((d) => d?.analysis.curveKey ?? null);
  const curveError = useActiveDoc((d) => d?.analysis.curveError ?? null);
  const key = useMemo(() => (project ? analysisKey(project) : ""), [project]);
  const record: CurveRecord = { result, curve, curveKey, curveError };
  const needed = project !== null && curveNeedsFetch(record, key);
  useEffect(() => {
    if (needed) void computeCurve(undefined, key);
    // Asked again only when the key changes or a result is stored; a failed request is not retried on its own.
  }, [key, result]);
  return { project, key, record };
}
