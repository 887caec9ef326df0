// The tab strip at the top of the main layout: one tab per open document (title, assistant
// spinner or unsaved dot, close button), "+" for a new tab, drag to reorder, the tab shortcuts
// (Ctrl/Cmd with T, W, 1–9; Ctrl+Tab and Ctrl+Shift+Tab) and the question before an unsaved tab
// closes.
import { useEffect, useRef, type RefObject } from "react";
import { FileText } from "lucide-react";
import { useConversationStore } from "../assistant/conversationStore";
import { palette } from "../picture";
import { docOf, newTab, reorderTabs, switchTab, useDocumentStore } from "../store";
import { closeTabAsking, unsavedTitle, useCloseQuestion } from "./closeGuard";
import { tabTitle } from "./frameText";
import { isMacPlatform } from "../native";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";

/** Runs a tab shortcut; answers whether the key was taken. */
export function handleTabKey(e: KeyboardEvent): boolean {
  const { order, activeId } = useDocumentStore.getState();
  // With Ctrl and Shift the web view names the key only by its place ("Unidentified" otherwise).
  if ((e.key === "Tab" || e.code === "Tab") && e.ctrlKey) {
    if (order.length === 0) return false;
    e.preventDefault();
    const at = order.indexOf(activeId);
    const step = e.shiftKey ? -1 : 1;
    switchTab(order[(at + step + order.length) % order.length]);
    return true;
  }
  if (!(e.ctrlKey || e.metaKey)) return false;
  const key = e.key.toLowerCase();
  if (key === "t") {
    e.preventDefault();
    newTab();
    return true;
  }
  if (key === "w") {
    e.preventDefault();
    if (activeId !== "") void closeTabAsking(activeId);
    return true;
  }
  if (/^[1-9]$/.test(key)) {
    const id = order[Number(key) - 1];
    if (id === undefined) return false;
    e.preventDefault();
    switchTab(id);
    return true;
  }
  return false;
}

function TabStatus({ id, dirty }: { id: string; dirty: boolean }) {
  const streaming = useConversationStore((s) => Object.hasOwn(s.streaming, id) && s.streaming[id] === true);
  if (streaming) {
    return (
      <span
        className="tovra-spin"
        aria-label="AI 运行中"
        role="img"
        style={{ width: 12, height: 12, borderRadius: "50%", border: "2px solid #c3cad3", borderTopColor: palette.accent, flex: "none" }}
      />
    );
  }
  if (dirty) return <span aria-label="未保存" role="img" style={{ width: 8, height: 8, borderRadius: "50%", background: palette.ink2, flex: "none" }} />;
  return null;
}

/**
 * One tab. It reads only what it shows of its document (path, name, unsaved flag), so an edit
 * that changes none of them (a keystroke in a node's name) renders no tab.
 */
function Tab({ id, index, active, dragFrom }: { id: string; index: number; active: boolean; dragFrom: RefObject<number | null> }) {
  const open = useDocumentStore((s) => docOf(id, s) !== undefined);
  const filePath = useDocumentStore((s) => docOf(id, s)?.filePath ?? null);
  const name = useDocumentStore((s) => docOf(id, s)?.project.meta.name ?? "");
  const dirty = useDocumentStore((s) => docOf(id, s)?.dirty === true);
  if (!open) return null;
  const title = tabTitle(filePath, name);
  return (
    <div
      role="tab"
      aria-selected={active}
      data-testid="tab"
      data-tab-id={id}
      title={filePath ?? title}
      draggable
      onDragStart={(e) => {
        dragFrom.current = index;
        e.dataTransfer.effectAllowed = "move";
      }}
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        const from = dragFrom.current;
        dragFrom.current = null;
        if (from !== null && from !== index) reorderTabs(from, index);
      }}
      onDragEnd={() => (dragFrom.current = null)}
      onClick={() => switchTab(id)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 7,
        padding: "0 8px 0 12px",
        minWidth: 90,
        maxWidth: 180,
        flex: "none",
        fontSize: 12.5,
        cursor: "default",
        userSelect: "none",
        background: active ? "#fff" : "#D3D9E1",
        color: active ? palette.ink : palette.ink3,
        boxShadow: active ? "inset 0 2px 0 #E39BC7" : undefined,
        borderRight: "1px solid rgba(20,32,46,.06)",
      }}
    >
      <FileText size={13} strokeWidth={1.8} style={{ flex: "none" }} />
      <span data-testid="tab-title" style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {title}
      </span>
      <TabStatus id={id} dirty={dirty} />
      <button
        type="button"
        aria-label={"关闭 " + title}
        onClick={(e) => {
          e.stopPropagation();
          void closeTabAsking(id);
        }}
        className="tovra-ghost-btn"
        style={{
          width: 16,
          height: 16,
          flex: "none",
          padding: 0,
          border: "none",
          borderRadius: 4,
          background: "transparent",
          color: palette.ink3,
          fontSize: 10,
          lineHeight: "16px",
          cursor: "pointer",
        }}
      >
        ✕
      </button>
    </div>
  );
}

export function TabBar() {
  const order = useDocumentStore((s) => s.order);
  const activeId = useDocumentStore((s) => s.activeId);
  const question = useCloseQuestion((s) => s.question);
  const dragFrom = useRef<number | null>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => void handleTabKey(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <>
      <div
        data-testid="tab-bar"
        role="tablist"
        style={{
          height: 38,
          flex: "none",
          display: "flex",
          alignItems: "stretch",
          background: "#DFE4EA",
          overflowX: "auto",
          overflowY: "hidden",
          paddingLeft: isMacPlatform ? 78 : 8,
        }}
      >
        {order.map((id, index) => (
          <Tab key={id} id={id} index={index} active={id === activeId} dragFrom={dragFrom} />
        ))}
        <button
          type="button"
          aria-label="新建标签"
          onClick={() => newTab()}
          className="tovra-ghost-btn"
          style={{ width: 34, flex: "none", border: "none", background: "transparent", fontSize: 17, color: palette.ink3, cursor: "pointer" }}
        >
          +
        </button>
      </div>
      {question && (
        <UnsavedChangesDialog
          title={unsavedTitle(question.tabId)}
          onSave={() => question.answer("save")}
          onDiscard={() => question.answer("discard")}
          onCancel={() => question.answer("cancel")}
        />
      )}
    </>
  );
}
