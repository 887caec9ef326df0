// Overlays (dialogs, popovers) of a contained region drawn outside it. A region that is laid out
// and painted on its own (CSS containment) is the containing block of its fixed-position
// descendants and clips what overflows it, so a dialog inside it would be shut in. The region
// names a host element outside itself (`OverlayHost`, placed where the overlays inherit the
// region's text style); its dialogs and popovers then render into that host through a portal.
// Outside such a region they render where they stand, as before. React's events still bubble
// through the component tree, so handlers around an overlay see its events as before.
import { createContext, useContext, useState, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";

const OverlayHostContext = createContext<HTMLElement | null>(null);

/** The host the overlays of the calling component render into; null where they render in place. */
export function useOverlayHost(): HTMLElement | null {
  return useContext(OverlayHostContext);
}

/** Renders its children into the nearest overlay host, or in place when there is none. */
export function OverlayLayer({ children }: { children: ReactNode }) {
  const host = useOverlayHost();
  return host ? createPortal(children, host) : <>{children}</>;
}

/**
 * A contained region's overlay host and the scope that sends its overlays there: `host` is the
 * element to place outside the region (a box-less element carrying the region's text style),
 * `scope` wraps the region's content. Until the host is in the page the overlays render in place.
 */
export function useOverlayRegion(textStyle: CSSProperties): { host: ReactNode; scope: (content: ReactNode) => ReactNode } {
  const [element, setElement] = useState<HTMLElement | null>(null);
  return {
    host: <div ref={setElement} data-overlay-host="" style={{ ...textStyle, display: "contents" }} />,
    scope: (content) => <OverlayHostContext.Provider value={element}>{content}</OverlayHostContext.Provider>,
  };
}
