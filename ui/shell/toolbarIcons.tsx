// The main toolbar's and the compute card's icons.
import {
  AlignStartVertical,
  ArrowRight,
  ChartColumn,
  Captions,
  Check,
  Download,
  FoldHorizontal,
  FolderOpen,
  Gauge,
  ListOrdered,
  Move,
  Network,
  Play,
  Redo2,
  Rows2,
  Save,
  Triangle,
  UnfoldHorizontal,
  Undo2,
  X,
} from "lucide-react";

const S = { size: 16, strokeWidth: 1.8, "aria-hidden": true } as const;

export const icons = {
  open: <FolderOpen {...S} />,
  save: <Save {...S} />,
  undo: <Undo2 {...S} />,
  redo: <Redo2 {...S} />,
  triangle: <Triangle {...S} style={{ transform: "rotate(90deg)" }} />,
  gauge: <Gauge {...S} />,
  caption: <Captions {...S} />,
  unfold: <UnfoldHorizontal {...S} />,
  fold: <FoldHorizontal {...S} />,
  twoRows: <Rows2 {...S} />,
  move: <Move {...S} />,
  align: <AlignStartVertical {...S} />,
  orderedList: <ListOrdered {...S} />,
  play: <Play {...S} />,
  download: <Download {...S} />,
  tree: <Network {...S} />,
  barChart: <ChartColumn {...S} />,
  check: <Check size={15} strokeWidth={2.4} aria-hidden />,
  cross: <X size={14} strokeWidth={2} aria-hidden />,
  arrow: <ArrowRight size={13} strokeWidth={2.2} aria-hidden />,
};

/** A node-size glyph: a box whose width grows with the size. */
export function sizeIcon(width: number) {
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.6} aria-hidden="true">
      <rect x={8 - width / 2} y={5} width={width} height={6} rx={1.5} />
    </svg>
  );
}
