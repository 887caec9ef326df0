// One message of the assistant panel: the user's bubble, or an assistant round with its reasoning,
// its answer, its web sources and the steps of its tool calls; under the conversation's last
// assistant message, the confirmation or choice that waits for the user. A failure for want of an
// API key offers the way to the AI settings. Every view here is memoised on its message, so a
// streamed token re-renders only the message it grows.
import { memo, useEffect, useState, type CSSProperties } from "react";
import { Check, CircleAlert, LoaderCircle, Minus, Pause, Settings, TriangleAlert } from "lucide-react";
import { palette } from "../../picture";
import { useUiStore } from "../../store";
import { FAILED_PREFIX } from "../callModel";
import type { AssistantMessage, ConversationMessage, PendingChoice, PendingConfirm, Source, ToolStep } from "../conversationStore";
import { openWebLink } from "../../widgets/markdown";
import { AnswerMarkdown } from "./AnswerMarkdown";

const toggleStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 4,
  border: "none",
  background: "transparent",
  padding: 0,
  cursor: "pointer",
  color: palette.ink3,
  fontSize: 12,
  font: "inherit",
};

function Chevron({ open }: { open: boolean }) {
  return (
    <span aria-hidden style={{ display: "inline-block", transition: "transform .15s", transform: open ? "rotate(90deg)" : "none", fontSize: 13, lineHeight: 1 }}>
      ›
    </span>
  );
}

export function ReasoningBlock({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div style={{ marginBottom: 6 }}>
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} style={{ ...toggleStyle, fontSize: 12 }}>
        <Chevron open={open} />
        Reasoning
      </button>
      {open && (
        <div data-testid="ai-reasoning" style={{ color: palette.ink3, fontSize: 12.5, whiteSpace: "pre-wrap", borderLeft: `1px solid ${palette.hairline}`, paddingLeft: 10, marginTop: 4 }}>
          {text}
        </div>
      )}
    </div>
  );
}

