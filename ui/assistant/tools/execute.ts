// The tools that change the tree: each call checks every argument first and then either returns a
// complete new project or the given one with a refusal the model can act on, so a call applies
// whole or not at all. Changes go through the project edit operations, so the assistant's trees
// obey the same rules as hand-drawn ones. Pure.
import {
  addChildNode,
  addConditionNode,
  changeNodeId,
  conditionOf,
  deleteSubtree,
  emptyIdMap,
  getNode,
  isGateNode,
  linkChild,
  moveChild,
  nextFreeId,
  remapNodeIds,
  renumberMap,
  replaceNodes,
  setChildOrder,
  setHouseEventState,
  setLeafDormancy,
  setLeafProb,
  setLeafProbMode,
  setLeafRate,
  setNodeGate,
  setNodeLabel,
  setProjectTaskTime,
  spareRoleOf,
  subtreeIds,
  validateNodeId,
  type AddableKind,
  type GateSpec,
  type GateType,
  type Project,
  type TreeNode,
} from "../../document";
import { GATE_NAMES, KIND_NAMES, numText } from "./describe";
import type { ParsedToolCall, TreeEditResult } from "./types";

type Args = Record<string, unknown>;

/** A text argument; an empty text or another type counts as missing. */
function textArg(args: Args, key: string): string | undefined {
  const v = Object.hasOwn(args, key) ? args[key] : undefined;
  return typeof v === "string" && v !== "" ? v : undefined;
}

