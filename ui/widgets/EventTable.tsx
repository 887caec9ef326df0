// The event table: every node of the active document with its id, name, kind and failure data,
// sortable by column, with the names, ids and values edited in place and a click on a row bringing
// its node into view on the canvas. Reads the project only; every change is one store action.
// The rows are virtual: only those in the scroll view and a margin exist (with the row being edited,
// wherever it is), so a tree of 10000 nodes opens the table at once. Its rows in the first order
// are made ahead, while the page rests after a change (`EventRowsAhead`), so opening the table
// sorts nothing.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type MouseEvent, type ReactElement } from "react";
import { formatProb } from "../analysis";
import type { ProbMode } from "../document";
import { palette } from "../picture";
import { rename, setAllProbMode, setProb, setProbMode, setRate, useActiveDoc, useUiStore } from "../store";
import { effectiveProb, eventRows, sortEventRows, type EventRow, type SortDirection } from "./eventRows";
import { IdEditor } from "./IdEditor";
import { numberText, readDecimal } from "./NumberInput";
import { SegmentedControl } from "./SegmentedControl";
import { acceptsValue, valueError } from "./valueRanges";
import { visibleRange } from "./virtualRows";
import { useIdleWork } from "./idleWork";
import "./styles";

const COLUMNS: readonly { key: string; title: string; width?: string }[] = [
  { key: "id", title: "编号" },
  { key: "label", title: "名称", width: "32%" },
  { key: "kind", title: "类型" },
  { key: "prob", title: "数据" },
];

const MODE_OPTIONS = [
  { v: "fixed", t: "概率" },
  { v: "rate", t: "失效率λ" },
] as const;

/** The order the table opens in. */
const FIRST_SORT = { key: "id", direction: "asc" as SortDirection };

/** Makes the active document's rows in the table's first order while the page rests; draws nothing. */
export function EventRowsAhead() {
  const project = useActiveDoc((d) => d?.project);
  useIdleWork(() => {
    if (project) sortEventRows(eventRows(project), FIRST_SORT.key, FIRST_SORT.direction);
  }, [project]);
  return null;
}

/** Every row's height: the cells' content fits it, so a row's place follows from its position. */
export const EVENT_ROW_HEIGHT = 30;
/** Up to this many rows the table is drawn whole; longer ones only near the view. */
const DRAWN_WHOLE = 200;
/**
 * The view's height in pages that do not lay out. Until the view is measured a long table draws
 * only the rows of margin, so the first layout (which the measure forces) lays out a few rows and
 * not the rows of a guessed height.
 */
const UNMEASURED_VIEW = 800;

const MODE_TITLE = "失效率 λ 按指数分布折算 q=1−e^(−λT)；非指数寿命(Weibull 等)请用「概率」直接填折算后的 q";

const barButton = {
  border: `1px solid ${palette.line}`,
  background: "#fff",
  borderRadius: 5,
  padding: "2px 8px",
  fontSize: 11.5,
  color: palette.ink2,
  cursor: "pointer",
} as const;

function NameCell({ row }: { row: EventRow }) {
  const [text, setText] = useState(row.label);
  useEffect(() => setText(row.label), [row.label]);
  return (
    <input
      className="tovra-cell-input"
      aria-label={"名称 " + row.id}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
      }}
      onBlur={() => {
        if (text !== row.label) rename(row.id, text);
      }}
    />
  );
}

function ValueCell({ row }: { row: EventRow }) {
  const stored = (row.probMode === "rate" ? row.rate : row.prob) ?? null;
  const [text, setText] = useState(numberText(stored));
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setText(numberText(stored));
    setError(null);
  }, [stored, row.probMode]);

  const leave = () => {
    const read = readDecimal(text);
    if (read === undefined || (read !== null && !acceptsValue(row.probMode, read))) {
      setError(valueError(row.probMode));
      return;
    }
    setError(null);
    if (Object.is(read, stored)) return;
    if (row.probMode === "rate") setRate(row.id, read);
    else setProb(row.id, read);
  };

  const warn = row.missingProb || error !== null;
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
      <input
        className="tovra-cell-input"
        aria-label={"值 " + row.id}
        placeholder="未填"
        inputMode="decimal"
        value={text}
        title={error ?? undefined}
        aria-invalid={error !== null || undefined}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
        }}
        onBlur={leave}
        style={{ width: 82, color: warn ? palette.warn : undefined, background: warn ? palette.warnSoft : undefined }}
      />
      <SegmentedControl<ProbMode> compact width={116} title={MODE_TITLE} value={row.probMode} options={MODE_OPTIONS} onChange={(m) => setProbMode(row.id, m)} />
    </span>
  );
}

