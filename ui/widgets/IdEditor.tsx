// The editor of a node id's number: the prefix as text and a field for the digits. Enter or leaving
// commits through `renameNodeId`; an id in use opens a popover that offers to swap the two ids; any
// other objection of `validateNodeId` shows as the field's error (the popover under the field, kept
// inside the window; inside a contained region it renders into the region's overlay host). Escape
// drops the typed digits.
// The top event and ids without a trailing number show as plain text.
import { useEffect, useRef, useState } from "react";
import { getNode, hasNode, splitIdNumber, validateNodeId } from "../document";
import { ID_FONT, palette } from "../picture";
import { renameNodeId, swapNodeId, useActiveDoc } from "../store";
import "./styles";
import { OverlayLayer, useOverlayHost } from "./OverlayLayer";
import { boxOf, usePlacement } from "./usePlacement";

export interface IdEditorProps {
  nodeId: string;
  variant: "panel" | "cell";
}

export function IdEditor({ nodeId, variant }: IdEditorProps) {
  const project = useActiveDoc((d) => d?.project);
  const node = project ? getNode(project, nodeId) : undefined;
  const [prefix, digits] = splitIdNumber(nodeId);
  const [editing, setEditing] = useState(false);
  const [typed, setTyped] = useState(digits);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<string | null>(null);
  const skipCommit = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const place = usePlacement(conflict !== null, popover, { anchor: () => boxOf(field), side: "below" });
  const hosted = useOverlayHost() !== null;

  useEffect(() => {
    setTyped(digits);
    setError(null);
    setConflict(null);
  }, [nodeId, digits]);

  const fontSize = variant === "panel" ? 13 : 12;
  if (!project || node?.kind === "top" || digits === "") {
    return <span style={{ fontFamily: ID_FONT, fontSize, color: palette.ink }}>{nodeId}</span>;
  }

  const clear = () => {
    setError(null);
    setConflict(null);
  };

  const commit = () => {
    if (typed === digits) {
      clear();
      return;
    }
    const newId = prefix + typed;
    const objection = validateNodeId(project, nodeId, newId);
    if (objection === null) {
      clear();
      renameNodeId(nodeId, newId);
    } else if (hasNode(project, newId)) {
      setError(null);
      setConflict(newId);
    } else {
      setConflict(null);
      setError(objection);
    }
  };

  const cancel = () => {
    setTyped(digits);
    clear();
    skipCommit.current = true;
    field.current?.blur();
    skipCommit.current = false;
  };

  const shown = editing || conflict !== null ? typed : digits;
  const other = conflict !== null ? getNode(project, conflict) : undefined;

  return (
    <span style={{ position: "relative", display: "inline-flex", flexDirection: "column", alignItems: "flex-start" }}>
      <span style={{ display: "inline-flex", alignItems: "center", fontFamily: ID_FONT, fontSize, color: palette.ink }}>
        <span>{prefix}</span>
        <input
          ref={field}
          aria-label="编号数字"
          inputMode="numeric"
          className={"tovra-id-num" + (error !== null || conflict !== null ? " err" : "")}
          title={error ?? undefined}
          aria-invalid={error !== null || conflict !== null || undefined}
          value={shown}
          style={{ width: Math.max(1, shown.length) + "ch", fontSize }}
          onFocus={() => {
            setEditing(true);
            setTyped(conflict !== null ? typed : digits);
          }}
          onChange={(e) => setTyped(e.target.value.replace(/\D/g, ""))}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              commit();
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              cancel();
            }
          }}
          onBlur={() => {
            setEditing(false);
            if (!skipCommit.current) commit();
          }}
        />
      </span>
      {variant === "panel" && error !== null && (
        <span role="alert" style={{ fontSize: 10.5, color: palette.warn, marginTop: 2, fontFamily: "inherit" }}>
          {error}
        </span>
      )}
      {conflict !== null && (
        <OverlayLayer>
          <div
            ref={popover}
            role="dialog"
            aria-label="编号冲突"
            onMouseDown={(e) => e.preventDefault()}
            onPointerDown={(e) => e.preventDefault()}
            style={{
              position: hosted ? "fixed" : "absolute",
              ...place,
              width: 210,
              background: "#fff",
              border: `1px solid ${palette.line}`,
              borderRadius: 8,
              boxShadow: "0 8px 24px rgba(20, 26, 38, 0.18)",
              padding: 10,
              zIndex: 60,
              fontSize: 12,
              color: palette.ink,
              boxSizing: "border-box",
            }}
          >
            <div style={{ fontWeight: 600, marginBottom: 4 }}>{"编号 " + conflict + " 已被占用"}</div>
            <div style={{ color: palette.ink2, lineHeight: 1.5 }}>
              强行修改将<b>交换两个节点的编号</b>：
              <br />
              {nodeId + "〔" + (node?.label ?? "") + "〕 ⇄ " + conflict + "〔" + (other?.label ?? "") + "〕"}
            </div>
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 6, marginTop: 8 }}>
              <button type="button" onClick={cancel} style={{ border: `1px solid ${palette.line}`, background: "#fff", borderRadius: 5, padding: "2px 8px", cursor: "pointer" }}>
                取消
              </button>
              <button
                type="button"
                onClick={() => {
                  const target = conflict;
                  cancel();
                  swapNodeId(nodeId, target);
                }}
                style={{ border: "none", background: palette.accent, color: "#fff", borderRadius: 5, padding: "2px 8px", cursor: "pointer" }}
              >
                交换编号
              </button>
            </div>
          </div>
        </OverlayLayer>
      )}
    </span>
  );
}
