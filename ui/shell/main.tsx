// The program's page: test hooks under a test driver, a new project open at start, and the frame.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { newTab } from "../store";
import { Frame } from "./Frame";
import { exposeTestHooks } from "./testHooks";

// Under a test driver only: the functions the end-to-end tests call.
exposeTestHooks();

newTab();
document.body.style.margin = "0";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Frame />
  </StrictMode>,
);