function DataCell({ row }: { row: EventRow }) {
  if (row.kind === "house") return <span style={{ color: palette.ink2 }}>{row.houseState ? "发生 (1)" : "不发生 (0)"}</span>;
  if (row.isLeaf) return <ValueCell row={row} />;
  return <span style={{ color: palette.ink3 }}>—</span>;
}

/** Whether a click landed on one of the row's editing controls. */
function onControl(e: MouseEvent): boolean {
  const target = e.target as Element | null;
  return !!target?.closest?.("input, button, select, textarea, [role=dialog], [role=group]");
}

/** The positions to draw: the range in view and the one being edited, in order. */
function drawnPositions(from: number, to: number, kept: number): number[] {
  const out: number[] = [];
  if (kept >= 0 && kept < from) out.push(kept);
  for (let i = from; i < to; i++) out.push(i);
  if (kept >= to) out.push(kept);
  return out;
}

function Spacer({ rows }: { rows: number }) {
  if (rows <= 0) return null;
  return (
    <tr aria-hidden style={{ height: rows * EVENT_ROW_HEIGHT }}>
      <td colSpan={COLUMNS.length + 1} style={{ padding: 0, border: "none" }} />
    </tr>
  );
}

export function EventTable() {
  const project = useActiveDoc((d) => d?.project);
  const [sortKey, setSortKey] = useState(FIRST_SORT.key);
  const [direction, setDirection] = useState<SortDirection>(FIRST_SORT.direction);
  const [offset, setOffset] = useState(0);
  const [view, setView] = useState<number | null>(null);
  // The row holding the focus stays drawn when scrolled away, so what is typed in it is not lost.
  // Kept in a ref, so a focus change alone renders nothing: rendering the table on each focus
  // change lost a name field's cleared text before it was committed.
  const focusedId = useRef<string | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => (project ? sortEventRows(eventRows(project), sortKey, direction) : []), [project, sortKey, direction]);
  const counts = useMemo(() => {
    let leaves = 0;
    let missing = 0;
    for (const r of rows) {
      if (!r.isLeaf) continue;
      leaves++;
      if (r.missingProb) missing++;
    }
    return { leaves, missing };
  }, [rows]);
  const hasRows = rows.length > 0;

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const height = el.clientHeight;
      setView((v) => (height > 0 ? height : (v ?? UNMEASURED_VIEW)));
    };
    measure();
    const watcher = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    watcher?.observe(el);
    return () => watcher?.disconnect();
  }, [hasRows]);

  if (!project) return null;
  if (!hasRows) return <div style={{ padding: 16, color: palette.ink3, fontSize: 13 }}>暂无事件</div>;
  const { leaves, missing } = counts;
  const taskTime = project.taskTime;
  // The header above the rows scrolls with them; the margin of rows covers its height. A short
  // table is drawn whole.
  const { from, to } = rows.length <= DRAWN_WHOLE ? { from: 0, to: rows.length } : visibleRange(offset, rows.length, EVENT_ROW_HEIGHT, view ?? 0);
  const kept = focusedId.current === null ? -1 : rows.findIndex((r) => r.id === focusedId.current);
  const drawn = drawnPositions(from, to, kept);

  const sortBy = (key: string) => {
    if (key === sortKey) setDirection((d) => (d === "asc" ? "desc" : "asc"));
    else {
      setSortKey(key);
      setDirection("asc");
    }
  };
  const onFocus = (e: FocusEvent) => {
    const id = (e.target as Element).closest?.("tr")?.getAttribute("data-evrow");
    if (id) focusedId.current = id;
  };
  const onBlur = (e: FocusEvent) => {
    const next = e.relatedTarget as Element | null;
    if (!next?.closest?.("tr[data-evrow]")) focusedId.current = null;
  };

  const cell = { padding: "3px 6px", borderBottom: `1px solid ${palette.hairline}`, verticalAlign: "middle" } as const;
  // The header stays in view while the rows scroll.
  const head = { position: "sticky", top: 0, zIndex: 1, background: palette.panel, textAlign: "left", fontWeight: 600, fontSize: 11.5, color: palette.ink2, whiteSpace: "nowrap" } as const;
  const body: ReactElement[] = [];
  let next = 0;
  for (const i of drawn) {
    if (i > next) body.push(<Spacer key={"gap" + i} rows={i - next} />);
    const row = rows[i];
    const q = row.isLeaf ? effectiveProb(row.probMode, row.prob, row.rate, taskTime) : null;
    body.push(
      <tr
        key={row.id}
        data-testid={"evrow-" + row.id}
        data-evrow={row.id}
        title="点击定位到画布"
        style={{ cursor: "pointer", height: EVENT_ROW_HEIGHT }}
        onClick={(e) => {
          if (!onControl(e)) useUiStore.getState().requestFocusNode(row.id);
        }}
      >
        <td style={{ ...cell, whiteSpace: "nowrap" }}>
          <IdEditor nodeId={row.id} variant="cell" />
          {row.shared && (
            <span title={"被 " + row.refs + " 处引用（共享事件）"} style={{ marginLeft: 4, fontSize: 10, color: palette.accent, background: palette.accentSoft, borderRadius: 4, padding: "0 4px" }}>
              共享
            </span>
          )}
        </td>
        <td style={cell}>
          <NameCell row={row} />
        </td>
        <td style={{ ...cell, color: palette.ink3, whiteSpace: "nowrap" }}>{row.kindLabel}</td>
        <td style={{ ...cell, whiteSpace: "nowrap" }}>
          <DataCell row={row} />
        </td>
        <td style={{ ...cell, fontFamily: "ui-monospace, Menlo, Consolas, monospace", whiteSpace: "nowrap" }}>
          {row.isLeaf ? (q === null ? "—" : formatProb(q)) : ""}
        </td>
      </tr>,
    );
    next = i + 1;
  }
  body.push(<Spacer key="end" rows={rows.length - next} />);

  return (
    <div style={{ display: "flex", flexDirection: "column", fontSize: 12.5, color: palette.ink, minHeight: 0 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 8px", borderBottom: `1px solid ${palette.hairline}` }}>
        <span style={{ fontSize: 11.5, color: palette.ink2 }}>批量录入</span>
        <button type="button" style={barButton} onClick={() => setAllProbMode("rate")}>
          全部失效率 λ
        </button>
        <button type="button" style={barButton} onClick={() => setAllProbMode("fixed")}>
          全部概率
        </button>
        <span style={{ marginLeft: "auto", fontSize: 11.5, color: palette.ink2 }}>
          {leaves + " 个基本事件"}
          {missing > 0 && <span style={{ color: palette.warn }}>{" · " + missing + " 缺"}</span>}
        </span>
      </div>
      <div ref={scroller} data-testid="evrows-scroll" onScroll={(e) => setOffset(e.currentTarget.scrollTop)} style={{ overflow: "auto", minHeight: 0 }}>
        <table style={{ width: "100%", borderCollapse: "collapse" }}>
          <thead>
            <tr>
              {COLUMNS.map((c) => (
                <th
                  key={c.key}
                  data-testid={"evcol-" + c.key}
                  onClick={() => sortBy(c.key)}
                  style={{ ...cell, ...head, width: c.width, cursor: "pointer", userSelect: "none" }}
                >
                  {c.title + (sortKey === c.key ? (direction === "asc" ? " ▲" : " ▼") : "")}
                </th>
              ))}
              <th style={{ ...cell, ...head }}>生效 q</th>
            </tr>
          </thead>
          <tbody onFocus={onFocus} onBlur={onBlur}>
            {body}
          </tbody>
        </table>
      </div>
    </div>
  );
}