export function SourceList({ sources }: { sources: readonly Source[] }) {
  const [open, setOpen] = useState(false);
  return (
    <div style={{ marginTop: 6 }}>
      <button type="button" data-testid="ai-sources-toggle" aria-expanded={open} onClick={() => setOpen(!open)} style={toggleStyle}>
        <Chevron open={open} />
        参考了 {sources.length} 个来源
      </button>
      {open && (
        <div style={{ display: "flex", flexDirection: "column", gap: 2, marginTop: 4 }}>
          {sources.map((s, i) => {
            const site = s.site_name.trim();
            return (
              <button
                type="button"
                key={i}
                data-testid={`ai-source-item-${i}`}
                title={s.url}
                onClick={() => openWebLink(s.url)}
                className="tovra-ghost-btn"
                style={{ display: "flex", alignItems: "baseline", gap: 6, border: "none", background: "transparent", padding: "3px 6px", borderRadius: 6, cursor: "pointer", textAlign: "left", font: "inherit", fontSize: 12, color: palette.ink2, minWidth: 0 }}
              >
                <span style={{ fontVariantNumeric: "tabular-nums", color: palette.ink3, flex: "none" }}>{s.index}</span>
                <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{s.title || s.url}</span>
                {site !== "" && site !== "无" && <span style={{ fontSize: 11, color: palette.ink3, flex: "none" }}>{site}</span>}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

function StepMark({ status }: { status: ToolStep["status"] }) {
  const size = 13;
  switch (status) {
    case "done":
      return <Check size={size} color="#3E9E6B" aria-label="完成" />;
    case "running":
      return <LoaderCircle size={size} color={palette.accent} className="tovra-spin" aria-label="进行中" />;
    case "awaiting-confirm":
      return <Pause size={size} color={palette.accent} aria-label="等待确认" />;
    case "skipped":
      return <Minus size={size} color={palette.ink3} aria-label="已跳过" />;
    case "error":
      return <CircleAlert size={size} color="#C0392B" aria-label="出错" />;
  }
}

const darkButton: CSSProperties = { border: "none", borderRadius: 8, padding: "5px 14px", background: palette.ink, color: "#fff", cursor: "pointer", font: "inherit", fontSize: 12.5 };
const whiteButton: CSSProperties = { border: `1px solid ${palette.line}`, borderRadius: 8, padding: "5px 14px", background: "#fff", color: palette.ink, cursor: "pointer", font: "inherit", fontSize: 12.5 };

export interface ChoicePromptProps {
  choice: PendingChoice;
  onAnswer(text: string): void;
}

export function ChoicePrompt({ choice, onAnswer }: ChoicePromptProps) {
  const [ticked, setTicked] = useState<ReadonlySet<number>>(new Set());
  // A new question starts with nothing ticked.
  useEffect(() => setTicked(new Set()), [choice]);
  const toggle = (i: number) => {
    const next = new Set(ticked);
    if (!next.delete(i)) next.add(i);
    setTicked(next);
  };
  return (
    <div data-testid="ai-choice" style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 6 }}>
      <div style={{ color: palette.ink, fontSize: 12.5 }}>
        {choice.question}
        {choice.multi && "（可多选）"}
      </div>
      {choice.options.map((option, i) => {
        const on = ticked.has(i);
        return (
          <button
            type="button"
            key={i}
            data-testid="ai-choice-option"
            aria-pressed={choice.multi ? on : undefined}
            onClick={() => (choice.multi ? toggle(i) : onAnswer(option))}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 8,
              width: "100%",
              textAlign: "left",
              border: `1px solid ${on ? palette.accent : palette.line}`,
              background: on ? palette.accentSoft : "#fff",
              borderRadius: 8,
              padding: "6px 10px",
              cursor: "pointer",
              font: "inherit",
              fontSize: 12.5,
              color: palette.ink,
            }}
          >
            {choice.multi && (
              <span
                aria-hidden
                style={{ width: 12, height: 12, flex: "none", borderRadius: 3, border: `1.5px solid ${on ? palette.accent : palette.edge}`, background: on ? palette.accent : "#fff", display: "inline-flex", alignItems: "center", justifyContent: "center" }}
              >
                {on && <Check size={10} color="#fff" strokeWidth={3} />}
              </span>
            )}
            {option}
          </button>
        );
      })}
      {choice.multi && (
        <button
          type="button"
          disabled={ticked.size === 0}
          onClick={() => onAnswer(choice.options.filter((_, i) => ticked.has(i)).join("、"))}
          style={{ ...darkButton, alignSelf: "flex-start", opacity: ticked.size === 0 ? 0.45 : 1, cursor: ticked.size === 0 ? "not-allowed" : "pointer" }}
        >
          确认{ticked.size > 0 && `（${ticked.size}）`}
        </button>
      )}
    </div>
  );
}

export interface ToolStepListProps {
  steps: readonly ToolStep[];
  confirm?: PendingConfirm;
  choice?: PendingChoice;
  onConfirm?(yes: boolean): void;
  onChoice?(text: string): void;
}

export function ToolStepList({ steps, confirm, choice, onConfirm, onChoice }: ToolStepListProps) {
  return (
    <div data-testid="ai-steps" style={{ marginTop: 6, marginLeft: 4, paddingLeft: 10, borderLeft: `1px solid ${palette.hairline}`, fontSize: 12, display: "flex", flexDirection: "column", gap: 3 }}>
      {steps
        .filter((s) => s.status !== "awaiting-confirm")
        .map((s) => {
          const quiet = s.status === "done" || s.status === "skipped";
          return (
            <div key={s.id} data-testid="ai-step" data-status={s.status} style={{ display: "flex", alignItems: "flex-start", gap: 6, color: quiet ? palette.ink3 : palette.ink2 }}>
              <span style={{ flex: "none", display: "inline-flex", marginTop: 2 }}>
                <StepMark status={s.status} />
              </span>
              <span style={{ minWidth: 0, overflowWrap: "anywhere" }}>
                {s.summary}
                {s.detail !== undefined && s.detail !== "" && s.detail !== s.summary && <span style={{ color: palette.ink3 }}>（{s.detail}）</span>}
              </span>
            </div>
          );
        })}
      {confirm && (
        <div data-testid="ai-confirm" style={{ border: "1px solid #F0CFE3", background: palette.accentSoft, borderRadius: 10, padding: "8px 10px", display: "flex", flexDirection: "column", gap: 8 }}>
          <div style={{ display: "flex", alignItems: "flex-start", gap: 6, color: palette.ink, fontSize: 12.5 }}>
            <TriangleAlert size={14} color={palette.warn} style={{ flex: "none", marginTop: 2 }} />
            <span>{confirm.summary}？</span>
          </div>
          <div style={{ display: "flex", gap: 8 }}>
            <button type="button" style={darkButton} onClick={() => onConfirm?.(true)}>
              确认
            </button>
            <button type="button" style={whiteButton} onClick={() => onConfirm?.(false)}>
              跳过
            </button>
          </div>
        </div>
      )}
      {choice && onChoice && <ChoicePrompt choice={choice} onAnswer={onChoice} />}
    </div>
  );
}

// Messages out of view skip their layout and painting: a long conversation stays cheap to
// scroll and to grow.
const offscreen: CSSProperties = { contentVisibility: "auto", containIntrinsicSize: "auto 120px" };

function UserBubble({ content, images }: { content: string; images?: readonly string[] }) {
  return (
    <div data-testid="ai-msg-user" style={{ display: "flex", justifyContent: "flex-end", alignItems: "flex-start", gap: 8, ...offscreen }}>
      <div style={{ maxWidth: "84%", background: palette.well, borderRadius: "14px 4px 14px 14px", padding: "8px 12px", fontSize: 13.5, color: palette.ink, overflowWrap: "anywhere" }}>
        {images && images.length > 0 && (
          <div style={{ display: "flex", flexWrap: "wrap", gap: 6, marginBottom: content ? 6 : 0 }}>
            {images.map((src, i) => (
              <img key={i} src={src} alt="" style={{ maxWidth: 120, maxHeight: 120, borderRadius: 6, objectFit: "contain" }} />
            ))}
          </div>
        )}
        {content && <div style={{ whiteSpace: "pre-wrap" }}>{content}</div>}
      </div>
      <div aria-hidden style={{ width: 24, height: 24, flex: "none", borderRadius: "50%", background: palette.brand, color: "#fff", fontSize: 11, display: "flex", alignItems: "center", justifyContent: "center" }}>
        你
      </div>
    </div>
  );
}

/** The desktop program's answer when no API key is stored for the provider. */
export const NO_KEY_TEXT = "未配置 API Key";

/** Whether an answer is the failure of a request that had no API key to send. */
export function failedForWantOfKey(content: string): boolean {
  return content.startsWith(FAILED_PREFIX) && content.includes(NO_KEY_TEXT);
}

function OpenSettingsButton() {
  return (
    <button
      type="button"
      data-testid="ai-open-settings"
      onClick={() => useUiStore.getState().setAiSettingsOpen(true)}
      style={{ ...whiteButton, display: "inline-flex", alignItems: "center", gap: 6, marginTop: 6, padding: "4px 12px", color: palette.accent }}
    >
      <Settings size={13} />
      去「AI 设置」配置 API Key
    </button>
  );
}

interface AssistantViewProps {
  message: AssistantMessage;
  streaming: boolean;
  confirm?: PendingConfirm;
  choice?: PendingChoice;
  onConfirm?(yes: boolean): void;
  onChoice?(text: string): void;
}

function AssistantView({ message, streaming, confirm, choice, onConfirm, onChoice }: AssistantViewProps) {
  const waiting = confirm !== undefined || choice !== undefined;
  return (
    <div data-testid="ai-msg-assistant" style={{ minWidth: 0, ...offscreen }}>
      {message.reasoning && <ReasoningBlock text={message.reasoning} />}
      {message.content === "" && streaming ? (
        <div style={{ fontStyle: "italic", color: palette.ink3, fontSize: 13 }}>思考中…</div>
      ) : (
        <AnswerMarkdown content={message.content} sources={message.sources} streaming={streaming} />
      )}
      {!streaming && failedForWantOfKey(message.content) && <OpenSettingsButton />}
      {message.sources && message.sources.length > 0 && <SourceList sources={message.sources} />}
      {(message.steps.length > 0 || waiting) && <ToolStepList steps={message.steps} confirm={confirm} choice={choice} onConfirm={onConfirm} onChoice={onChoice} />}
    </div>
  );
}

export interface ConversationMessageViewProps {
  message: ConversationMessage;
  /** This is the assistant message that the running turn is writing. */
  streaming?: boolean;
  /** The confirmation that waits (given only to the conversation's last assistant message). */
  confirm?: PendingConfirm;
  /** The choice that waits (given only to the conversation's last assistant message). */
  choice?: PendingChoice;
  onConfirm?(yes: boolean): void;
  onChoice?(text: string): void;
}

/** One message; a hidden user message shows nothing. */
export const ConversationMessageView = memo(function ConversationMessageView({ message, streaming = false, ...prompts }: ConversationMessageViewProps) {
  if (message.role === "user") return message.hidden ? null : <UserBubble content={message.content} images={message.images} />;
  return <AssistantView message={message} streaming={streaming} {...prompts} />;
});
