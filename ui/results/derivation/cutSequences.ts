// The derivation of the minimal cut sequences: per cut set (support) the failure orders, marked by
// whether the engine found them to fail the top event. Needs the id and probability texts. Pure.
import { formatIdList, formatProb, sortIds, subscriptId, type AnalyzeResult } from "../../analysis";
import type { Derivation, DerivationStep } from "./derivationTypes";

/** Every order is listed for supports of at most this many events. */
const LISTED_SUPPORT = 4;

interface SequenceGroup {
  support: string[];
  orders: { events: string[]; probability: number | null }[];
  unordered: boolean;
  unorderedProbability: number | null;
  largest: number;
}

function groupsOf(result: AnalyzeResult): SequenceGroup[] {
  const groups = new Map<string, SequenceGroup>();
  for (const seq of result.min_cut_sequences) {
    const support = sortIds(seq.events);
    const key = JSON.stringify(support);
    let g = groups.get(key);
    if (!g) {
      g = { support, orders: [], unordered: false, unorderedProbability: null, largest: 0 };
      groups.set(key, g);
    }
    if (seq.ordered) {
      g.orders.push({ events: seq.events, probability: seq.probability });
    } else if (!g.unordered) {
      g.unordered = true;
      g.unorderedProbability = seq.probability;
    }
    g.largest = Math.max(g.largest, seq.probability ?? 0);
  }
  // A stable sort keeps the order of first appearance among equal groups.
  return [...groups.values()].sort((a, b) => b.largest - a.largest);
}

/** The orderings of the items: each item in turn first, followed by the orderings of the rest. */
function permutations(items: readonly string[]): string[][] {
  if (items.length <= 1) return [[...items]];
  return items.flatMap((first, i) => permutations([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [first, ...rest]));
}

function factorial(n: number): number {
  let f = 1;
  for (let i = 2; i <= n; i++) f *= i;
  return f;
}

const orderText = (events: readonly string[]) => events.map(subscriptId).join("→");
const withProbability = (line: string, p: number | null) => (p === null ? line : `${line}  ${formatProb(p)}`);

function groupStep(g: SequenceGroup): DerivationStep {
  const size = g.support.length;
  const label = `割集 {${formatIdList(g.support, " · ")}}（${size} 阶）`;
  if (size <= LISTED_SUPPORT) {
    const recorded = new Map(g.orders.map((o) => [JSON.stringify(o.events), o.probability]));
    const lines = permutations(g.support).map((order) => {
      const key = JSON.stringify(order);
      if (recorded.has(key)) return withProbability(`${orderText(order)}  ✓`, recorded.get(key) ?? null);
      if (g.unordered) return withProbability(`${orderText(order)}  ✓`, g.unorderedProbability);
      return `${orderText(order)}  ✗`;
    });
    return { label, more: { label: `查看 ${factorial(size)} 个失效顺序`, lines } };
  }
  const lines = g.unordered
    ? [withProbability(`${formatIdList(g.support, " · ")}（顺序无关）  ✓`, g.unorderedProbability)]
    : g.orders.map((o) => withProbability(`${orderText(o.events)}  ✓`, o.probability));
  return { label, note: `（共 ${factorial(size)} 个顺序，仅列致顶者）`, more: { label: "列出致顶顺序", lines } };
}

/** The derivation of the minimal cut sequences; null when there are none. */
export function cutSequenceDerivation(result: AnalyzeResult): Derivation | null {
  if (result.min_cut_sequences.length === 0) return null;
  return {
    title: "最小割序",
    steps: [
      {
        label: "动态割序：对每个最小割集枚举失效顺序，取可行且致顶者",
        note: "PAND 只在特定顺序失效；SEQ 强制顺序；冷备件休眠时不能先于主件失效——故部分顺序不成割序。✓ 为引擎判定的致顶割序。",
      },
      ...groupsOf(result).map(groupStep),
    ],
    result: { text: `共 ${result.min_cut_sequences.length} 条最小割序` },
  };
}
