import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { GATE_TYPES } from "../document";
import { gateSymbolEl, nodeShapeEl, transferMarkEl } from "../picture/primitives";
import { GateSymbol, idMarkup, NodeShape, TransferMark } from "./shapes";
import { toMarkup } from "../picture/svgMarkup";

// React writes empty elements with a closing tag; the picture writer closes them itself.
const normalise = (markup: string): string => markup.replace(/><\/(path|rect|circle|ellipse|polygon|line)>/g, "/>");

describe("React shapes draw the picture's geometry", () => {
  it.each(GATE_TYPES.map((t) => [t]))("GateSymbol %s", (type) => {
    const react = renderToStaticMarkup(<GateSymbol type={type} k={2} n={3} cx={10} cy={64} color="#123456" />);
    expect(normalise(react)).toBe("<g>" + toMarkup(gateSymbolEl(type, 2, 3, 10, 64, "#123456")) + "</g>");
  });

  it.each(["top", "intermediate", "basic", "undeveloped", "conditional", "house", "other"].map((k) => [k]))("NodeShape %s", (kind) => {
    const react = renderToStaticMarkup(<NodeShape kind={kind} cx={5} cy={7} selected={kind === "basic"} dashed width={140} radius={36} pillHalfWidth={70} />);
    expect(normalise(react)).toBe(
      toMarkup(nodeShapeEl(kind, 5, 7, { selected: kind === "basic", dashed: true }, { width: 140, radius: 36, pillHalfWidth: 70 })),
    );
  });

  it.each([["up"], ["down"]] as const)("TransferMark %s", (direction) => {
    const react = renderToStaticMarkup(<TransferMark cx={0} cy={0} direction={direction} selected />);
    expect(normalise(react)).toBe(toMarkup(transferMarkEl(0, 0, direction, { selected: true })));
  });

  it("passes extra props to the root element and keeps the brand colour by default", () => {
    const react = renderToStaticMarkup(<NodeShape kind="basic" cx={0} cy={0} className="tovra-enter" data-testid="n" />);
    expect(react).toBe('<circle cx="0" cy="0" r="28" fill="#fff" stroke="#1A1E27" stroke-width="1.5" class="tovra-enter" data-testid="n"></circle>');
  });

  it("keeps a gate symbol's placement apart from the animated group", () => {
    // A CSS transform on the element that carries the placement would move the symbol to the origin.
    const react = renderToStaticMarkup(<GateSymbol type="or" cx={40} cy={90} className="tovra-enter" data-testid="g" />);
    expect(react.startsWith('<g class="tovra-enter" data-testid="g"><g transform="translate(40 90)">')).toBe(true);
  });

  it("writes an id's number as a smaller, lowered span inside a text", () => {
    expect(renderToStaticMarkup(<text>{idMarkup("M12")}</text>)).toBe('<text>M<tspan font-size="0.72em" dy="0.16em">12</tspan></text>');
  });

  it("draws selected shapes in the accent with the soft fill", () => {
    const el = nodeShapeEl("intermediate", 0, 0, { selected: true, color: "#000" });
    expect([el.attrs.stroke, el.attrs.fill, el.attrs["stroke-width"]]).toEqual(["#C2338B", "#FBEDF5", 2.4]);
    expect(nodeShapeEl("house", 0, 0, {}, { radius: 56 }).attrs.points).toBe("0,-56 44,-16 44,56 -44,56 -44,-16");
    expect(nodeShapeEl("undeveloped", 0, 0).attrs.d).toBe("M0 -28 L34 0 L0 28 L-34 0 Z");
  });
});
