// A provider's small brand mark in the model switch; none for the custom provider.
import { palette } from "../../picture";

export function ProviderMark({ id }: { id: string }) {
  if (id === "" || id === "custom") return null;
  return (
    <span aria-hidden style={{ width: 16, height: 16, flex: "none", borderRadius: 4, background: palette.well, color: palette.ink2, fontSize: 10, fontWeight: 700, display: "inline-flex", alignItems: "center", justifyContent: "center" }}>
      {id.slice(0, 1).toUpperCase()}
    </span>
  );
}
