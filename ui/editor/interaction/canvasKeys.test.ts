import { describe, expect, it } from "vitest";
import type { NodePath } from "../../document";
import { canvasProps } from "../canvasTestProps";
import { canvasKey, type KeyInput } from "./canvasKeys";
import { leaf, projectOf } from "../../picture/testFixtures";

function key(k: string, extra: Partial<KeyInput> = {}): KeyInput {
  return { key: k, shift: false, ctrl: false, meta: false, alt: false, inTextField: false, dialogOpen: false, ...extra };
}

function bed(selected: NodePath[], answers: { child?: string | null; sibling?: string | null } = {}) {
  const calls: string[] = [];
  const { controller } = canvasProps(projectOf([{ ...leaf("T", "top"), gate: { type: "or" }, children: [] }]), {
    deleteMany: (ids) => void calls.push(`delete ${ids.join(",")}`),
    addChild: (id, kind) => (calls.push(`child ${id} ${kind}`), answers.child ?? null),
    addSibling: (p) => (calls.push(`sibling ${p.join("/")}`), answers.sibling ?? null),
    requestFocusNode: (id, o) => void calls.push(`focus ${id} ${JSON.stringify(o)}`),
    lastKind: () => "basic",
  });
  const ctx = { topId: "T", selectedPath: selected.at(-1) ?? null, selectedPaths: selected, fit: () => void calls.push("fit"), controller };
  return { ctx, calls };
}

describe("the canvas's keys", () => {
  it.each<[string, KeyInput, NodePath[], { child?: string | null; sibling?: string | null }, boolean, string[]]>([
    ["F fits", key("f"), [], {}, true, ["fit"]],
    ["Shift+F fits too", key("F", { shift: true }), [], {}, true, ["fit"]],
    ["F also under a dialog", key("f", { dialogOpen: true }), [], {}, true, ["fit"]],
    ["Ctrl+F is not the canvas's", key("f", { ctrl: true }), [], {}, false, []],
    ["Cmd+F is not the canvas's", key("f", { meta: true }), [], {}, false, []],
    ["F in a text field is typing", key("f", { inTextField: true }), [], {}, false, []],
    ["Delete removes the selected nodes, the top event left out", key("Delete"), [["T"], ["T", "A"], ["T", "B"], ["X", "A"]], {}, true, ["delete A,B"]],
    ["Backspace does the same", key("Backspace"), [["T", "A"]], {}, true, ["delete A"]],
    ["Delete with only the top selected passes on", key("Delete"), [["T"]], {}, false, []],
    ["Delete under a dialog passes on", key("Delete", { dialogOpen: true }), [["T", "A"]], {}, false, []],
    ["Delete in a text field passes on", key("Backspace", { inTextField: true }), [["T", "A"]], {}, false, []],
    ["Enter adds a child of the last kind and keeps it in view", key("Enter"), [["T", "G1"]], { child: "E9" }, true, ["child G1 basic", `focus E9 {"gentle":true}`]],
    ["Enter that creates nothing passes on", key("Enter"), [["T", "E1"]], { child: null }, false, ["child E1 basic"]],
    ["Enter with two selected passes on", key("Enter"), [["T", "A"], ["T", "B"]], {}, false, []],
    ["Enter with nothing selected passes on", key("Enter"), [], {}, false, []],
    ["Shift+Enter is not the canvas's", key("Enter", { shift: true }), [["T", "A"]], {}, false, []],
    ["Ctrl+Enter is not the canvas's", key("Enter", { ctrl: true }), [["T", "A"]], {}, false, []],
    ["Tab adds a sibling and keeps it in view", key("Tab"), [["T", "A"]], { sibling: "E7" }, true, ["sibling T/A", `focus E7 {"gentle":true}`]],
    ["Tab on the top event creates nothing but is consumed", key("Tab"), [["T"]], { sibling: null }, true, ["sibling T"]],
    ["Shift+Tab is not the canvas's", key("Tab", { shift: true }), [["T", "A"]], {}, false, []],
    ["Tab under a dialog passes on", key("Tab", { dialogOpen: true }), [["T", "A"]], {}, false, []],
    ["other keys pass on", key("x"), [["T", "A"]], {}, false, []],
  ])("%s", (_, k, selected, answers, consumed, calls) => {
    const b = bed(selected, answers);
    expect(canvasKey(k, b.ctx)).toBe(consumed);
    expect(b.calls).toEqual(calls);
  });
});
