// The shimmering placeholder of a chart while its data is on its way.
import { palette } from "../../picture";

const CSS = `@keyframes tovra-curve-shimmer { 0% { background-position: 100% 0; } 100% { background-position: 0 0; } }`;

let installed = false;
function installStyles(): void {
  if (installed || typeof document === "undefined") return;
  installed = true;
  const el = document.createElement("style");
  el.dataset.tovra = "curve-skeleton";
  el.textContent = CSS;
  document.head.appendChild(el);
}

export function CurveSkeleton() {
  installStyles();
  return (
    <div
      data-testid="chart-skeleton"
      style={{
        flex: 1,
        minHeight: 160,
        borderRadius: 8,
        background: `linear-gradient(90deg, ${palette.well} 25%, ${palette.panel} 50%, ${palette.well} 75%)`,
        backgroundSize: "200% 100%",
        animation: "tovra-curve-shimmer 1.4s linear infinite",
      }}
    />
  );
}
