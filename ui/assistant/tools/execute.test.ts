// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { getNode, type Project } from "../../document";
import { gate, leaf, project, shape } from "../../document/testProjects";
import { activeDoc, applyAgentProject, newTab, undo, useDocumentStore } from "../../store";
import { executeTreeTool } from "./execute";
import type { ParsedToolCall } from "./types";

const call = (name: string, args: Record<string, unknown> = {}): ParsedToolCall => ({ id: "c1", name, args });
const run = (p: Project, name: string, args: Record<string, unknown> = {}) => executeTreeTool(p, call(name, args));

// T(or: M1, D2, X1), M1(and: X2, X3); the spare tree: T(or: M1, H1; condition C1), M1 spare(X1, X2).
const base = (): Project =>
  project([
    gate("T", "or", ["M1", "D2", "X1"]),
    gate("M1", "and", ["X2", "X3"]),
    leaf("D2", "undeveloped", { label: "阀门失效" }),
    leaf("X1"),
    leaf("X2", "basic", { prob: 0.1 }),
    leaf("X3"),
  ]);

const spareTree = (): Project =>
  project([gate("T", "or", ["M1", "H1", "C1"], { condition: "C1" }), gate("M1", "spare", ["X1", "X2"]), leaf("X1"), leaf("X2"), leaf("H1", "house"), leaf("C1", "conditional")]);

