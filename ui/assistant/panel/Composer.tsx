// The assistant panel's composer: the selected node's chip, attached images, node mentions typed
// with "@", the text field, the add menu (images; documents later), the deep-thinking switch, and
// send or stop. Its contents stay while the user switches tabs, until they are sent.
import { useRef, useState, type ClipboardEvent, type CSSProperties, type KeyboardEvent } from "react";
import { ArrowUp, FileText, Image as ImageIcon, Plus, Square, X } from "lucide-react";
import { getNode } from "../../document";
import { palette } from "../../picture";
import { selectPath, useActiveDoc } from "../../store";
import { useAiConfigStore } from "../aiConfigStore";
import { useConversationStore } from "../conversationStore";
import { isReasoningModel } from "../proposal";
import { addMention, imagesToAttach, mentionCandidates, mentionQueryAt, messageText, textAfterPick, MAX_IMAGES, type Mention, type MentionQuery } from "./composerText";
import { acceptsImages } from "./modelText";

// The selected node's chip, one line of a fixed height and contained (size and layout): its name
// changes with each keystroke in the properties panel, and lays out only this row.
const chipRow: CSSProperties = { marginBottom: 6, height: 23, contain: "size layout" };
const chipX: CSSProperties = { border: "none", background: "transparent", padding: 0, marginLeft: 2, cursor: "pointer", color: "inherit", display: "inline-flex", alignItems: "center" };

/** The chip of the active document's selected node; a new selection renders this chip alone. */
function SelectedChip() {
  const selected = useActiveDoc((d) => {
    const id = d?.selectedPath?.[d.selectedPath.length - 1];
    const node = id !== undefined && d ? getNode(d.project, id) : undefined;
    return node ? `${node.id}\u0000${node.label}` : null;
  });
  if (selected === null) return null;
  const [selId, selLabel] = selected.split("\u0000");
  return (
    <div style={chipRow}>
      <span
        data-testid="ai-selected-chip"
        style={{ display: "inline-flex", alignItems: "center", gap: 2, color: palette.accent, background: palette.accentSoft, border: "1px solid #F0CFE3", borderRadius: 999, padding: "2px 8px", fontSize: 11.5, maxWidth: "100%" }}
      >
        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
          ▸ 当前：{selId}「{selLabel}」
        </span>
        <button type="button" aria-label="取消选中" style={chipX} onClick={() => selectPath(null)}>
          <X size={11} />
        </button>
      </span>
    </div>
  );
}

function readDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export interface ComposerProps {
  docId: string;
  /** Called when a message has been sent (the list then sticks to its bottom). */
  onSent(): void;
}