function numArg(args: Args, key: string): number | undefined {
  const v = Object.hasOwn(args, key) ? args[key] : undefined;
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

function boolArg(args: Args, key: string): boolean | undefined {
  const v = Object.hasOwn(args, key) ? args[key] : undefined;
  return typeof v === "boolean" ? v : undefined;
}

const notFound = (id: string) => `找不到节点 ${id}`;
export const PROB_RANGE_TEXT = "概率应在 0~1 之间";

function fail(project: Project, text: string): TreeEditResult {
  return { ok: false, project, summary: text, error: text };
}

function done(project: Project, summary: string, extra: Partial<TreeEditResult> = {}): TreeEditResult {
  return { ok: true, project, summary, ...extra };
}

/** The id present in the new project and absent from the old one. */
function newNodeId(before: Project, after: Project): string | undefined {
  return Object.keys(after.tree.nodes).find((id) => !Object.hasOwn(before.tree.nodes, id));
}

/** The first gate, in node order, whose children include the id. */
function firstParent(project: Project, id: string): TreeNode | undefined {
  return Object.values(project.tree.nodes).find((n) => isGateNode(n) && (n.children ?? []).includes(id));
}

const isSpare = (n: TreeNode | undefined): boolean => !!n && isGateNode(n) && n.gate?.type === "spare";
const inRange01 = (x: number): boolean => x >= 0 && x <= 1;

const ADD_KINDS: readonly string[] = ["basic", "undeveloped", "intermediate", "house"];
const ADD_GATES: readonly string[] = ["and", "or", "vote", "pand", "seq", "spare"];
const SET_GATES: readonly string[] = ["and", "or", "vote", "inhibit", "pand", "seq", "spare"];
const LEAF_FIELDS = ["prob", "probMode", "rate", "dormancy", "probSource", "state", "radius"] as const;

/** The leaf replaced in place by an empty or gate under the next free M id, everywhere it is referenced. */
function expandLeaf(project: Project, leaf: TreeNode): { project: Project; gateId: string } {
  const gateId = nextFreeId(project.tree.nodes, "M");
  const map = emptyIdMap();
  map[leaf.id] = gateId;
  const renamed = remapNodeIds(project, map);
  const moved = getNode(renamed, gateId) as TreeNode;
  const gate: TreeNode = { ...moved, kind: "intermediate", gate: { type: "or" }, children: [] };
  for (const f of LEAF_FIELDS) delete gate[f];
  return { project: replaceNodes(renamed, [gate]), gateId };
}

function addChild(project: Project, args: Args): TreeEditResult {
  let parentId = textArg(args, "parent");
  const label = textArg(args, "label");
  const kind = textArg(args, "kind");
  if (parentId === undefined || label === undefined || kind === undefined) return fail(project, "add_child 缺少 parent/label/kind");
  if (!ADD_KINDS.includes(kind)) return fail(project, `不支持的事件类型「${kind}」（kind 只能是 basic/undeveloped/intermediate/house）`);
  const prob = numArg(args, "prob");
  if (prob !== undefined && !inRange01(prob)) return fail(project, PROB_RANGE_TEXT);
  const parent = getNode(project, parentId);
  if (!parent) return fail(project, notFound(parentId));
  if ((kind === "intermediate" || kind === "house") && isSpare(parent)) {
    return fail(project, "SPARE 门下只能加基本事件；主/备件不能是门（中间事件）或屋形事件");
  }
  let next = project;
  let expanded: { from: string; to: string; label: string } | undefined;
  if (!isGateNode(parent)) {
    if (isSpare(firstParent(project, parentId))) {
      return fail(project, `${parentId} 是备件门的主/备件，展开为门会使门挂在 SPARE 下；SPARE 的主/备件只能是基本事件`);
    }
    if (parent.kind === "conditional") return fail(project, `${parentId} 是条件事件，不能加子事件`);
    if (parent.kind === "house") return fail(project, `${parentId} 是屋形事件（边界开关），不能展开为门`);
    const e = expandLeaf(project, parent);
    next = e.project;
    expanded = { from: parentId, to: e.gateId, label: parent.label };
    parentId = e.gateId;
  }
  const added = addChildNode(next, parentId, kind as AddableKind);
  const childId = newNodeId(next, added);
  if (added === next || childId === undefined) return fail(project, "新增失败");
  next = setNodeLabel(added, childId, label);
  const gate = textArg(args, "gate");
  if (kind === "intermediate") {
    if (gate !== undefined && ADD_GATES.includes(gate)) {
      const k = numArg(args, "k");
      const spec: GateSpec = gate === "vote" && k !== undefined && k !== 0 ? { type: "vote", k } : { type: gate as GateType };
      next = setNodeGate(next, childId, spec);
    }
  } else if (prob !== undefined) {
    next = setLeafProb(next, childId, prob);
  }
  if (kind === "house" && boolArg(args, "state") === false) next = setHouseEventState(next, childId, false);
  const addedText = `加子事件「${label}」→ ${childId}`;
  if (!expanded) return done(next, addedText, { id: childId });
  return done(next, `展开 ${expanded.from}「${expanded.label}」→ 中间事件 ${expanded.to}，${addedText}`, {
    id: childId,
    renamed: { from: expanded.from, to: expanded.to },
  });
}

function setGate(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const gate = textArg(args, "gate");
  if (id === undefined || gate === undefined) return fail(project, "set_gate 缺少 id/gate");
  if (!SET_GATES.includes(gate)) {
    return fail(project, `不支持的门类型「${gate}」（可用：与门/或门/表决门/禁门/优先与门/顺序门/备件门；功能相关门 FDEP 暂不支持用工具设置）`);
  }
  const node = getNode(project, id);
  if (!node || !isGateNode(node)) return fail(project, `${id} 不是门，不能设门类型`);
  const children = node.children ?? [];
  if (gate === "spare" && children.some((c) => { const n = getNode(project, c); return !!n && (isGateNode(n) || n.kind === "house"); })) {
    return fail(project, "SPARE 门的主/备件只能是基本事件，请先移除/替换其下的中间事件（门）或屋形事件，再设为备件门");
  }
  let spec: GateSpec = { type: gate as GateType };
  if (gate === "vote") {
    const k = numArg(args, "k");
    if (k === undefined || !Number.isInteger(k) || k < 1 || k > children.length) {
      return fail(project, `表决门 k 应为 1~${children.length} 的整数`);
    }
    spec = { type: "vote", k };
  }
  if (gate === "inhibit") {
    const cond = conditionOf(node);
    const inputs = children.filter((c) => c !== cond).length;
    if (inputs > 1) return fail(project, `禁门只能有 1 个逻辑输入，${id} 当前有 ${inputs} 个，请先减到单输入再设禁门`);
    const set = setNodeGate(project, id, spec);
    if (cond !== undefined) return done(set, `${id} 设为禁门（条件事件 ${cond}，可用 rename/set_prob 设它）`);
    const withCond = addConditionNode(set, id);
    const condId = newNodeId(set, withCond);
    if (condId === undefined) return fail(project, "加条件事件失败");
    return done(withCond, `${id} 设为禁门，自动加条件事件 → ${condId}（可用 rename/set_prob 给它命名、设概率）`, { id: condId });
  }
  return done(setNodeGate(project, id, spec), `${id} 设为${GATE_NAMES[gate]}`);
}

function setProb(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const prob = numArg(args, "prob");
  if (id === undefined || prob === undefined) return fail(project, "set_prob 缺少 id/prob");
  const node = getNode(project, id);
  if (!node || isGateNode(node)) return fail(project, `${id} 不是叶子事件，不能设概率`);
  if (node.kind === "house") return fail(project, `${id} 是屋形事件（边界开关），没有概率槽；其状态由用户在属性面板切换`);
  if (!inRange01(prob)) return fail(project, PROB_RANGE_TEXT);
  return done(setLeafProb(project, id, prob), `${id} 概率设为 ${numText(prob)}`);
}

function setHouseState(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const state = boolArg(args, "state");
  if (id === undefined || state === undefined) return fail(project, "set_house_state 缺少 id/state");
  const node = getNode(project, id);
  if (!node) return fail(project, notFound(id));
  if (node.kind !== "house") return fail(project, `${id} 不是屋形事件，只有屋形事件（边界开关）能设开关状态`);
  return done(setHouseEventState(project, id, state), state ? `${id} 开关设为发生(1)` : `${id} 开关设为不发生(0)`);
}

function rename(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const label = textArg(args, "label");
  if (id === undefined || label === undefined) return fail(project, "rename 缺少 id/label");
  if (!getNode(project, id)) return fail(project, notFound(id));
  return done(setNodeLabel(project, id, label), `${id} 改名为「${label}」`);
}

const ID_PREFIX: Readonly<Record<string, string>> = { intermediate: "M", basic: "X", undeveloped: "D", conditional: "C", house: "H" };

function setId(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const newId = textArg(args, "new_id");
  if (id === undefined || newId === undefined) return fail(project, "set_id 缺少 id/new_id");
  const node = getNode(project, id);
  if (!node) return fail(project, notFound(id));
  if (id === project.tree.topEventId || node.kind === "top") return fail(project, "顶事件编号固定为 T，不可修改");
  const prefix = Object.hasOwn(ID_PREFIX, node.kind) ? ID_PREFIX[node.kind] : "";
  const m = /^([A-Za-z]+)(\d+)$/.exec(newId);
  if (!m || m[1] !== prefix) return fail(project, `${KIND_NAMES[node.kind]}编号须以 ${prefix} 开头 + 数字（如 ${prefix}1）`);
  if (newId === id) return done(project, `${id} 编号未变`);
  const reason = validateNodeId(project, id, newId);
  if (reason !== null) {
    const holder = getNode(project, newId);
    return fail(project, holder ? `编号 ${newId} 已被占用（当前是「${holder.label}」），请换一个空号` : reason);
  }
  const next = changeNodeId(project, id, newId);
  if (next === project) return fail(project, `无法把 ${id} 改为 ${newId}`);
  return done(next, `编号 ${id} → ${newId}`, { renamed: { from: id, to: newId } });
}

function renumber(project: Project): TreeEditResult {
  const map = renumberMap(project);
  const pairs = Object.entries(map);
  if (pairs.length === 0) return done(project, "编号已连续，无需整理");
  const next = remapNodeIds(project, map);
  return done(next, `已整理编号：${pairs.map(([a, b]) => `${a}→${b}`).join("、")}（共 ${pairs.length} 个）；后续请以新号为准，可 get_tree 复核`);
}

function move(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const to = textArg(args, "new_parent");
  if (id === undefined || to === undefined) return fail(project, "move 缺少 id/new_parent");
  if (!getNode(project, id)) return fail(project, notFound(id));
  if (!isGateNode(getNode(project, to))) return fail(project, `${to} 不是门`);
  if (subtreeIds(project, id).has(to)) return fail(project, `会形成环：${to} 在 ${id} 的子树里`);
  const from = firstParent(project, id);
  const next = from ? moveChild(project, from.id, id, to) : linkChild(project, to, id);
  if (next === project) return fail(project, "移动无效（可能已是该门的子或成环）");
  return done(next, `将 ${id} 移到 ${to} 下`);
}

function linkExisting(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const to = textArg(args, "new_parent");
  if (id === undefined || to === undefined) return fail(project, "link_existing 缺少 id/new_parent");
  if (!getNode(project, id)) return fail(project, notFound(id));
  const gate = getNode(project, to);
  if (!gate || !isGateNode(gate)) return fail(project, `${to} 不是门`);
  if ((gate.children ?? []).includes(id)) return fail(project, `${id} 已经是 ${to} 的直接子节点，无需再挂`);
  if (subtreeIds(project, id).has(to)) return fail(project, `会形成环：${to} 在 ${id} 的子树里，不能把 ${id} 挂到它下面`);
  const next = linkChild(project, to, id);
  if (next === project) return fail(project, `无法把 ${id} 挂到 ${to} 下`);
  return done(next, `${id} 作为共享节点挂到 ${to} 下`);
}

function addCondition(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  if (id === undefined) return fail(project, "add_condition 缺少 id");
  const gate = getNode(project, id);
  if (!gate || !isGateNode(gate)) return fail(project, `${id} 不是门，不能加条件事件`);
  if (conditionOf(gate) !== undefined) return fail(project, `${id} 已有条件事件`);
  const next = addConditionNode(project, id);
  const condId = newNodeId(project, next);
  if (next === project || condId === undefined) return fail(project, "加条件事件失败");
  return done(next, `给 ${id} 加条件事件 → ${condId}`, { id: condId });
}

function deleteNode(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  if (id === undefined) return fail(project, "delete 缺少 id");
  if (id === project.tree.topEventId) return fail(project, "不能删除顶事件");
  const node = getNode(project, id);
  if (!node) return fail(project, notFound(id));
  if (node.kind === "top") return fail(project, "不能删除顶事件");
  return done(deleteSubtree(project, id), `删除 ${id}「${node.label}」及其子树`);
}

export const DEFAULT_TOP_LABEL = "顶事件";

function clearTree(project: Project, args: Args): TreeEditResult {
  const given = Object.hasOwn(args, "top_label") && typeof args.top_label === "string" ? args.top_label.trim() : "";
  const label = given === "" ? DEFAULT_TOP_LABEL : given;
  const top: TreeNode = { kind: "top", id: "T", label, gate: { type: "or" }, children: [] };
  const nodes = Object.create(null) as Project["tree"]["nodes"];
  nodes.T = top;
  const next: Project = { ...project, tree: { topEventId: "T", nodes }, layout: Object.create(null) as Project["layout"] };
  return done(next, `清空事故树，重置为空顶事件「${label}」`, { id: "T" });
}

function setRate(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const rate = numArg(args, "rate");
  if (id === undefined || rate === undefined) return fail(project, "set_rate 缺少 id/rate");
  const node = getNode(project, id);
  if (!node || !(node.kind === "basic" || node.kind === "undeveloped" || node.kind === "conditional")) {
    return fail(project, `${id} 不是可设失效率的叶子事件`);
  }
  if (!(rate > 0)) return fail(project, "失效率 λ 应为正数");
  return done(setLeafRate(setLeafProbMode(project, id, "rate"), id, rate), `${id} 设为失效率模式，λ=${numText(rate)}`);
}

function setTaskTime(project: Project, args: Args): TreeEditResult {
  const t = numArg(args, "t");
  if (t === undefined) return fail(project, "set_task_time 缺少 t");
  if (!(t > 0)) return fail(project, "任务时间 T 应为正数");
  return done(setProjectTaskTime(project, t), `任务时间 T=${numText(t)}`);
}

function setDormancy(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const alpha = numArg(args, "alpha");
  if (id === undefined || alpha === undefined) return fail(project, "set_dormancy 缺少 id/alpha");
  if (!inRange01(alpha)) return fail(project, "休眠因子 α 应在 0~1 之间");
  if (spareRoleOf(project, id)?.role !== "standby") {
    return fail(project, `${id} 不是某备件门里的备件（休眠因子只对备件有效；备件门首位是主件）`);
  }
  const next = setLeafDormancy(project, id, alpha);
  return done(next, `${id} 休眠因子 α=${numText(alpha)}`);
}

function reorderChildren(project: Project, args: Args): TreeEditResult {
  const id = textArg(args, "id");
  const order = Object.hasOwn(args, "order") ? args.order : undefined;
  if (id === undefined || !Array.isArray(order) || !order.every((x) => typeof x === "string")) {
    return fail(project, "reorder_children 缺少 id/order（order 为编号字符串数组）");
  }
  const gate = getNode(project, id);
  if (!gate || !isGateNode(gate)) return fail(project, `${id} 不是门`);
  const children = gate.children ?? [];
  const next = setChildOrder(project, id, order as string[]);
  const same = order.length === children.length && order.every((c, i) => c === children[i]);
  if (next === project && !same) return fail(project, `order 必须是 ${id} 现有全部子（${children.join("、")}）的一个排列`);
  return done(next, `${id} 子顺序整为 ${(order as string[]).join(" → ")}`);
}

const EXECUTORS: Readonly<Record<string, (project: Project, args: Args) => TreeEditResult>> = {
  add_child: addChild,
  set_gate: setGate,
  set_prob: setProb,
  set_house_state: setHouseState,
  rename,
  set_id: setId,
  renumber,
  move,
  link_existing: linkExisting,
  add_condition: addCondition,
  delete: deleteNode,
  clear_tree: clearTree,
  set_rate: setRate,
  set_task_time: setTaskTime,
  set_dormancy: setDormancy,
  reorder_children: reorderChildren,
};

/** The names of the tools that change the tree. */
export const editingToolNames: readonly string[] = Object.keys(EXECUTORS);

/** Runs one changing tool on the project: the new project and what was done, or the project unchanged and why. */
export function executeTreeTool(project: Project, call: ParsedToolCall): TreeEditResult {
  const run = Object.hasOwn(EXECUTORS, call.name) ? EXECUTORS[call.name] : undefined;
  if (!run) return fail(project, `变更类工具不认识：${call.name}`);
  const args = call.args && typeof call.args === "object" ? call.args : {};
  return run(project, args);
}
