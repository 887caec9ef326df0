// Event ids as labels: the trailing number as a subscript, and sets of ids in natural order.
import { Fragment } from "react";
import { sortIds, splitIdNumber } from "../analysis";
import { palette } from "../picture";

export const EMPTY_SET_TITLE = "空集：无需任何基本事件即成立（受屋形事件开关设置影响）";

export function IdLabel({ id }: { id: string }) {
  const [prefix, digits] = splitIdNumber(id);
  if (digits === "") return <span>{id}</span>;
  return (
    <span>
      {prefix}
      <sub>{digits}</sub>
    </span>
  );
}

export function IdSet({ ids }: { ids: readonly string[] }) {
  if (ids.length === 0) {
    return (
      <span title={EMPTY_SET_TITLE} style={{ color: palette.ink3 }}>
        ∅
      </span>
    );
  }
  return (
    <span>
      {sortIds(ids).map((id, i) => (
        <Fragment key={id + ":" + i}>
          {i > 0 && " · "}
          <IdLabel id={id} />
        </Fragment>
      ))}
    </span>
  );
}