export function Composer({ docId, onSent }: ComposerProps) {
  const [text, setText] = useState("");
  const [images, setImages] = useState<string[]>([]);
  const [mentions, setMentions] = useState<Mention[]>([]);
  const [query, setQuery] = useState<MentionQuery | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const model = useAiConfigStore((s) => s.model);
  const thinkingOn = useAiConfigStore((s) => s.thinking);
  const streaming = useConversationStore((s) => s.streaming[docId] === true);
  const project = useActiveDoc((d) => d?.project);

  const images_ok = acceptsImages(model);
  const reasoning = isReasoningModel(model);
  const candidates = query ? mentionCandidates(project, query.query) : [];
  const canSend = !streaming && (text.trim() !== "" || images.length > 0 || mentions.length > 0);

  const attach = (files: readonly File[]) => {
    for (const f of imagesToAttach(files, images.length)) {
      readDataUrl(f).then(
        (url) => setImages((prev) => (prev.length < MAX_IMAGES ? [...prev, url] : prev)),
        () => {},
      );
    }
  };

  const pick = (m: Mention) => {
    if (!query) return;
    setMentions((list) => addMention(list, m));
    const next = textAfterPick(text, query);
    setText(next);
    setQuery(null);
    const caret = Math.min(query.start, next.length);
    requestAnimationFrame(() => {
      field.current?.focus();
      field.current?.setSelectionRange(caret, caret);
    });
  };

  const send = () => {
    if (!canSend) return;
    const message = messageText(text, mentions);
    const sent = images;
    setText("");
    setImages([]);
    setMentions([]);
    setQuery(null);
    onSent();
    void useConversationStore.getState().sendAgent(docId, message, reasoning && useAiConfigStore.getState().thinking, sent.length > 0 ? sent : undefined);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (query) {
      if ((e.key === "Enter" || e.key === "Tab") && candidates.length > 0) {
        e.preventDefault();
        pick(candidates[0]);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setQuery(null);
        return;
      }
    }
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      send();
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = [...e.clipboardData.files].filter((f) => f.type.startsWith("image/"));
    if (files.length === 0) return;
    e.preventDefault();
    if (acceptsImages(useAiConfigStore.getState().model)) attach(files);
  };

  const imageMenuTitle = !images_ok ? "当前模型不支持图片，请切换到支持视觉的模型" : undefined;

  return (
    <div style={{ padding: "10px 12px 12px", flex: "none" }}>
      <SelectedChip />
      <div style={{ position: "relative", background: "#fff", border: `1px solid ${palette.line}`, borderRadius: 16, padding: "8px 10px 6px", display: "flex", flexDirection: "column", gap: 6 }}>
        {images.length > 0 && (
          <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
            {images.map((src, i) => (
              <span key={i} data-testid="ai-attached-image" style={{ position: "relative", width: 48, height: 48, flex: "none" }}>
                <img src={src} alt="" style={{ width: 48, height: 48, objectFit: "cover", borderRadius: 8, border: `1px solid ${palette.hairline}` }} />
                <button
                  type="button"
                  aria-label="移除图片"
                  onClick={() => setImages((list) => list.filter((_, j) => j !== i))}
                  style={{ position: "absolute", top: -5, right: -5, width: 16, height: 16, borderRadius: "50%", border: "none", background: palette.ink, color: "#fff", padding: 0, cursor: "pointer", display: "flex", alignItems: "center", justifyContent: "center" }}
                >
                  <X size={10} />
                </button>
              </span>
            ))}
          </div>
        )}
        {mentions.length > 0 && (
          <div style={{ display: "flex", flexWrap: "wrap", gap: 4 }}>
            {mentions.map((m) => (
              <span key={m.id} data-testid="ai-mention-chip" style={{ display: "inline-flex", alignItems: "center", gap: 2, color: palette.accent, background: palette.accentSoft, borderRadius: 999, padding: "1px 7px", fontSize: 11.5 }}>
                @{m.id}「{m.label}」
                <button type="button" aria-label={`移除 ${m.id}`} style={chipX} onClick={() => setMentions((list) => list.filter((x) => x.id !== m.id))}>
                  <X size={11} />
                </button>
              </span>
            ))}
          </div>
        )}
        {query && candidates.length > 0 && (
          <div
            data-testid="ai-mention-list"
            role="listbox"
            style={{ position: "absolute", left: 8, bottom: "100%", marginBottom: 4, minWidth: 200, maxHeight: 240, overflowY: "auto", background: "#fff", border: `1px solid ${palette.line}`, borderRadius: 10, boxShadow: "0 6px 20px rgba(22,32,46,.14)", padding: 4, zIndex: 20 }}
          >
            {candidates.map((m) => (
              <div
                key={m.id}
                role="option"
                aria-selected={false}
                className="tovra-menu-entry"
                onMouseDown={(e) => {
                  e.preventDefault();
                  pick(m);
                }}
                style={{ display: "flex", gap: 8, alignItems: "baseline", padding: "4px 8px", borderRadius: 6, cursor: "pointer", fontSize: 12.5 }}
              >
                <span style={{ fontFamily: "ui-monospace, Menlo, Consolas, monospace", fontSize: 11, color: palette.ink2 }}>{m.id}</span>
                <span style={{ color: palette.ink }}>{m.label}</span>
              </div>
            ))}
          </div>
        )}
        <textarea
          ref={field}
          data-testid="ai-input"
          rows={2}
          value={text}
          placeholder="描述系统让我生成事故树，或问关于当前这棵树的问题…"
          onChange={(e) => {
            setText(e.target.value);
            setQuery(mentionQueryAt(e.target.value, e.target.selectionStart ?? e.target.value.length));
          }}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          onBlur={() => setQuery(null)}
          style={{ border: "none", outline: "none", resize: "none", font: "inherit", fontSize: 13.5, lineHeight: 1.5, background: "transparent", color: palette.ink, padding: 0 }}
        />
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          multiple
          hidden
          data-testid="ai-file-input"
          onChange={(e) => {
            attach([...(e.target.files ?? [])]);
            e.target.value = "";
          }}
        />
        <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
          <div style={{ position: "relative" }}>
            <button
              type="button"
              aria-label="添加内容"
              aria-expanded={menuOpen}
              className="tovra-ghost-btn"
              onClick={() => setMenuOpen(!menuOpen)}
              style={{ width: 28, height: 28, borderRadius: "50%", border: `1px solid ${palette.line}`, background: "#fff", cursor: "pointer", display: "flex", alignItems: "center", justifyContent: "center", color: palette.ink2, padding: 0 }}
            >
              <Plus size={15} style={{ transition: "transform .15s", transform: menuOpen ? "rotate(45deg)" : "none" }} />
            </button>
            {menuOpen && (
              <>
                <div style={{ position: "fixed", inset: 0, zIndex: 29 }} onMouseDown={() => setMenuOpen(false)} />
                <div role="menu" style={{ position: "absolute", left: 0, bottom: "100%", marginBottom: 6, minWidth: 160, background: "#fff", border: `1px solid ${palette.line}`, borderRadius: 10, boxShadow: "0 6px 20px rgba(22,32,46,.14)", padding: 4, zIndex: 30 }}>
                  <button
                    type="button"
                    role="menuitem"
                    disabled={!images_ok || images.length >= MAX_IMAGES}
                    title={imageMenuTitle}
                    className="tovra-menu-entry"
                    onClick={() => {
                      setMenuOpen(false);
                      fileInput.current?.click();
                    }}
                    style={menuItem(!images_ok || images.length >= MAX_IMAGES)}
                  >
                    <ImageIcon size={14} /> 上传图片
                  </button>
                  <button type="button" role="menuitem" disabled title="即将支持" style={menuItem(true)}>
                    <FileText size={14} /> 上传文档
                    <span style={{ marginLeft: "auto", fontSize: 10.5, color: palette.ink3, background: palette.well, borderRadius: 4, padding: "0 5px" }}>即将支持</span>
                  </button>
                </div>
              </>
            )}
          </div>
          {reasoning && (
            <button
              type="button"
              aria-label="深度思考"
              aria-pressed={thinkingOn}
              onClick={() => useAiConfigStore.getState().setThinking(!thinkingOn)}
              style={{ height: 26, borderRadius: 999, border: `1px solid ${thinkingOn ? palette.accent : palette.line}`, background: thinkingOn ? palette.accentSoft : "#fff", color: thinkingOn ? palette.accent : palette.ink2, fontWeight: thinkingOn ? 600 : 400, padding: "0 10px", cursor: "pointer", font: "inherit", fontSize: 12 }}
            >
              思考
            </button>
          )}
          <span style={{ flex: 1 }} />
          {streaming ? (
            <button
              type="button"
              data-testid="ai-stop"
              aria-label="停止"
              title="停止"
              className="tovra-breathe"
              onClick={() => useConversationStore.getState().stop(docId)}
              style={roundButton(true)}
            >
              <Square size={11} fill="#fff" />
            </button>
          ) : (
            <button type="button" data-testid="ai-send" aria-label="发送" disabled={!canSend} onClick={send} style={roundButton(canSend)}>
              <ArrowUp size={15} />
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

function menuItem(disabled: boolean): CSSProperties {
  return { display: "flex", alignItems: "center", gap: 8, width: "100%", border: "none", background: "transparent", padding: "6px 8px", borderRadius: 6, font: "inherit", fontSize: 12.5, color: disabled ? "#B5BECB" : palette.ink, cursor: disabled ? "not-allowed" : "pointer", textAlign: "left" };
}

function roundButton(enabled: boolean): CSSProperties {
  return { width: 30, height: 30, borderRadius: "50%", border: "none", background: enabled ? palette.ink : "#C3CBD7", color: "#fff", cursor: enabled ? "pointer" : "not-allowed", display: "flex", alignItems: "center", justifyContent: "center", padding: 0 };
}