describe("the changing tools refuse without changing anything", () => {
  it.each<[string, () => Project, string, Record<string, unknown>, string]>([
    ["add_child without kind", base, "add_child", { parent: "T", label: "a" }, "add_child 缺少 parent/label/kind"],
    ["add_child with a label of the wrong type", base, "add_child", { parent: "T", label: 3, kind: "basic" }, "add_child 缺少 parent/label/kind"],
    ["add_child with a probability above 1", base, "add_child", { parent: "T", label: "a", kind: "basic", prob: 1.5 }, "概率应在 0~1 之间"],
    ["add_child under a missing parent", base, "add_child", { parent: "M9", label: "a", kind: "basic" }, "找不到节点 M9"],
    ["add_child of a gate under a SPARE gate", spareTree, "add_child", { parent: "M1", label: "a", kind: "intermediate" }, "SPARE 门下只能加基本事件；主/备件不能是门（中间事件）或屋形事件"],
    ["add_child under a SPARE input", spareTree, "add_child", { parent: "X2", label: "a", kind: "basic" }, "X2 是备件门的主/备件，展开为门会使门挂在 SPARE 下；SPARE 的主/备件只能是基本事件"],
    ["add_child under a conditional event", spareTree, "add_child", { parent: "C1", label: "a", kind: "basic" }, "C1 是条件事件，不能加子事件"],
    ["add_child under a house event", spareTree, "add_child", { parent: "H1", label: "a", kind: "basic" }, "H1 是屋形事件（边界开关），不能展开为门"],
    ["set_gate to fdep", base, "set_gate", { id: "M1", gate: "fdep" }, "不支持的门类型「fdep」（可用：与门/或门/表决门/禁门/优先与门/顺序门/备件门；功能相关门 FDEP 暂不支持用工具设置）"],
    ["set_gate on a leaf", base, "set_gate", { id: "X1", gate: "and" }, "X1 不是门，不能设门类型"],
    ["set_gate vote with k 0", base, "set_gate", { id: "M1", gate: "vote", k: 0 }, "表决门 k 应为 1~2 的整数"],
    ["set_gate vote with k 2.5", base, "set_gate", { id: "M1", gate: "vote", k: 2.5 }, "表决门 k 应为 1~2 的整数"],
    ["set_gate vote with k above the inputs", base, "set_gate", { id: "M1", gate: "vote", k: 3 }, "表决门 k 应为 1~2 的整数"],
    ["set_gate inhibit with two inputs", base, "set_gate", { id: "M1", gate: "inhibit" }, "禁门只能有 1 个逻辑输入，M1 当前有 2 个，请先减到单输入再设禁门"],
    ["set_gate spare over a gate", base, "set_gate", { id: "T", gate: "spare" }, "SPARE 门的主/备件只能是基本事件，请先移除/替换其下的中间事件（门）或屋形事件，再设为备件门"],
    ["set_prob on a gate", base, "set_prob", { id: "M1", prob: 0.1 }, "M1 不是叶子事件，不能设概率"],
    ["set_prob on a house event", spareTree, "set_prob", { id: "H1", prob: 0.1 }, "H1 是屋形事件（边界开关），没有概率槽；其状态由用户在属性面板切换"],
    ["set_prob given as text", base, "set_prob", { id: "X1", prob: "0.1" }, "set_prob 缺少 id/prob"],
    ["set_prob below 0", base, "set_prob", { id: "X1", prob: -0.1 }, "概率应在 0~1 之间"],
    ["set_house_state with a text state", spareTree, "set_house_state", { id: "H1", state: "false" }, "set_house_state 缺少 id/state"],
    ["set_house_state on a basic event", base, "set_house_state", { id: "X1", state: true }, "X1 不是屋形事件，只有屋形事件（边界开关）能设开关状态"],
    ["rename with an empty label", base, "rename", { id: "X1", label: "" }, "rename 缺少 id/label"],
    ["rename of a missing node", base, "rename", { id: "X9", label: "a" }, "找不到节点 X9"],
    ["set_id of the top", base, "set_id", { id: "T", new_id: "M7" }, "顶事件编号固定为 T，不可修改"],
    ["set_id with the wrong prefix", base, "set_id", { id: "X1", new_id: "M5" }, "基本事件编号须以 X 开头 + 数字（如 X1）"],
    ["set_id to an id in use", base, "set_id", { id: "X1", new_id: "X2" }, "编号 X2 已被占用（当前是「X2」），请换一个空号"],
    ["move under a leaf", base, "move", { id: "X1", new_parent: "X2" }, "X2 不是门"],
    ["move under its own subtree", base, "move", { id: "M1", new_parent: "M1" }, "会形成环：M1 在 M1 的子树里"],
    ["link_existing of a direct child", base, "link_existing", { id: "X2", new_parent: "M1" }, "X2 已经是 M1 的直接子节点，无需再挂"],
    ["link_existing into its own subtree", base, "link_existing", { id: "T", new_parent: "M1" }, "会形成环：M1 在 T 的子树里，不能把 T 挂到它下面"],
    ["link_existing of a condition to a gate with one", () => project([gate("T", "or", ["M1", "C1"], { condition: "C1" }), gate("M1", "and", ["X1", "C2"], { condition: "C2" }), leaf("X1"), leaf("C1", "conditional"), leaf("C2", "conditional")]), "link_existing", { id: "C1", new_parent: "M1" }, "无法把 C1 挂到 M1 下"],
    ["add_condition twice", spareTree, "add_condition", { id: "T" }, "T 已有条件事件"],
    ["add_condition on a leaf", base, "add_condition", { id: "X1" }, "X1 不是门，不能加条件事件"],
    ["delete of the top", base, "delete", { id: "T" }, "不能删除顶事件"],
    ["delete of a missing node", base, "delete", { id: "X9" }, "找不到节点 X9"],
    ["set_rate on a gate", base, "set_rate", { id: "M1", rate: 1e-3 }, "M1 不是可设失效率的叶子事件"],
    ["set_rate of zero", base, "set_rate", { id: "X1", rate: 0 }, "失效率 λ 应为正数"],
    ["set_task_time negative", base, "set_task_time", { t: -1 }, "任务时间 T 应为正数"],
    ["set_task_time without t", base, "set_task_time", {}, "set_task_time 缺少 t"],
    ["set_dormancy on a primary", spareTree, "set_dormancy", { id: "X1", alpha: 0.5 }, "X1 不是某备件门里的备件（休眠因子只对备件有效；备件门首位是主件）"],
    ["set_dormancy above 1", spareTree, "set_dormancy", { id: "X2", alpha: 2 }, "休眠因子 α 应在 0~1 之间"],
    ["reorder_children with a non-permutation", base, "reorder_children", { id: "M1", order: ["X2", "X2"] }, "order 必须是 M1 现有全部子（X2、X3）的一个排列"],
    ["reorder_children with a text order", base, "reorder_children", { id: "M1", order: "X3,X2" }, "reorder_children 缺少 id/order（order 为编号字符串数组）"],
    ["an unknown tool", base, "explode", {}, "变更类工具不认识：explode"],
  ])("%s", (_, make, name, args, text) => {
    const p = make();
    const r = run(p, name, args);
    expect(r).toMatchObject({ ok: false, summary: text, error: text });
    expect(r.project).toBe(p);
  });

  it("an add_child kind outside the four changes nothing", () => {
    const p = base();
    const r = run(p, "add_child", { parent: "T", label: "a", kind: "conditional" });
    expect(r.ok).toBe(false);
    expect(r.error).toContain("conditional");
    expect(r.project).toBe(p);
  });
});

