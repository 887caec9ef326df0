// The node picker: a modal list of the project's nodes for referencing an existing node under a
// gate, searchable by id or name; the nodes that may not be linked are shown with their reason and
// cannot be picked. A click on the dimmed window or on "×" closes it.
import { useMemo, useState } from "react";
import { getNode, kindLabel, kindShortLabel, linkCandidates, type Project } from "../document";
import { ID_FONT, palette } from "../picture";
import { Modal } from "./Modal";
import "./styles";

export interface NodePickerProps {
  project: Project;
  parentId: string;
  onPick(id: string): void;
  onClose(): void;
}

export function NodePicker({ project, parentId, onPick, onClose }: NodePickerProps) {
  const [query, setQuery] = useState("");
  const candidates = useMemo(() => linkCandidates(project, parentId), [project, parentId]);
  const q = query.trim().toLowerCase();
  const shown = q === "" ? candidates : candidates.filter((c) => c.id.toLowerCase().includes(q) || c.label.toLowerCase().includes(q));
  const parent = getNode(project, parentId);
  return (
    <Modal label="引用已有节点" backdrop="rgba(14, 19, 27, 0.32)" width={480} maxWidth="94%" padding={16} gap={10} onDismiss={onClose}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <div style={{ flex: 1, fontSize: 15.5, fontWeight: 600, color: palette.ink }}>
          {"引用已有节点作为「" + (parent ? parent.label : parentId) + "」的子节点"}
        </div>
        <button type="button" aria-label="关闭" onClick={onClose} style={{ border: "none", background: "transparent", fontSize: 18, color: palette.ink2, cursor: "pointer" }}>
          ×
        </button>
      </div>
      <input
        type="text"
        autoFocus
        placeholder="搜索编号或名称…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        style={{ border: `1px solid ${palette.line}`, borderRadius: 6, padding: "6px 8px", fontSize: 13 }}
      />
      <div style={{ maxHeight: 440, overflowY: "auto" }}>
        {shown.length === 0 ? (
          <div style={{ padding: 12, fontSize: 13, color: palette.ink3, textAlign: "center" }}>无匹配节点</div>
        ) : (
          shown.map((c) => (
            <div
              key={c.id}
              data-testid={"pick-" + c.id}
              aria-disabled={!c.valid || undefined}
              className={c.valid ? "tovra-pick-row" : undefined}
              onClick={c.valid ? () => onPick(c.id) : undefined}
              style={{
                display: "flex",
                alignItems: "center",
                gap: 8,
                padding: "6px 8px",
                borderRadius: 6,
                cursor: c.valid ? "pointer" : "not-allowed",
                opacity: c.valid ? 1 : 0.5,
              }}
            >
              <span style={{ fontFamily: ID_FONT, fontSize: 13, color: palette.ink2, flex: "none" }}>{c.id}</span>
              <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 13, color: palette.ink }}>{c.label}</span>
              <span title={kindLabel(c.kind)} style={{ flex: "none", fontSize: 10.5, color: palette.ink2, background: palette.well, borderRadius: 4, padding: "1px 5px" }}>
                {kindShortLabel(c.kind)}
              </span>
              {!c.valid && <span style={{ flex: "none", fontSize: 11, color: palette.warn }}>{c.reason}</span>}
            </div>
          ))
        )}
      </div>
    </Modal>
  );
}
