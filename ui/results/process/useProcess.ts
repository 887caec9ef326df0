// The request of the active document's process view for the analysis view: whenever the tree is
// dynamic and the stored process view belongs to another analysis key.
import { useEffect, useMemo } from "react";
import { analysisKey } from "../../analysis";
import { computeProcess, useActiveDoc } from "../../store";

export function useActiveProcessRequest(dynamic: boolean): void {
  const project = useActiveDoc((d) => d?.project ?? null);
  const processKey = useActiveDoc((d) => d?.analysis.processKey ?? null);
  const hasResult = useActiveDoc((d) => !!d?.analysis.result);
  const key = useMemo(() => (project ? analysisKey(project) : null), [project]);
  useEffect(() => {
    if (dynamic && hasResult && key !== null && processKey !== key) void computeProcess(undefined, key);
  }, [dynamic, hasResult, key, processKey]);
}