describe("the changing tools apply whole", () => {
  it("add_child under an undeveloped leaf expands it in place under the next free M id", () => {
    const p = project([gate("T", "or", ["M1", "D2"]), gate("M1", "and", ["D2", "X1"]), leaf("D2", "undeveloped", { label: "阀门失效", prob: 0.2 }), leaf("X1")]);
    const r = run(p, "add_child", { parent: "D2", label: "阀杆卡涩", kind: "basic", prob: 0.01 });
    expect(r).toMatchObject({ ok: true, id: "X2", renamed: { from: "D2", to: "M2" }, summary: "展开 D2「阀门失效」→ 中间事件 M2，加子事件「阀杆卡涩」→ X2" });
    expect(shape(r.project)).toEqual({ T: "top:M1,M2", M1: "intermediate:M2,X1", M2: "intermediate:X2", X1: "basic", X2: "basic" });
    expect(getNode(r.project, "M2")).toEqual({ kind: "intermediate", id: "M2", label: "阀门失效", gate: { type: "or" }, children: ["X2"] });
    expect(getNode(r.project, "X2")).toMatchObject({ label: "阀杆卡涩", prob: 0.01 });
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["an and gate", { kind: "intermediate", gate: "and" }, { kind: "intermediate", gate: { type: "and" } }],
    ["a 2-of-n vote gate", { kind: "intermediate", gate: "vote", k: 2 }, { gate: { type: "vote", k: 2 } }],
    ["inhibit is not accepted and gives an or gate", { kind: "intermediate", gate: "inhibit" }, { gate: { type: "or" } }],
    ["a house event switched off", { kind: "house", state: false }, { kind: "house", state: false }],
    ["a house event takes no probability", { kind: "house", prob: 0.5 }, { kind: "house", state: true }],
  ])("add_child of %s", (_, args, expected) => {
    const r = run(base(), "add_child", { parent: "T", label: "新", ...args });
    expect(r.ok).toBe(true);
    const node = getNode(r.project, r.id as string);
    expect(node).toMatchObject({ label: "新", ...expected });
    expect(node?.prob).toBeUndefined();
  });

  it("add_child of a basic event under a SPARE gate is accepted", () => {
    expect(run(spareTree(), "add_child", { parent: "M1", label: "备件二", kind: "basic" })).toMatchObject({ ok: true, id: "X3" });
  });

  it("set_gate inhibit with one input adds a condition event and names it", () => {
    const p = project([gate("T", "or", ["M1"]), gate("M1", "and", ["X1"]), leaf("X1"), leaf("C1", "conditional")]);
    const r = run(p, "set_gate", { id: "M1", gate: "inhibit" });
    expect(r).toMatchObject({ ok: true, id: "C2", summary: "M1 设为禁门，自动加条件事件 → C2（可用 rename/set_prob 给它命名、设概率）" });
    expect(getNode(r.project, "M1")).toMatchObject({ gate: { type: "inhibit" }, children: ["X1", "C2"], condition: "C2" });
    // A second time it names the condition it has.
    expect(run(r.project, "set_gate", { id: "M1", gate: "inhibit" }).summary).toBe("M1 设为禁门（条件事件 C2，可用 rename/set_prob 设它）");
  });

  it.each<[string, () => Project, string, Record<string, unknown>, string, (p: Project) => unknown, unknown]>([
    ["set_gate vote", base, "set_gate", { id: "M1", gate: "vote", k: 2 }, "M1 设为表决门", (p) => getNode(p, "M1")?.gate, { type: "vote", k: 2 }],
    ["set_prob keeps the rate mode", () => project([gate("T", "or", ["X1"]), leaf("X1", "basic", { probMode: "rate", rate: 1e-4 })]), "set_prob", { id: "X1", prob: 0.001 }, "X1 概率设为 0.001", (p) => getNode(p, "X1"), { probMode: "rate", rate: 1e-4, prob: 0.001 }],
    ["set_prob on a conditional event", spareTree, "set_prob", { id: "C1", prob: 2.5e-7 }, "C1 概率设为 2.5e-7", (p) => getNode(p, "C1")?.prob, 2.5e-7],
    ["set_house_state off", spareTree, "set_house_state", { id: "H1", state: false }, "H1 开关设为不发生(0)", (p) => getNode(p, "H1")?.state, false],
    ["rename", base, "rename", { id: "X1", label: "泵停" }, "X1 改名为「泵停」", (p) => getNode(p, "X1")?.label, "泵停"],
    ["set_id", base, "set_id", { id: "X3", new_id: "X7" }, "编号 X3 → X7", (p) => getNode(p, "M1")?.children, ["X2", "X7"]],
    ["set_id to itself", base, "set_id", { id: "X3", new_id: "X3" }, "X3 编号未变", (p) => p === undefined, false],
    ["move", base, "move", { id: "X1", new_parent: "M1" }, "将 X1 移到 M1 下", shape, { T: "top:M1,D2", M1: "intermediate:X2,X3,X1", D2: "undeveloped", X1: "basic", X2: "basic", X3: "basic" }],
    ["link_existing", base, "link_existing", { id: "X1", new_parent: "M1" }, "X1 作为共享节点挂到 M1 下", (p) => getNode(p, "M1")?.children, ["X2", "X3", "X1"]],
    ["add_condition", base, "add_condition", { id: "M1" }, "给 M1 加条件事件 → C1", (p) => getNode(p, "M1")?.condition, "C1"],
    ["delete", base, "delete", { id: "M1" }, "删除 M1「M1」及其子树", shape, { T: "top:D2,X1", D2: "undeveloped", X1: "basic" }],
    ["set_rate", base, "set_rate", { id: "X2", rate: 2e-5 }, "X2 设为失效率模式，λ=0.00002", (p) => getNode(p, "X2"), { probMode: "rate", rate: 2e-5 }],
    ["set_task_time", base, "set_task_time", { t: 8760 }, "任务时间 T=8760", (p) => p.taskTime, 8760],
    ["set_dormancy on a standby", spareTree, "set_dormancy", { id: "X2", alpha: 0.5 }, "X2 休眠因子 α=0.5", (p) => getNode(p, "X2")?.dormancy, 0.5],
    ["reorder_children", base, "reorder_children", { id: "M1", order: ["X3", "X2"] }, "M1 子顺序整为 X3 → X2", (p) => getNode(p, "M1")?.children, ["X3", "X2"]],
    ["reorder_children in the current order", base, "reorder_children", { id: "M1", order: ["X2", "X3"] }, "M1 子顺序整为 X2 → X3", (p) => getNode(p, "M1")?.children, ["X2", "X3"]],
  ])("%s", (_, make, name, args, summary, read, expected) => {
    const r = run(make(), name, args);
    expect(r).toMatchObject({ ok: true, summary });
    expect(r.error).toBeUndefined();
    if (typeof expected === "object" && expected !== null && !Array.isArray(expected)) expect(read(r.project)).toMatchObject(expected);
    else expect(read(r.project)).toEqual(expected);
  });

  it("set_rate drops the fixed probability", () => {
    expect(getNode(run(base(), "set_rate", { id: "X2", rate: 2e-5 }).project, "X2")?.prob).toBeUndefined();
  });

  it("set_id reports the rename; renumber reports the pairs and no rename", () => {
    expect(run(base(), "set_id", { id: "X3", new_id: "X7" }).renamed).toEqual({ from: "X3", to: "X7" });
    const gappy = project([gate("T", "or", ["X7", "X3"]), leaf("X7"), leaf("X3")]);
    const r = run(gappy, "renumber");
    expect(r).toMatchObject({ ok: true, summary: "已整理编号：X7→X1、X3→X2（共 2 个）；后续请以新号为准，可 get_tree 复核" });
    expect(r.renamed).toBeUndefined();
    const again = run(r.project, "renumber");
    expect(again).toMatchObject({ ok: true, summary: "编号已连续，无需整理" });
    expect(again.project).toBe(r.project);
  });

  it("clear_tree keeps the project's settings and names a blank top 顶事件", () => {
    const p = { ...base(), taskTime: 100, layout: { T: { x: 1, y: 2 } } };
    const r = run(p, "clear_tree", { top_label: "  " });
    expect(r).toMatchObject({ ok: true, id: "T", summary: "清空事故树，重置为空顶事件「顶事件」" });
    expect(r.project.tree).toEqual({ topEventId: "T", nodes: { T: { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: [] } } });
    expect(Object.keys(r.project.layout)).toEqual([]);
    expect(r.project.taskTime).toBe(100);
    expect(run(p, "clear_tree", { top_label: " 寝室火灾 " }).summary).toBe("清空事故树，重置为空顶事件「寝室火灾」");
  });

  it("moving a floating node links it under the new parent", () => {
    const p = project([gate("T", "or", ["X1"]), leaf("X1"), gate("M1", "and", ["X2"]), leaf("X2")]);
    const r = run(p, "move", { id: "M1", new_parent: "T" });
    expect(r.ok).toBe(true);
    expect(getNode(r.project, "T")?.children).toEqual(["X1", "M1"]);
  });
});

describe("a tool's change is one undo step", () => {
  it.each<[string, Record<string, unknown>]>([
    ["add_child", { parent: "D2", label: "a", kind: "basic" }],
    ["delete", { id: "M1" }],
    ["clear_tree", { top_label: "新" }],
    ["set_id", { id: "X1", new_id: "X9" }],
  ])("%s", (name, args) => {
    const tab = newTab();
    applyAgentProject(tab, base());
    const before = activeDoc(useDocumentStore.getState())!.project;
    const r = run(before, name, args);
    expect(r.ok).toBe(true);
    applyAgentProject(tab, r.project);
    expect(activeDoc(useDocumentStore.getState())!.project).not.toBe(before);
    undo();
    expect(activeDoc(useDocumentStore.getState())!.project).toEqual(before);
  });
});
