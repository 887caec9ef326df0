// A drag that follows the mouse over the whole window: from a press on a handle until the button is
// released, every move is reported; the window-level listeners are removed at the release.

export function startWindowDrag(onMove: (e: MouseEvent) => void, onEnd: () => void): void {
  const up = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", up);
    onEnd();
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", up);
}
