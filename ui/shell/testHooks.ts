// The page's test hooks: in automation runs only (`tovra --automation`, told by the bridge's
// `automation` flag), a frozen `window.__tovraTest` with the few front-end functions that the
// end-to-end tests call through the driver: templates, document store actions, the tree picture,
// rasterising, the document thumbnails, the last menu action the page received, the update
// client's state and the assistant's stores. Needs the bridge flag, ../store, ../picture,
// ../document, ../update and ../assistant. Never offers anything in a normal run, and never adds
// behaviour of its own beyond answering the file dialogs with chosen paths (the test has no native
// dialog to click).
import { projectFromTemplate, templateList, type Project } from "../document";
import { isAutomationRun } from "../native";
import { blobToBase64, makeThumbnails, renderTreeSvg, svgSize, svgToPng } from "../picture";
import {
  activeDoc,
  closeTab,
  newFromTemplate,
  openPath,
  redo,
  rename,
  saveProject,
  setLayoutMode,
  setProb,
  setStoreServices,
  storeServices,
  undo,
  useDocumentStore,
  useUiStore,
} from "../store";
import { useAiConfigStore } from "../assistant/aiConfigStore";
import { useConversationStore } from "../assistant/conversationStore";
import { useProposalStore } from "../assistant/proposalStore";
import { writeReportConclusion } from "../assistant/reportConclusion";
import { useUpdateStore } from "../update";
import { lastMenuActionSeen, openPendingFiles } from "./programEvents";

/**
 * Saves the active document through the store's own save path, with `path` as the save dialog's
 * answer (the test has no dialog to click). The dialog in force before is put back afterwards.
 */
async function saveActiveAs(path: string): Promise<boolean> {
  const previous = storeServices().saveDialog;
  setStoreServices({ saveDialog: () => Promise.resolve(path) });
  try {
    return await saveProject();
  } finally {
    setStoreServices({ saveDialog: previous });
  }
}

/** The file dialogs asked for while stand-in answers are in force, in order. */
let dialogCalls: { kind: "open" | "save"; options: unknown }[] = [];

/**
 * Answers the open and save dialogs from the given lists, in order (a call past the end of its
 * list counts as cancelled), and records every call. `restoreDialogs` puts the real ones back.
 */
function answerDialogs(answers: { open?: (string | null)[]; save?: (string | null)[] }): void {
  const open = [...(answers.open ?? [])];
  const save = [...(answers.save ?? [])];
  dialogCalls = [];
  setStoreServices({
    openDialog: (options) => {
      dialogCalls.push({ kind: "open", options });
      return Promise.resolve(open.shift() ?? null);
    },
    saveDialog: (options) => {
      dialogCalls.push({ kind: "save", options });
      return Promise.resolve(save.shift() ?? null);
    },
  });
}

const realDialogs = { openDialog: storeServices().openDialog, saveDialog: storeServices().saveDialog };

function testHooks() {
  return Object.freeze({
    templateList,
    projectFromTemplate,
    renderTreeSvg,
    svgSize,
    svgToPng,
    blobToBase64,
    makeThumbnails: (project: Project) => makeThumbnails(project, useUiStore.getState().nameInCircle),
    documents: () => useDocumentStore.getState(),
    activeDoc: () => activeDoc(),
    newFromTemplate,
    rename,
    setProb,
    setLayoutMode,
    undo,
    redo,
    saveActiveAs,
    openPath,
    closeTab,
    toast: () => useUiStore.getState().toast?.message ?? null,
    menuAction: () => lastMenuActionSeen(),
    /** The update client's state: whether its check has answered, what it offers. */
    updates: () => {
      const { info, skipped, checking, dialogOpen, downloadStatus } = useUpdateStore.getState();
      return { info, skipped, checking, dialogOpen, downloadStatus };
    },
    openPendingFiles,
    answerDialogs,
    dialogCalls: () => dialogCalls.map((c) => ({ ...c })),
    restoreDialogs: () => setStoreServices(realDialogs),
    // The assistant: its configuration, the conversations (state and actions), the proposal session.
    aiConfig: () => useAiConfigStore.getState(),
    conversations: () => useConversationStore.getState(),
    proposal: () => useProposalStore.getState().session,
    writeReportConclusion,
  });
}

export type TestHooks = ReturnType<typeof testHooks>;

/** Offers the hooks as `__tovraTest` on the target in automation runs; answers whether it did. */
export function exposeTestHooks(target: object = globalThis): boolean {
  if (!isAutomationRun() || Object.hasOwn(target, "__tovraTest")) return false;
  Object.defineProperty(target, "__tovraTest", { value: testHooks() });
  return true;
}
