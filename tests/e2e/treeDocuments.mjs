// Document files of large trees for the end-to-end tests and the benchmarks: the published
// reference trees (tests/reference, stored as the engine's `Tree` JSON) as documents, and
// generated trees of any size holding every kind of gate and leaf. Both are deterministic.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";

export const REFERENCE = resolve(import.meta.dirname, "../reference");

function documentText(name, topEventId, nodes) {
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name, createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    tree: { topEventId, nodes: Object.fromEntries(nodes.map((n) => [n.id, n])) },
    layout: {},
  });
}

/**
 * The document of an engine tree: gates become the top event and intermediate events (an fdep
 * gate's first input its trigger), basic events basic events with their probability or rate and
 * dormancy, house events house events. Labels are the ids.
 */
export function documentFromTreeJson(tree, name) {
  const nodes = [];
  for (const g of tree.gates) {
    const gate = g.gate.type === "vote" ? { type: "vote", k: g.gate.k ?? 1 } : { type: g.gate.type };
    const node = { id: g.id, kind: g.id === tree.top ? "top" : "intermediate", label: g.id, gate, children: [...g.inputs] };
    if (g.gate.type === "fdep" && g.inputs.length > 0) node.trigger = g.inputs[0];
    nodes.push(node);
  }
  for (const e of tree.events) {
    const node = { id: e.id, kind: "basic", label: e.id };
    if (typeof e.rate === "number") Object.assign(node, { probMode: "rate", rate: e.rate });
    else if (typeof e.prob === "number") node.prob = e.prob;
    if (typeof e.dormancy === "number") node.dormancy = e.dormancy;
    nodes.push(node);
  }
  for (const h of tree.houses ?? []) nodes.push({ id: h.id, kind: "house", label: h.id, state: h.state });
  // The top event first, as the program writes it.
  nodes.sort((a, b) => (b.id === tree.top) - (a.id === tree.top));
  return documentText(name, tree.top, nodes);
}

/** The document of a reference tree by its file under tests/reference, e.g. "static/aralia_edf9202.json". */
export function referenceDocument(file) {
  const name = file.replace(/^.*\//, "").replace(/\.json$/, "");
  return documentFromTreeJson(JSON.parse(readFileSync(join(REFERENCE, file), "utf8")), name);
}

/**
 * A generated tree of `size` nodes: each new node goes under a random gate (recent gates more
 * likely, so the tree has depth); a third of the new nodes are gates of every type (static ones
 * over any inputs, an inhibit gate with its conditional event, the dynamic ones over basic events,
 * an fdep gate's first input its trigger), the leaves basic (fixed or rate), undeveloped and house
 * events; about one input in ten links an existing basic event, which is then shared. Labels are
 * Chinese of several lengths. Deterministic for a seed.
 */
export function generatedDocument(size, seed = 1) {
  let s = seed >>> 0 || 1;
  const rnd = () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
  const STATIC = ["or", "and", "vote", "inhibit", "or", "and"];
  const DYNAMIC = ["pand", "seq", "spare", "fdep"];
  const WORDS = ["泵", "阀门", "冷却水", "电源", "控制回路", "传感器", "主给水", "备用柴油发电机"];
  const FAULTS = ["失效", "拒动", "误动作", "泄漏", "丧失"];
  const label = (n) => WORDS[n % WORDS.length] + (n % 3 === 0 ? WORDS[(n >> 3) % WORDS.length] : "") + FAULTS[n % FAULTS.length] + n;
  const nodes = [];
  const add = (node) => {
    nodes.push(node);
    return node;
  };
  const top = add({ id: "T", kind: "top", label: "顶事件 " + label(0), gate: { type: "or" }, children: [] });
  const gates = [top];
  const basics = [];
  const leaf = () => {
    const n = nodes.length;
    const r = rnd();
    if (r < 0.08) return add({ id: "U" + n, kind: "undeveloped", label: label(n), prob: 0.001 });
    if (r < 0.12) return add({ id: "H" + n, kind: "house", label: label(n), state: n % 2 === 0 });
    const x = r < 0.3 ? { id: "X" + n, kind: "basic", label: label(n), probMode: "rate", rate: 1e-5 * (1 + (n % 7)) } : { id: "X" + n, kind: "basic", label: label(n), prob: 0.001 * (1 + (n % 9)) };
    basics.push(add(x));
    return x;
  };
  const basic = () => {
    const n = nodes.length;
    const x = add({ id: "X" + n, kind: "basic", label: label(n), probMode: "rate", rate: 1e-4 * (1 + (n % 5)) });
    basics.push(x);
    return x;
  };
  let dynamic = 0;
  while (nodes.length < size) {
    const parent = gates[Math.floor(gates.length * Math.sqrt(rnd()))];
    if (rnd() < 0.1 && basics.length > 0) {
      const shared = basics[Math.floor(rnd() * basics.length)].id;
      if (!parent.children.includes(shared)) parent.children.push(shared);
      continue;
    }
    if (rnd() >= 0.33) {
      parent.children.push(leaf().id);
      continue;
    }
    const n = nodes.length;
    // One gate in eight is dynamic, over two to four basic events of its own.
    if (rnd() < 0.125) {
      const type = DYNAMIC[dynamic++ % DYNAMIC.length];
      const g = add({ id: "D" + n, kind: "intermediate", label: label(n), gate: { type }, children: [] });
      const inputs = 2 + Math.floor(rnd() * 3);
      for (let i = 0; i < inputs; i++) g.children.push(basic().id);
      if (type === "fdep") g.trigger = g.children[0];
      parent.children.push(g.id);
      continue;
    }
    const type = STATIC[gates.length % STATIC.length];
    const g = add({ id: "M" + n, kind: "intermediate", label: label(n), gate: type === "vote" ? { type, k: 2 } : { type }, children: [] });
    if (type === "inhibit") {
      const c = add({ id: "C" + (n + 1), kind: "conditional", label: "条件 " + label(n + 1), prob: 0.1 });
      g.children.push(c.id);
      g.condition = c.id;
    }
    gates.push(g);
    parent.children.push(g.id);
  }
  // Gates left with too few inputs get basic events.
  for (const g of gates) {
    const need = (g.gate.type === "vote" ? 3 : 1) + (g.condition ? 1 : 0);
    while (g.children.length < need) g.children.push(basic().id);
  }
  return documentText(`生成的 ${size} 个节点`, "T", nodes);
}
