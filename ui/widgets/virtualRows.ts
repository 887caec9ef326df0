// The rows of a virtual list: which rows of equal height exist at a scroll offset (those in view and
// a margin on each side), so a long table opens and scrolls with a few dozen rows in the page.
// Pure.

/** Rows of margin drawn on each side of the view; Tab into the next row scrolls it into view. */
export const VIRTUAL_MARGIN = 6;

/** The rows of a virtual list that exist at a scroll offset: six rows of margin on each side. */
export function visibleRange(offset: number, count: number, rowHeight: number, viewport: number): { from: number; to: number } {
  return {
    from: Math.max(0, Math.floor(offset / rowHeight) - VIRTUAL_MARGIN),
    to: Math.min(count, Math.ceil((offset + viewport) / rowHeight) + VIRTUAL_MARGIN),
  };
}
