// The front-end's colours by role. Every view draws with these; the static tree picture uses its
// own black-on-white constants (./treePicture).
export const palette = {
  brand: "#1A1E27",
  brandDeep: "#0E131B",
  ink: "#16202E",
  ink2: "#45536A",
  ink3: "#8593A8",
  line: "#D8DEE7",
  hairline: "#E7EBF1",
  panel: "#F8F9FB",
  well: "#EDF0F4",
  canvas: "#FDFDFE",
  accent: "#C2338B",
  accentSoft: "#FBEDF5",
  seq: "#3D57D6",
  warn: "#D97E0F",
  warnSoft: "#FBF3E6",
  ok: "#2E7D46",
  energy: "#2FE08A",
  edge: "#9DAABC",
  grid: "#D7DEE8",
} as const;

export type PaletteKey = keyof typeof palette;
