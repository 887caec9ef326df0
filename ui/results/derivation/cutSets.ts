// The derivation of a static tree's minimal cut sets: the tree's Boolean function, its expansion
// into a sum of products and the absorption down to the minimal sets, checked against the engine's
// sets; a short form when the tree is too large or the expansion overflows.
// Needs the project model and the id texts. Pure.
import { sortIds, texId, type AnalyzeResult } from "../../analysis";
import { getNode, isGateNode, isProbLeaf, type Project, type TreeNode } from "../../document";
import { groupDigits, setListText, type Derivation, type DerivationStep } from "./derivationTypes";

/** A family of event sets, each in normal form: no duplicates, ids in plain text order. */
export type SetFamily = string[][];

/** No family holds more sets than this during the expansion. */
const FAMILY_LIMIT = 400;
/** One cross product pairs at most this many sets. */
const PAIR_LIMIT = 4 * FAMILY_LIMIT;
const MAX_EXPANDED_CUT_SETS = 20;
const MAX_EXPANDED_LEAVES = 12;

class Overflow extends Error {}

function normalSet(ids: Iterable<string>): string[] {
  return [...new Set(ids)].sort();
}

const setText = (set: readonly string[]) => set.join(",");

/** The family without repeated sets, first occurrences kept. */
function dedupe(family: readonly string[][]): SetFamily {
  const seen = new Set<string>();
  const out: SetFamily = [];
  for (const s of family) {
    const n = normalSet(s);
    const key = setText(n);
    if (!seen.has(key)) {
      seen.add(key);
      out.push(n);
    }
  }
  return out;
}

function cross(a: SetFamily, b: SetFamily): SetFamily {
  if (a.length * b.length > PAIR_LIMIT) throw new Overflow();
  const out: string[][] = [];
  for (const x of a) for (const y of b) out.push(normalSet([...x, ...y]));
  return dedupe(out);
}

/** The k-element combinations of the items, in item order. */
function combinations<T>(items: readonly T[], k: number): T[][] {
  const out: T[][] = [];
  const pick = (start: number, chosen: T[]) => {
    if (chosen.length === k) {
      out.push([...chosen]);
      return;
    }
    for (let i = start; i <= items.length - (k - chosen.length); i++) pick(i + 1, [...chosen, items[i]]);
  };
  pick(0, []);
  return out;
}

/** The gate's condition when it stands apart from the combination of the other children (or, vote). */
function separateCondition(node: TreeNode): string | null {
  const type = node.gate?.type;
  if (!node.condition || type === "and" || type === "inhibit") return null;
  return (node.children ?? []).includes(node.condition) ? node.condition : null;
}

/** The symbolic cut sets of the top event, or null when the expansion overflows or there is no top. */
export function expandCutSets(project: Project): SetFamily | null {
  const top = project.tree.topEventId;
  if (!top || !getNode(project, top)) return null;
  const memo = new Map<string, SetFamily>();
  const visiting = new Set<string>();

  const familyOf = (id: string): SetFamily => {
    const known = memo.get(id);
    if (known) return known;
    if (visiting.has(id)) throw new Overflow();
    visiting.add(id);
    const family = computeFamily(id);
    visiting.delete(id);
    if (family.length > FAMILY_LIMIT) throw new Overflow();
    memo.set(id, family);
    return family;
  };

  const computeFamily = (id: string): SetFamily => {
    const node = getNode(project, id);
    if (!node) return [];
    if (node.kind === "house") return node.state ? [[]] : [];
    if (isProbLeaf(node)) return [[id]];
    if (!isGateNode(node) || !node.gate) return [];
    const condition = separateCondition(node);
    const children = (node.children ?? []).filter((c) => c !== condition);
    let family: SetFamily;
    switch (node.gate.type) {
      case "and":
      case "inhibit":
        family = [[]];
        for (const c of children) family = cross(family, familyOf(c));
        break;
      case "or":
        family = dedupe(children.flatMap((c) => familyOf(c)));
        break;
      case "vote": {
        const collected: string[][] = [];
        for (const combo of combinations(children, node.gate.k ?? 1)) {
          let f: SetFamily = [[]];
          for (const c of combo) f = cross(f, familyOf(c));
          collected.push(...f);
          if (collected.length > FAMILY_LIMIT) throw new Overflow();
        }
        family = dedupe(collected);
        break;
      }
      default:
        return [];
    }
    return condition ? cross(family, familyOf(condition)) : family;
  };

  try {
    return familyOf(top);
  } catch (e) {
    if (e instanceof Overflow) return null;
    throw e;
  }
}

/** The sets of the family that contain no strictly smaller set of it. */
export function minimalSets(family: readonly string[][]): SetFamily {
  const sets = dedupe(family);
  return sets.filter((s) => !sets.some((o) => o.length < s.length && o.every((id) => s.includes(id))));
}

