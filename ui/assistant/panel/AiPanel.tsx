// The assistant panel of the active document: the header with the model switch and its three
// buttons, the conversation, and the composer. The list of messages sticks to its bottom while the
// user reads near it; only the message a streamed token grows re-renders.
import { useCallback, type ReactNode } from "react";
import { ChevronsLeft, Plus, Settings, Sparkles } from "lucide-react";
import { palette } from "../../picture";
import { useDocumentStore, useUiStore } from "../../store";
import { DelayedTooltip } from "../../widgets";
import { useConversationStore, type ConversationMessage } from "../conversationStore";
import { Composer } from "./Composer";
import { FollowEndContext, useFollowEnd } from "./followEnd";
import { ConversationMessageView } from "./messages";
import { ModelSwitch } from "./ModelSwitch";

const STICK_PX = 48;
const NO_MESSAGES: ConversationMessage[] = [];

function HeaderButton({ label, testId, onClick, children }: { label: string; testId?: string; onClick(): void; children: ReactNode }) {
  return (
    <DelayedTooltip label={label} align="right">
      <button
        type="button"
        aria-label={label}
        data-testid={testId}
        onClick={onClick}
        className="tovra-ghost-btn"
        style={{ width: 28, height: 28, border: "none", borderRadius: 7, background: "transparent", color: palette.ink2, cursor: "pointer", display: "flex", alignItems: "center", justifyContent: "center", padding: 0 }}
      >
        {children}
      </button>
    </DelayedTooltip>
  );
}

/** The index of the conversation's last assistant message; -1 when there is none. */
export function lastAssistantIndex(messages: readonly ConversationMessage[]): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].role === "assistant") return i;
  return -1;
}

export function AiPanel() {
  const docId = useDocumentStore((s) => s.activeId);
  const messages = useConversationStore((s) => (Object.hasOwn(s.conversations, docId) ? s.conversations[docId] : NO_MESSAGES));
  const streaming = useConversationStore((s) => s.streaming[docId] === true);
  const confirm = useConversationStore((s) => (Object.hasOwn(s.pendingConfirm, docId) ? s.pendingConfirm[docId] : undefined));
  const choice = useConversationStore((s) => (Object.hasOwn(s.pendingChoice, docId) ? s.pendingChoice[docId] : undefined));

  const onConfirm = useCallback((yes: boolean) => useConversationStore.getState().resolveConfirm(docId, yes), [docId]);
  const onChoice = useCallback((text: string) => useConversationStore.getState().resolveChoice(docId, text), [docId]);

  const list = useFollowEnd<HTMLDivElement>(STICK_PX, [messages, confirm, choice, docId]);

  const newConversation = () => {
    const conv = useConversationStore.getState();
    if (conv.isStreaming(docId)) conv.stop(docId);
    conv.clear(docId);
  };

  const last = lastAssistantIndex(messages);

  return (
    <div data-testid="ai-panel" style={{ height: "100%", display: "flex", flexDirection: "column", background: palette.panel, minHeight: 0, minWidth: 0 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 2, padding: "10px 12px", borderBottom: `1px solid ${palette.hairline}`, flex: "none" }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <ModelSwitch />
        </div>
        <HeaderButton label="新对话" onClick={newConversation}>
          <Plus size={16} />
        </HeaderButton>
        <HeaderButton label="AI 设置" onClick={() => useUiStore.getState().setAiSettingsOpen(true)}>
          <Settings size={16} />
        </HeaderButton>
        <HeaderButton label="收起" testId="ai-collapse-btn" onClick={() => useUiStore.getState().setAiCollapsed(true)}>
          <ChevronsLeft size={16} />
        </HeaderButton>
      </div>
      <div
        ref={list.ref}
        data-testid="ai-messages"
        onScroll={list.onScroll}
        style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "14px 12px", display: "flex", flexDirection: "column", gap: 16 }}
      >
        {messages.length === 0 ? (
          <div style={{ color: palette.ink3, fontSize: 12.5, lineHeight: 1.7, display: "flex", gap: 6 }}>
            <Sparkles size={14} color={palette.accent} style={{ flex: "none", marginTop: 4 }} />
            描述系统让我生成事故树，或问关于当前这棵树的问题。
          </div>
        ) : (
          <FollowEndContext.Provider value={list.toEnd}>
            {messages.map((m, i) => (
            <ConversationMessageView
              key={i}
              message={m}
              streaming={streaming && i === last}
              confirm={i === last ? confirm : undefined}
              choice={i === last ? choice : undefined}
              onConfirm={onConfirm}
              onChoice={onChoice}
            />
            ))}
          </FollowEndContext.Provider>
        )}
      </div>
      <Composer docId={docId} onSent={() => (list.follow.current = true)} />
    </div>
  );
}

export function AiRail() {
  return (
    <button
      type="button"
      data-testid="ai-rail"
      aria-label="展开 AI 对话"
      title="展开 AI 对话"
      onClick={() => useUiStore.getState().setAiCollapsed(false)}
      style={{ width: 34, height: "100%", flex: "none", background: palette.panel, border: "none", borderRight: `1px solid ${palette.line}`, padding: "12px 0", cursor: "pointer", display: "flex", flexDirection: "column", alignItems: "center", gap: 10 }}
    >
      <Sparkles size={16} color={palette.accent} />
      <span style={{ writingMode: "vertical-rl", textOrientation: "upright", fontSize: 12, fontWeight: 700, letterSpacing: 1, color: palette.ink3 }}>AI</span>
      <span style={{ flex: 1 }} />
      <ChevronsLeft size={14} color={palette.ink3} style={{ transform: "rotate(180deg)" }} />
    </button>
  );
}
