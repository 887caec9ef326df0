import { describe, expect, it } from "vitest";
import {
  addChildNode,
  changeNodeId,
  deleteSubtree,
  emptyProject,
  remapNodeIds,
  renumberMap,
  freshProject,
  getNode,
  hasIdPrefix,
  hasDynamicGates,
  hasNode,
  hasRateEvents,
  isLivePath,
  isSpareStandby,
  kindLabel,
  kindShortLabel,
  nextFreeId,
  nodeMapOf,
  pathKey,
  projectFromTemplate,
  selectionKey,
  spareRoleOf,
  templateList,
  validateNodeId,
} from "./index";
import { FIXED_TIME, gate, leaf, project } from "./testProjects";

const ids = (...list: string[]) => nodeMapOf(list.map((id) => leaf(id)));

describe("nextFreeId", () => {
  it.each([
    [[], "X", "X1"],
    [["X1", "X3"], "X", "X2"],
    [["X1", "X2", "X4"], "X", "X3"],
    [["X0", "XA", "X"], "X", "X1"],
    [["X01"], "X", "X2"],
    [["X12b", "X1"], "X", "X2"],
    [["X007", "X1", "X2", "X3", "X4", "X5", "X6"], "X", "X8"],
    [["M1", "X1"], "M", "M2"],
    [["XY1"], "X", "X1"],
    [["X99999999999999999999"], "X", "X1"],
  ])("over %j with %s gives %s", (list, prefix, expected) => {
    expect(nextFreeId(ids(...list), prefix)).toBe(expected);
  });
});

describe("hasIdPrefix", () => {
  it.each([
    ["X1", "X", true],
    ["X007", "X", true],
    ["X", "X", false],
    ["X1a", "X", false],
    ["XX1", "X", false],
    ["M3", "X", false],
  ])("%s with %s is %s", (id, prefix, expected) => {
    expect(hasIdPrefix(id, prefix)).toBe(expected);
  });
});

describe("validateNodeId", () => {
  const p = project([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
  it.each([
    ["X1", "X1", null],
    ["X1", "", "编号不能为空"],
    ["X1", "T", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "1X", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "X-1", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "X 3", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "X0", "编号数字须 ≥ 1"],
    ["X1", "X000", "编号数字须 ≥ 1"],
    ["X1", "X2", "编号 X2 已被占用"],
    ["X1", "X3", null],
    ["X1", "D01", null],
  ])("%s → %j gives %j", (current, proposed, expected) => {
    expect(validateNodeId(p, current, proposed)).toBe(expected);
  });
});

describe("factories", () => {
  it("emptyProject has no nodes and an empty top id", () => {
    const p = emptyProject("甲", FIXED_TIME);
    expect(p).toEqual({
      schemaVersion: 1,
      meta: { name: "甲", createdAt: FIXED_TIME, updatedAt: FIXED_TIME },
      tree: { topEventId: "", nodes: {} },
      layout: {},
    });
    expect(Object.keys(p)).toEqual(["schemaVersion", "meta", "tree", "layout"]);
  });

  it("freshProject holds exactly the top event T with an OR gate", () => {
    const p = freshProject("未命名", FIXED_TIME);
    expect(p.tree).toEqual({
      topEventId: "T",
      nodes: { T: { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: [] } },
    });
  });

  it("stamps both times with the same instant in ISO form", () => {
    const p = freshProject("x", new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)));
    expect(p.meta.createdAt).toBe("2026-01-02T03:04:05.006Z");
    expect(p.meta.updatedAt).toBe(p.meta.createdAt);
  });
});

describe("templates", () => {
  it("lists the four templates in order", () => {
    expect(templateList()).toEqual([
      { id: "fire", name: "火灾爆炸", category: "储罐 / 可燃气体" },
      { id: "shock", name: "触电伤害", category: "临时用电 / 检修" },
      { id: "poison", name: "中毒窒息", category: "有限空间作业" },
      { id: "mechanical", name: "机械伤害", category: "传动 / 冲压设备" },
    ]);
  });

  it("builds the fire template exactly", () => {
    const p = projectFromTemplate("fire", FIXED_TIME);
    expect(p.meta).toEqual({ name: "火灾爆炸", createdAt: FIXED_TIME, updatedAt: FIXED_TIME });
    expect(p.tree.topEventId).toBe("T");
    expect(Object.values(p.tree.nodes)).toEqual([
      { kind: "top", id: "T", label: "火灾爆炸事故", gate: { type: "and" }, children: ["M1", "M2"] },
      { kind: "intermediate", id: "M1", label: "可燃物泄漏积聚", gate: { type: "or" }, children: ["X1", "X2"] },
      { kind: "intermediate", id: "M2", label: "点火源出现", gate: { type: "or" }, children: ["X3", "X4"] },
      { kind: "basic", id: "X1", label: "容器/管道泄漏" },
      { kind: "basic", id: "X2", label: "阀门密封失效" },
      { kind: "basic", id: "X3", label: "明火作业" },
      { kind: "basic", id: "X4", label: "电气/静电火花" },
    ]);
    expect(p.layout).toEqual({});
  });

  it.each([
    ["shock", "人员触电", ["or", "and", "and"], ["带电体裸露", "人体触及", "设备外壳漏电", "保护接地失效"]],
    ["poison", "中毒窒息事故", ["and", "or", "and"], ["有毒气体积聚", "氧含量不足", "未检测通风", "未佩戴防护"]],
    ["mechanical", "机械伤害", ["or", "and", "or"], ["防护装置缺失", "人体进入危险区", "误操作启动", "控制系统失灵"]],
  ])("builds %s with its labels and gate types", (id, topLabel, types, leafLabels) => {
    const nodes = Object.values(projectFromTemplate(id, FIXED_TIME).tree.nodes);
    expect(nodes.map((n) => n.id)).toEqual(["T", "M1", "M2", "X1", "X2", "X3", "X4"]);
    expect(nodes[0].label).toBe(topLabel);
    expect(nodes.slice(0, 3).map((n) => n.gate?.type)).toEqual(types);
    expect(nodes.slice(3).map((n) => n.label)).toEqual(leafLabels);
    expect(nodes.some((n) => "prob" in n)).toBe(false);
  });

  it("raises for an unknown template", () => {
    expect(() => projectFromTemplate("flood")).toThrow("未知模板：flood");
    expect(() => projectFromTemplate("toString")).toThrow("未知模板：toString");
  });

  it("gives independent projects per call", () => {
    const a = projectFromTemplate("fire", FIXED_TIME);
    const b = projectFromTemplate("fire", FIXED_TIME);
    expect(a.tree.nodes.T.children).not.toBe(b.tree.nodes.T.children);
  });
});