/** A text equal for two families exactly when they hold the same sets. */
export function setFamilyKey(family: readonly (readonly string[])[]): string {
  return family
    .map((s) => setText(normalSet(s)))
    .sort()
    .join(";");
}

/** The TeX of a node's Boolean function: or as +, and as juxtaposition, vote as k/n(…). */
export function booleanTex(project: Project, id: string, topLevel = false, visiting: ReadonlySet<string> = new Set()): string {
  const node = getNode(project, id);
  if (!node || !isGateNode(node) || !node.gate || visiting.has(id)) return texId(id);
  const inner = new Set(visiting).add(id);
  const condition = separateCondition(node);
  const children = (node.children ?? []).filter((c) => c !== condition);
  const terms = children.map((c) => booleanTex(project, c, false, inner));
  let term: string;
  if (node.gate.type === "vote") {
    term = `\\mathrm{${node.gate.k ?? 1}/${children.length}}(${terms.join(",\\ ")})`;
  } else {
    term = terms.join(node.gate.type === "or" ? " + " : "");
    if (children.length > 1 && !(topLevel && !condition)) term = `(${term})`;
  }
  return condition ? `${term}\\,${texId(condition)}` : term;
}

/** A set as a product of its ids side by side; the empty set is the product 1. */
function productTex(set: readonly string[]): string {
  return set.length === 0 ? "1" : sortIds(set).map(texId).join("");
}

/** At most eight products joined by +, then + \cdots. */
function productSum(family: readonly string[][]): string {
  const shown = family.slice(0, 8).map(productTex).join(" + ");
  return family.length > 8 ? `${shown} + \\cdots` : shown;
}

function expansionSteps(project: Project, expanded: SetFamily, minimal: SetFamily): DerivationStep[] {
  const minimalKeys = new Set(minimal.map(setText));
  const absorbed = expanded.filter((s) => !minimalKeys.has(setText(s)));
  const absorbNote =
    absorbed.length > 0
      ? "其中 " +
        absorbed
          .slice(0, 6)
          .map((s) => `$${productTex(s)}$`)
          .join("、") +
        (absorbed.length > 6 ? " 等" : "") +
        ` 各含某更小的乘积项（是其超集），被吸收删去，剩 ${minimal.length} 个最小割集。`
      : `各乘积项互不为超集，无可吸收，${minimal.length} 个即最小割集。`;
  return [
    {
      label: "顶事件布尔函数（逐层代入逻辑门）",
      tex: `T = ${booleanTex(project, project.tree.topEventId, true)}`,
      note: "布尔代数法：或门记作加 $+$、与门记作乘（并置）。下面对该式做分配律展开、再吸收化简即得最小割集。",
    },
    {
      label: `分配律展开为积之和（SOP）：与门相乘、或门相加，得 ${expanded.length} 个乘积项`,
      tex: `T = ${productSum(expanded)}`,
      note: "各括号相乘（分配律）逐项配对；同一项内重复事件按幂等律 $XX=X$ 合并。每个乘积项 = 一个候选割集（该组事件同时发生即致顶）。",
    },
    {
      label: "吸收化简：应用吸收律 $A+AB=A$ 删去非最小项",
      tex: `\\begin{aligned} T &= ${productSum(expanded)} \\\\ &= ${productSum(minimal)} \\end{aligned}`,
      note: absorbNote,
    },
  ];
}

/** The derivation of a static tree's minimal cut sets; null when there are none. */
export function cutSetDerivation(result: AnalyzeResult, project: Project): Derivation | null {
  const sets = result.min_cut_sets;
  if (sets.length === 0) return null;
  const leafCount = Object.values(project.tree.nodes).filter(isProbLeaf).length;
  const small = sets.length <= MAX_EXPANDED_CUT_SETS && leafCount <= MAX_EXPANDED_LEAVES && getNode(project, project.tree.topEventId) !== undefined;
  let steps: DerivationStep[] | null = null;
  if (small) {
    const expanded = expandCutSets(project);
    if (expanded) {
      const minimal = minimalSets(expanded);
      if (setFamilyKey(minimal) === setFamilyKey(sets)) steps = expansionSteps(project, expanded, minimal);
    }
  }
  steps ??= [
    {
      label: "由事故树布尔结构求最小割集（BDD 精确求解）",
      note: `顶事件 = 各逻辑门的布尔组合；共 ${leafCount} 个基本事件${small ? "" : "，规模较大，此处略去逐项展开"}。`,
    },
  ];
  steps.push({
    label: `最小割集（共 ${groupDigits(sets.length)} 组，示前 ${Math.min(8, sets.length)}）`,
    note: setListText(sets, 8),
  });
  return { title: "最小割集", steps, result: { text: `共 ${groupDigits(sets.length)} 个最小割集` } };
}
