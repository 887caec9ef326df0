import { describe, expect, it } from "vitest";
import {
  exactProbText,
  formatProb,
  formatProbFixed,
  formatProbShort,
  roundTo12Digits,
  superscriptDigits,
} from "./probFormat";

describe("superscriptDigits", () => {
  it.each([
    [0, "⁰"],
    [3, "³"],
    [-4, "⁻⁴"],
    [-15, "⁻¹⁵"],
    [1234567890, "¹²³⁴⁵⁶⁷⁸⁹⁰"],
  ])("%d → %s", (n, text) => {
    expect(superscriptDigits(n)).toBe(text);
  });
});

describe("formatProb", () => {
  it.each([
    [0, "0"],
    [1, "1"],
    [0.5, "5×10⁻¹"],
    [0.75, "7.5×10⁻¹"],
    [0.00012, "1.2×10⁻⁴"],
    [2.5, "2.5×10⁰"],
    [1234.5, "1.2345×10³"],
    [1e-15, "1×10⁻¹⁵"],
    [5e-324, "5×10⁻³²⁴"],
    [1.7976931348623157e308, "1.79769313486×10³⁰⁸"],
    [0.123456789012345, "1.23456789012×10⁻¹"],
    // 12-digit rounding: a 5 in the thirteenth digit rounds up, carries reach the exponent.
    [0.1234567890125, "1.23456789013×10⁻¹"],
    [0.1234567890124999, "1.23456789012×10⁻¹"],
    [0.99999999999995, "1×10⁰"],
    [9.999999999995, "1×10¹"],
    [0.1 + 0.2, "3×10⁻¹"],
    [-0.25, "-2.5×10⁻¹"],
  ])("%s → %s", (x, text) => {
    expect(formatProb(x)).toBe(text);
  });
});

describe("fixed-decimal formats", () => {
  it.each([
    [0, "0", "0"],
    [1, "1", "1"],
    [0.000345, "3.45×10⁻⁴", "3.45000×10⁻⁴"],
    [0.5, "5.00×10⁻¹", "5.00000×10⁻¹"],
    [0.0009999, "1.00×10⁻³", "9.99900×10⁻⁴"],
    [0.00099999, "1.00×10⁻³", "9.99990×10⁻⁴"],
    [0.9999999, "1.00×10⁰", "1.00000×10⁰"],
    // Ties round the digits of the value's text half up, although 0.001245 is stored a hair below.
    [0.001245, "1.25×10⁻³", "1.24500×10⁻³"],
    [0.001244999, "1.24×10⁻³", "1.24500×10⁻³"],
    [0.123456789, "1.23×10⁻¹", "1.23457×10⁻¹"],
    [0.0000123455, "1.23×10⁻⁵", "1.23455×10⁻⁵"],
    [0.00001234565, "1.23×10⁻⁵", "1.23457×10⁻⁵"],
    [1e-20, "1.00×10⁻²⁰", "1.00000×10⁻²⁰"],
    [2, "2.00×10⁰", "2.00000×10⁰"],
  ])("%s → %s / %s", (x, short, fixed) => {
    expect(formatProbShort(x)).toBe(short);
    expect(formatProbFixed(x)).toBe(fixed);
  });

  it("never writes a mantissa of 10", () => {
    for (const x of [0.00099999, 0.0099995, 0.999995, 9.9999999e-7, 0.0999999999]) {
      expect(formatProbShort(x)).not.toMatch(/^10/);
      expect(formatProbFixed(x)).not.toMatch(/^10/);
    }
  });
});

describe("exactProbText and roundTo12Digits", () => {
  it.each([
    [0, "0"],
    [1, "1"],
    [0.000123, "0.000123"],
    [12.5, "12.5"],
    [0.000001, "0.000001"],
    [1.5e-7, "1.5e-7"],
    [2e21, "2e+21"],
    [0.1 + 0.2, "0.3"],
    [1 / 3, "0.333333333333"],
    [2 / 3, "0.666666666667"],
    [0.1234567890125, "0.123456789013"],
    [1.23456789012345e-9, "1.23456789012e-9"],
  ])("%s → %s", (x, text) => {
    expect(exactProbText(x)).toBe(text);
  });

  it("rounds to the nearest 12-digit decimal", () => {
    expect(roundTo12Digits(1 / 3)).toBe(0.333333333333);
    expect(roundTo12Digits(-2 / 3)).toBe(-0.666666666667);
    expect(roundTo12Digits(0)).toBe(0);
    expect(roundTo12Digits(0.5)).toBe(0.5);
  });
});
