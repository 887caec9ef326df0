// The program's page: the style sheet, the assistant's store hooks, the spare copy of the active node
// map kept for its next edit, test hooks under a test driver, the previous run's tabs, the restore
// entry kept up to date, and the root.
import "../styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installAssistantStoreHooks } from "../assistant/storeHooks";
import { keepSpareNodeCopies } from "../store";
import { AppRoot } from "./AppRoot";
import { restoreSession, watchSession } from "./session";
import { exposeTestHooks } from "./testHooks";

// A closing tab stops its assistant turn; id changes reach the conversation; candidates adopt.
installAssistantStoreHooks();

// A copy of the active node map kept ready for its next edit, made after each change is drawn.
keepSpareNodeCopies();

// Under a test driver only: the functions the end-to-end tests call.
exposeTestHooks();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
void restoreSession();
watchSession();
