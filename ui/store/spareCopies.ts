// Keeps a copy of the active document's node map ready for its next edit: after each change of
// that map, once the page has drawn the change, one copy is made for the next edit to take (see
// `keepSpareCopy` in the project model). A keystroke in a node's name in a tree of thousands of
// nodes then replaces one record instead of copying every key during the keystroke. Needs the
// project model and ./docState. Holds at most one copy, of the map then current.
import { hasSpareCopy, keepSpareCopy, type NodeMap } from "../document";
import { activeDoc, useDocumentStore, type DocumentData } from "./docState";

/** Runs `work` once the page has drawn what is pending: after the next frame, in a task of its own. */
export type AfterDrawn = (work: () => void) => void;

const afterNextFrame: AfterDrawn = (work) => {
  if (typeof requestAnimationFrame !== "function") return;
  requestAnimationFrame(() => setTimeout(work, 0));
};

const activeNodes = (s: DocumentData): NodeMap | undefined => activeDoc(s)?.project.tree.nodes;

/**
 * From now on keeps a spare copy of the active document's node map, made through `afterDrawn`
 * after the map changes (by default after the next frame; nothing where the page draws no frames).
 * Answers the function that stops it.
 */
export function keepSpareNodeCopies(afterDrawn: AfterDrawn = afterNextFrame): () => void {
  let pending = false;
  const schedule = () => {
    if (pending) return;
    pending = true;
    afterDrawn(() => {
      pending = false;
      const nodes = activeNodes(useDocumentStore.getState());
      if (nodes !== undefined && !hasSpareCopy(nodes)) keepSpareCopy(nodes);
    });
  };
  schedule();
  return useDocumentStore.subscribe((s, prev) => {
    if (activeNodes(s) !== activeNodes(prev)) schedule();
  });
}
