import { describe, expect, it } from "vitest";
import { compareIds, formatIdList, naturalIdRanks, sortIds, splitIdNumber, subscriptId, texId } from "./idFormat";

describe("splitIdNumber", () => {
  it.each([
    ["X12", "X", "12"],
    ["T", "T", ""],
    ["X007", "X", "007"],
    ["M1__base", "M1__base", ""],
    ["42", "", "42"],
    ["", "", ""],
  ])("%s → %s + %s", (id, prefix, digits) => {
    expect(splitIdNumber(id)).toEqual([prefix, digits]);
  });
});

describe("natural id order", () => {
  it.each([
    ["X2", "X10", -1],
    ["X10", "X2", 1],
    ["X7", "X007", 0],
    ["T", "T1", -1],
    ["T", "T", 0],
    ["C1", "M1", -1],
    ["M1", "X1", -1],
    ["X99999999999999999999", "X100000000000000000000", -1],
  ])("%s vs %s", (a, b, sign) => {
    expect(Math.sign(compareIds(a, b))).toBe(sign);
  });

  it("ranks ids as compareIds orders them, equal ids sharing a rank", () => {
    const ids = ["X10", "M2", "X2", "T", "X02", "C1", "T1", "泵2", "泵", "", "42", "x1", "X99999999999999999999", "X100000000000000000000", "M1__base"];
    const ranks = naturalIdRanks([...ids, "X2"]);
    expect(ranks.size).toBe(ids.length);
    for (const a of ids) for (const b of ids) expect(Math.sign(ranks.get(a)! - ranks.get(b)!), `${a} vs ${b}`).toBe(Math.sign(compareIds(a, b)));
  });

  it("sorts a copy, stably", () => {
    const ids = ["X10", "M2", "X2", "T", "X02", "C1", "H1", "D3", "F1"];
    expect(sortIds(ids)).toEqual(["C1", "D3", "F1", "H1", "M2", "T", "X2", "X02", "X10"]);
    expect(ids[0]).toBe("X10");
  });
});

describe("id texts", () => {
  it.each([
    ["X12", "X₁₂", "\\mathrm{X}_{12}"],
    ["T", "T", "\\mathrm{T}"],
    ["M1__base", "M1__base", "\\text{M1\\_\\_base}"],
    ["泵2", "泵₂", "\\text{泵}_{2}"],
    ["a}\\href{x}{y", "a}\\href{x}{y", "\\text{a\\}\\textbackslash{}href\\{x\\}\\{y}"],
    ["$^~#%&", "$^~#%&", "\\text{\\$\\textasciicircum{}\\textasciitilde{}\\#\\%\\&}"],
    ["D0", "D₀", "\\mathrm{D}_{0}"],
  ])("%s", (id, sub, tex) => {
    expect(subscriptId(id)).toBe(sub);
    expect(texId(id)).toBe(tex);
  });

  it("formatIdList sorts and joins", () => {
    expect(formatIdList(["X10", "X2", "M1"])).toBe("M₁, X₂, X₁₀");
    expect(formatIdList(["X2", "X1"], " · ")).toBe("X₁ · X₂");
    expect(formatIdList([])).toBe("");
  });
});
