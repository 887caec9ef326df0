// The full table of cut or path sets in a modal: search by event id, sort by probability or size,
// copy the rows found as tab-separated text. The list is virtual: only the rows in view (and six
// on each side) exist, so 100000 sets open and scroll at once.
import { useEffect, useMemo, useRef, useState } from "react";
import { Check, Copy } from "lucide-react";
import { formatProb } from "../analysis";
import { palette } from "../picture";
import { copyText } from "../store";
import { Modal, useEscapeKey, visibleRange } from "../widgets";
import { IdSet } from "./ids";
import { countText, initialSetSort, nextSetSort, setsTsv, type SetRow, type SetSortKey } from "./resultTexts";
import { prepareSetSearch, searchPositions, setSearcher, sortedPositions } from "./setSearch";
import { MONO } from "./tableStyles";

export const ROW_HEIGHT = 30;
export const VIEWPORT_HEIGHT = 460;
const COPIED_MS = 1200;
const GRID = "56px 1fr 48px 150px";
const GRID_NO_PROB = "56px 1fr 48px";

export interface FullSetDialogProps {
  title: string;
  /** All rows, in the order of the set table: by probability, highest first, or by size. */
  rows: SetRow[];
  hasProb: boolean;
  onClose(): void;
}

export function FullSetDialog({ title, rows, hasProb, onClose }: FullSetDialogProps) {
  const [search, setSearch] = useState("");
  const [offset, setOffset] = useState(0);
  const [sort, setSort] = useState(() => initialSetSort(hasProb));
  const [copied, setCopied] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // The rows come in the dialog's initial order; another column or direction orders their
  // positions, and a search only filters them. The search index is built in slices from when the
  // table is shown (./setSearch), so neither the opening nor the first keystroke waits for it.
  useEffect(() => prepareSetSearch(rows), [rows]);
  const order = useMemo(() => {
    const first = initialSetSort(hasProb);
    return sort.key === first.key && sort.dir === first.dir ? null : sortedPositions(rows, sort);
  }, [rows, sort, hasProb]);
  const searcher = useMemo(() => setSearcher(rows, order), [rows, order]);
  // The rows shown, as positions in `rows` (null: every row in the order); no list of 100000 rows
  // is made for a keystroke, only the rows in view are looked up.
  const shown = useMemo(() => searchPositions(searcher, search) ?? searcher.order, [searcher, search]);
  const count = shown ? shown.length : rows.length;
  const rowAt = (k: number) => rows[shown ? shown[k] : k];
  const { from, to } = visibleRange(offset, count, ROW_HEIGHT, VIEWPORT_HEIGHT);

  useEscapeKey(true, onClose);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  const onSearch = (text: string) => {
    setSearch(text);
    setOffset(0);
    if (scroller.current) scroller.current.scrollTop = 0;
  };

  const copyAll = async () => {
    if (!(await copyText(setsTsv(Array.from({ length: count }, (_, k) => rowAt(k)), hasProb)))) return;
    setCopied(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  const arrow = (key: SetSortKey) => (sort.key === key ? (sort.dir === "asc" ? " ↑" : " ↓") : "");
  const grid = hasProb ? GRID : GRID_NO_PROB;
  const sortHead = (key: SetSortKey, label: string) => (
    <button
      type="button"
      data-testid={`fullset-sort-${key}`}
      onClick={() => setSort((s) => nextSetSort(s, key))}
      style={{ border: "none", background: "none", padding: 0, font: "inherit", color: sort.key === key ? palette.accent : palette.ink2, cursor: "pointer", textAlign: "inherit" }}
    >
      {label}
      {arrow(key)}
    </button>
  );

  return (
    <Modal
      label={title}
      backdrop="rgba(22,32,46,.32)"
      width={660}
      maxWidth="92vw"
      padding={16}
      gap={10}
      zIndex={900}
      boxStyle={{ maxHeight: "86vh", fontSize: 12.5 }}
      onDismiss={onClose}
    >
      <div data-testid="fullset-dialog" style={{ display: "contents" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <b style={{ fontSize: 14 }}>{title}</b>
          <input
            aria-label="搜索"
            placeholder="含事件… 如 X1"
            value={search}
            onChange={(e) => onSearch(e.target.value)}
            style={{ flex: 1, minWidth: 0, height: 28, border: `1px solid ${palette.line}`, borderRadius: 7, padding: "0 8px", font: "inherit" }}
          />
          <button
            type="button"
            aria-label="复制全表"
            title="复制全表（TSV，可粘 Excel）"
            data-testid="fullset-copy"
            onClick={() => void copyAll()}
            style={{ width: 30, height: 28, border: `1px solid ${palette.line}`, borderRadius: 7, background: "#fff", cursor: "pointer", color: copied ? palette.accent : palette.ink2, display: "inline-flex", alignItems: "center", justifyContent: "center" }}
          >
            {copied ? <Check size={15} /> : <Copy size={15} />}
          </button>
          <button
            type="button"
            aria-label="关闭"
            onClick={onClose}
            style={{ width: 28, height: 28, border: "none", background: "none", cursor: "pointer", color: palette.ink2, fontSize: 15 }}
          >
            ✕
          </button>
        </div>
        <div style={{ display: "grid", gridTemplateColumns: grid, padding: "0 8px", fontWeight: 600, color: palette.ink2, borderBottom: `1px solid ${palette.line}`, paddingBottom: 4 }}>
          <span>#</span>
          <span>{title}</span>
          <span>{sortHead("order", "阶")}</span>
          {hasProb && <span style={{ textAlign: "right" }}>{sortHead("prob", "概率")}</span>}
        </div>
        <div
          ref={scroller}
          data-testid="setrows-scroll"
          onScroll={(e) => setOffset(e.currentTarget.scrollTop)}
          style={{ height: VIEWPORT_HEIGHT, flex: "0 1 auto", minHeight: 0, overflowY: "auto", position: "relative" }}
        >
          <div style={{ height: count * ROW_HEIGHT, position: "relative" }}>
            {Array.from({ length: to - from }, (_, k) => {
              const i = from + k;
              const r = rowAt(i);
              return (
                <div
                  key={i}
                  data-testid="setrow"
                  style={{
                    position: "absolute",
                    top: i * ROW_HEIGHT,
                    left: 0,
                    right: 0,
                    height: ROW_HEIGHT,
                    display: "grid",
                    gridTemplateColumns: grid,
                    alignItems: "center",
                    padding: "0 8px",
                    borderBottom: `1px solid ${palette.hairline}`,
                    whiteSpace: "nowrap",
                  }}
                >
                  <span style={{ color: palette.ink3 }}>{i + 1}</span>
                  <span style={{ overflow: "hidden", textOverflow: "ellipsis" }}>
                    <IdSet ids={r.set} />
                  </span>
                  <span style={{ fontFamily: MONO }}>{r.set.length}</span>
                  {hasProb && <span style={{ fontFamily: MONO, textAlign: "right" }}>{r.prob === undefined ? "—" : formatProb(r.prob)}</span>}
                </div>
              );
            })}
          </div>
        </div>
        <div data-testid="fullset-footer" style={{ color: palette.ink3, fontSize: 11.5 }}>
          共 {countText(rows.length)} 个{search.trim() !== "" && `　搜索「${search}」→ 命中 ${countText(count)}`}
        </div>
      </div>
    </Modal>
  );
}
