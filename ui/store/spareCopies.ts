// Keeps a copy of the active document's node map ready for its next edit: after each change of
// that map, once the page has drawn the change, one copy is made for the next edit to take (see
// `startSpareCopy` in the project model), a slice of keys per task so that no task of the page is
// long. A keystroke in a node's name in a tree of thousands of nodes then replaces one record
// instead of copying every key during the keystroke; an edit that comes before the copy is whole
// copies only the keys left. Needs the project model and ./docState. Holds at most one copy, of
// the map then current.
import { fillSpareCopy, hasSpareCopy, startSpareCopy, type NodeMap } from "../document";
import { activeDoc, useDocumentStore, type DocumentData } from "./docState";

/**
 * Runs `work` once the page has drawn what is pending (after the next frame, in a task of its own),
 * and again in a later task of its own as long as it answers true.
 */
export type AfterDrawn = (work: () => boolean) => void;

const afterNextFrame: AfterDrawn = (work) => {
  if (typeof requestAnimationFrame !== "function") return;
  const step = () => {
    if (work()) setTimeout(step, 0);
  };
  requestAnimationFrame(() => setTimeout(step, 0));
};

/** Keys copied per task: about a millisecond's work in the web view. */
export const SPARE_KEYS_PER_TASK = 2000;

const activeNodes = (s: DocumentData): NodeMap | undefined => activeDoc(s)?.project.tree.nodes;

/**
 * From now on keeps a spare copy of the active document's node map, made through `afterDrawn`
 * after the map changes (by default after the next frame, in slices of `SPARE_KEYS_PER_TASK`
 * keys; nothing where the page draws no frames).
 * Answers the function that stops it.
 */
export function keepSpareNodeCopies(afterDrawn: AfterDrawn = afterNextFrame): () => void {
  let pending = false;
  const schedule = () => {
    if (pending) return;
    pending = true;
    let nodes: NodeMap | undefined;
    afterDrawn(() => {
      if (pending) {
        pending = false;
        nodes = activeNodes(useDocumentStore.getState());
        if (nodes === undefined) return false;
        startSpareCopy(nodes);
      }
      // A copy of a map no longer current (or already taken) is not filled further.
      return nodes !== undefined && nodes === activeNodes(useDocumentStore.getState()) && hasSpareCopy(nodes) && fillSpareCopy(SPARE_KEYS_PER_TASK);
    });
  };
  schedule();
  return useDocumentStore.subscribe((s, prev) => {
    if (activeNodes(s) !== activeNodes(prev)) schedule();
  });
}