describe("kind labels", () => {
  it.each([
    ["top", "顶事件", "顶"],
    ["intermediate", "中间事件", "中间"],
    ["basic", "基本事件", "基本"],
    ["undeveloped", "未展开", "未展开"],
    ["conditional", "条件事件", "条件"],
    ["house", "屋形事件", "屋形"],
    ["weird", "weird", "?"],
    ["toString", "toString", "?"],
  ])("%s", (kind, long, short) => {
    expect(kindLabel(kind)).toBe(long);
    expect(kindShortLabel(kind)).toBe(short);
  });
});

describe("project predicates", () => {
  it("hasDynamicGates sees a dynamic gate also under a floating root", () => {
    const p = project([gate("T", "or", ["X1"]), leaf("X1"), gate("F1", "fdep", ["X1"])], {
      floatingRoots: { F1: { x: 0, y: 0 } },
    });
    expect(hasDynamicGates(p)).toBe(true);
    expect(hasDynamicGates(project([gate("T", "vote", ["X1"]), leaf("X1")]))).toBe(false);
  });

  it.each([
    ["basic in rate mode with a rate", leaf("X1", "basic", { probMode: "rate", rate: 0.1 }), true],
    ["basic in rate mode without a rate", leaf("X1", "basic", { probMode: "rate" }), false],
    ["undeveloped in rate mode", leaf("X1", "undeveloped", { probMode: "rate", rate: 0.1 }), false],
    ["basic with a rate in fixed mode", leaf("X1", "basic", { rate: 0.1 }), false],
  ])("hasRateEvents: %s", (_name, node, expected) => {
    expect(hasRateEvents(project([gate("T", "or", ["X1"]), node]))).toBe(expected);
  });

  it("spareRoleOf takes the first spare gate in node order", () => {
    const p = project([
      gate("T", "or", ["M1", "M2"]),
      gate("M1", "spare", ["X2", "X3", "X1"]),
      gate("M2", "spare", ["X1", "X2"]),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
    ]);
    expect(spareRoleOf(p, "X1")).toEqual({ role: "standby", index: 2 });
    expect(spareRoleOf(p, "X2")).toEqual({ role: "primary", index: 0 });
    expect(spareRoleOf(p, "M1")).toBeNull();
    expect(isSpareStandby(p, "X3")).toBe(true);
    expect(isSpareStandby(p, "X2")).toBe(false);
  });
});

describe("ids that name object members", () => {
  it("are ordinary ids", () => {
    const p = project([gate("T", "or", ["toString"]), leaf("toString"), leaf("__proto__")]);
    expect(hasNode(p, "toString")).toBe(true);
    expect(hasNode(p, "constructor")).toBe(false);
    expect(getNode(p, "constructor")).toBeUndefined();
    expect(getNode(p, "__proto__")?.kind).toBe("basic");
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "toString", "__proto__"]);
  });

  it("go through the operations like any other id", () => {
    const p = project([gate("T", "or", ["toString"]), gate("toString", "and", [])]);
    const q = addChildNode(p, "toString", "basic");
    expect(getNode(q, "toString")?.children).toEqual(["X1"]);
    expect(addChildNode(p, "constructor", "basic")).toBe(p);
    const r = changeNodeId(q, "X1", "__proto__");
    expect(Object.keys(r.tree.nodes)).toEqual(["T", "toString", "__proto__"]);
    expect(getNode(r, "__proto__")).toEqual({ kind: "basic", id: "__proto__", label: "新事件" });
    expect(Object.entries(renumberMap(r))).toEqual([["toString", "M1"], ["__proto__", "X1"]]);
    expect(Object.keys(remapNodeIds(r, renumberMap(r)).tree.nodes)).toEqual(["T", "M1", "X1"]);
    expect(Object.keys(deleteSubtree(r, "toString").tree.nodes)).toEqual(["T"]);
  });
});

describe("node paths", () => {
  const p = project([gate("T", "or", ["M1"]), gate("M1", "and", ["X1"]), leaf("X1"), gate("F1", "fdep", ["X1"])], {
    floatingRoots: { F1: { x: 0, y: 0 } },
  });
  it.each([
    [["T", "M1", "X1"], true],
    [["F1", "X1"], true],
    [["T"], true],
    [[], false],
    [["M1", "X1"], false],
    [["T", "X1"], false],
    [["T", "M1", "X9"], false],
  ])("%j live: %s", (path, expected) => {
    expect(isLivePath(p, path)).toBe(expected);
  });
  it("has its two key forms", () => {
    expect(pathKey(["T", "M1", "X1"])).toBe("T/M1/X1");
    expect(selectionKey(["T", "M1", "X1"])).toBe("T M1 X1");
  });
});
