// The four built-in tree templates offered on the home page. Needs ./factory and ./nodeMap. Pure.
import { emptyProject } from "./factory";
import { nodeMapOf } from "./nodeMap";
import type { GateType, Project, TreeNode } from "./types";

export interface TemplateInfo {
  id: string;
  name: string;
  category: string;
}

interface TemplateGate {
  id: string;
  label: string;
  type: GateType;
  children: string[];
}

interface Template extends TemplateInfo {
  gates: TemplateGate[];
  leaves: [string, string][];
}

const TEMPLATES: readonly Template[] = [
  {
    id: "fire",
    name: "火灾爆炸",
    category: "储罐 / 可燃气体",
    gates: [
      { id: "T", label: "火灾爆炸事故", type: "and", children: ["M1", "M2"] },
      { id: "M1", label: "可燃物泄漏积聚", type: "or", children: ["X1", "X2"] },
      { id: "M2", label: "点火源出现", type: "or", children: ["X3", "X4"] },
    ],
    leaves: [
      ["X1", "容器/管道泄漏"],
      ["X2", "阀门密封失效"],
      ["X3", "明火作业"],
      ["X4", "电气/静电火花"],
    ],
  },
  {
    id: "shock",
    name: "触电伤害",
    category: "临时用电 / 检修",
    gates: [
      { id: "T", label: "人员触电", type: "or", children: ["M1", "M2"] },
      { id: "M1", label: "直接接触带电体", type: "and", children: ["X1", "X2"] },
      { id: "M2", label: "间接接触(漏电)", type: "and", children: ["X3", "X4"] },
    ],
    leaves: [
      ["X1", "带电体裸露"],
      ["X2", "人体触及"],
      ["X3", "设备外壳漏电"],
      ["X4", "保护接地失效"],
    ],
  },
  {
    id: "poison",
    name: "中毒窒息",
    category: "有限空间作业",
    gates: [
      { id: "T", label: "中毒窒息事故", type: "and", children: ["M1", "M2"] },
      { id: "M1", label: "有毒/缺氧环境", type: "or", children: ["X1", "X2"] },
      { id: "M2", label: "进入且防护缺失", type: "and", children: ["X3", "X4"] },
    ],
    leaves: [
      ["X1", "有毒气体积聚"],
      ["X2", "氧含量不足"],
      ["X3", "未检测通风"],
      ["X4", "未佩戴防护"],
    ],
  },
  {
    id: "mechanical",
    name: "机械伤害",
    category: "传动 / 冲压设备",
    gates: [
      { id: "T", label: "机械伤害", type: "or", children: ["M1", "M2"] },
      { id: "M1", label: "接触运动部件", type: "and", children: ["X1", "X2"] },
      { id: "M2", label: "设备意外启动", type: "or", children: ["X3", "X4"] },
    ],
    leaves: [
      ["X1", "防护装置缺失"],
      ["X2", "人体进入危险区"],
      ["X3", "误操作启动"],
      ["X4", "控制系统失灵"],
    ],
  },
];

/** The templates in the order the home page shows them. */
export function templateList(): TemplateInfo[] {
  return TEMPLATES.map(({ id, name, category }) => ({ id, name, category }));
}

/** The project of a template; an unknown id raises "未知模板：" + id. */
export function projectFromTemplate(id: string, time: Date | string = new Date()): Project {
  const t = TEMPLATES.find((x) => x.id === id);
  if (!t) throw new Error("未知模板：" + id);
  const nodes: TreeNode[] = [
    ...t.gates.map(
      (g): TreeNode => ({
        kind: g.id === "T" ? "top" : "intermediate",
        id: g.id,
        label: g.label,
        gate: { type: g.type },
        children: [...g.children],
      }),
    ),
    ...t.leaves.map(([leafId, label]): TreeNode => ({ kind: "basic", id: leafId, label })),
  ];
  const p = emptyProject(t.name, time);
  return { ...p, tree: { topEventId: "T", nodes: nodeMapOf(nodes) } };
}
