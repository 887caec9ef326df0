// The tab-separated text of the tables inside a section of the analysis view, as the section's copy
// button writes it: a cell gives the exact value an element inside it stores in `data-raw`, else
// its visible text with white space folded. Works on the rendered page only.

const fold = (text: string | null) => (text ?? "").replace(/\s+/g, " ").trim();

function cellText(cell: Element): string {
  const raw = cell.querySelector("[data-raw]");
  return raw ? (raw.getAttribute("data-raw") ?? "") : fold(cell.textContent);
}

/** Every table of the element as lines of tab-joined cells, tables parted by an empty line; without tables its text. */
export function sectionTableText(element: Element): string {
  const tables = [...element.querySelectorAll("table")];
  if (tables.length === 0) return (element.textContent ?? "").trim();
  return tables
    .map((table) =>
      [...table.querySelectorAll("tr")]
        .map((row) => [...row.children].filter((c) => c.tagName === "TD" || c.tagName === "TH").map(cellText).join("\t"))
        .join("\n"),
    )
    .join("\n\n");
}
