// What the help dialog offers the marks inside its content: the scrolling pane (the citation card
// measures itself against it) and the way to show a chapter at once.
import { createContext, type RefObject } from "react";

export interface HelpPane {
  pane: RefObject<HTMLElement | null>;
  show(key: string): void;
}

export const HelpPaneContext = createContext<HelpPane | null>(null);
