import { afterEach, describe, expect, it } from "vitest";
import { analyzeResult, quantitativeResult } from "../../analysis/testResults";
import { projectFromTemplate, templateList } from "../../document";
import { gate, leaf, project } from "../../document/testProjects";
import { setNativeBridge } from "../../native";
import { ARG_JSON_ERROR, computeTool, describeTree, majorTools, parseCandidates, parseToolCall, readNodeTool, readTreeTool, treeTools } from ".";

afterEach(() => setNativeBridge(null));

describe("the tool list", () => {
  it("offers the 21 tools in their order, each an object schema whose required names are properties", () => {
    expect(treeTools.map((t) => t.function.name)).toEqual([
      "add_child", "set_gate", "set_prob", "set_house_state", "rename", "set_id", "renumber", "move", "link_existing", "add_condition",
      "delete", "clear_tree", "compute", "ask_user", "propose_children", "get_node", "get_tree", "set_rate", "set_task_time", "set_dormancy",
      "reorder_children",
    ]);
    for (const t of treeTools) {
      expect(t.type).toBe("function");
      expect(t.function.parameters.type).toBe("object");
      for (const r of t.function.parameters.required) expect(Object.keys(t.function.parameters.properties)).toContain(r);
    }
    expect([...majorTools].sort()).toEqual(["clear_tree", "delete"]);
  });

  it("survives the trip through JSON unchanged", () => {
    expect(JSON.parse(JSON.stringify(treeTools))).toEqual(treeTools);
  });
});

describe("parseToolCall", () => {
  it.each<[string, string, Record<string, unknown>, boolean]>([
    ["an object", '{"id":"X1","prob":0.1}', { id: "X1", prob: 0.1 }, false],
    ["blank arguments", "  \n", {}, false],
    ["a JSON array", "[1,2]", {}, false],
    ["JSON null", "null", {}, false],
    ["a stray ASCII quote", '{"label":"他说"好""}', {}, true],
  ])("%s", (_, text, args, broken) => {
    const parsed = parseToolCall({ id: "c9", name: "rename", arguments: text });
    expect(parsed).toMatchObject({ id: "c9", name: "rename", args });
    expect(parsed.argError).toBe(broken ? ARG_JSON_ERROR : undefined);
  });

  it("tells the model to resend with Chinese quotes or escaped ones", () => {
    expect(ARG_JSON_ERROR).toBe(
      '本次调用的参数不是合法 JSON，无法解析（最常见原因：字符串值里有未转义的英文双引号 "）。请【重发本次工具调用】，把文本里的英文双引号改成中文引号「」或转义为 \\"，其余不变。',
    );
  });
});

describe("parseCandidates", () => {
  it("keeps trimmed distinct labels with telling rationales, at most five", () => {
    expect(
      parseCandidates([
        { label: " 阀门卡死 ", rationale: "直接导致" },
        { label: "阀门卡死" },
        { label: "  " },
        "text",
        null,
        { label: 3 },
        { label: "泵停", rationale: "   " },
        { label: "a" },
        { label: "b" },
        { label: "c" },
        { label: "d" },
      ]),
    ).toEqual([{ label: "阀门卡死", rationale: "直接导致" }, { label: "泵停" }, { label: "a" }, { label: "b" }, { label: "c" }]);
    expect(parseCandidates({ label: "a" })).toEqual([]);
    expect(parseCandidates(undefined)).toEqual([]);
  });
});

const shared = () =>
  project([gate("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2", "X1", "C1"], { condition: "C1" }), leaf("X1", "basic", { prob: 0.01 }), leaf("X2"), leaf("C1", "conditional"), gate("M9", "or", [])]);

describe("get_node", () => {
  it("lists every parent of a shared node", () => {
    const r = readNodeTool(shared(), { id: "c", name: "get_node", args: { id: "X1" } });
    expect(r).toEqual({
      ok: true,
      summary: "X1「X1」父：T「T」、M1「M1」；子：（无子节点）",
      data: { id: "X1", label: "X1", kind: "basic", prob: 0.01, parents: [{ id: "T", label: "T" }, { id: "M1", label: "M1" }] },
    });
  });

  it("gives a gate's condition apart from its children", () => {
    const r = readNodeTool(shared(), { id: "c", name: "get_node", args: { id: "M1" } });
    expect(r.data).toMatchObject({ gate: { type: "and" }, condition: "C1", children: [{ id: "X2", label: "X2", kind: "basic" }, { id: "X1", label: "X1", kind: "basic" }] });
    expect(r.summary).toBe("M1「M1」父：T「T」；子：X2「X2」、X1「X1」");
  });

  it("says a floating node has no parent, and a missing one is not found", () => {
    expect(readNodeTool(shared(), { id: "c", name: "get_node", args: { id: "M9" } }).summary).toBe("M9「M9」父：（无父节点 / 游离节点）；子：（无子节点）");
    expect(readNodeTool(shared(), { id: "c", name: "get_node", args: { id: 7 } })).toEqual({ ok: false, summary: "找不到节点 ", error: "找不到节点 " });
  });
});

describe("describeTree", () => {
  it("lists each node once, gates breadth first, then the leaves", () => {
    const p = project([gate("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2", "X1"]), leaf("X1"), leaf("X2")]);
    expect(describeTree(p)).toBe(["【结构】", "顶事件 T「T」或门 → M1, X1", "中间事件 M1「M1」与门 → X2, X1", "", "【底事件】", "X1「X1」基本事件", "X2「X2」基本事件"].join("\n"));
  });

  it("writes each gate type, the leaves' data and the mission time", () => {
    const p = project(
      [
        gate("T", { type: "vote", k: 2 }, ["M1", "M2", "M3"], { label: "顶" }),
        gate("M1", "spare", ["X1", "X2"]),
        gate("M2", "pand", ["X3", "H1"]),
        gate("M3", "inhibit", ["D1", "C1"], { condition: "C1" }),
        leaf("X1", "basic", { prob: 0.001 }),
        leaf("X2", "basic", { probMode: "rate", rate: 2.5e-7, prob: 0.3, dormancy: 0.5 }),
        leaf("X3", "basic", { probMode: "rate", prob: 0.2 }),
        leaf("H1", "house", { state: false }),
        leaf("D1", "undeveloped"),
        leaf("C1", "conditional", { label: "" }),
        leaf("X9"),
      ],
      { taskTime: 8760 },
    );
    expect(describeTree(p)).toBe(
      [
        "【结构】",
        "顶事件 T「顶」2/3 表决门 → M1, M2, M3",
        "中间事件 M1「M1」备件门 → X1(主件), X2(备件)",
        "中间事件 M2「M2」优先与门 → X3 → H1（失效顺序）",
        "中间事件 M3「M3」禁门 → D1, C1（条件：C1）",
        "",
        "【底事件】",
        "X1「X1」基本事件 q=0.001",
        "X2「X2」基本事件 λ=2.5e-7 α=0.5",
        "X3「X3」基本事件 q=0.2",
        "H1「H1」屋形事件 state=0",
        "D1「D1」未展开事件",
        "C1「」条件事件",
        "",
        "【任务时间】T=8760",
      ].join("\n"),
    );
  });

  it("tells an empty tree", () => {
    const p = project([]);
    expect(describeTree({ ...p, tree: { topEventId: "", nodes: {} } })).toBe("（当前是空树，尚无顶事件）");
  });

  it.each(templateList().map((t) => t.id))("describes the template %s with every node once", (id) => {
    const p = projectFromTemplate(id, "2026-01-01T00:00:00.000Z");
    const text = describeTree(p);
    expect(text.startsWith("【结构】\n顶事件 T「")).toBe(true);
    for (const n of Object.values(p.tree.nodes)) expect(text.split("\n").filter((l) => l.includes(` ${n.id}「`) || l.startsWith(`${n.id}「`))).toHaveLength(1);
    expect(readTreeTool(p)).toEqual({ ok: true, summary: "查看当前完整事故树", data: { tree: text } });
  });

  it("describes the fire template exactly", () => {
    expect(describeTree(projectFromTemplate("fire"))).toBe(
      [
        "【结构】",
        "顶事件 T「火灾爆炸事故」与门 → M1, M2",
        "中间事件 M1「可燃物泄漏积聚」或门 → X1, X2",
        "中间事件 M2「点火源出现」或门 → X3, X4",
        "",
        "【底事件】",
        "X1「容器/管道泄漏」基本事件",
        "X2「阀门密封失效」基本事件",
        "X3「明火作业」基本事件",
        "X4「电气/静电火花」基本事件",
      ].join("\n"),
    );
  });
});

describe("compute", () => {
  const answer = (value: unknown, fail = false) =>
    setNativeBridge({
      invoke: <T,>(cmd: string) => (cmd === "analyze_tree" ? (fail ? Promise.reject(value) : Promise.resolve(value as T)) : Promise.reject("unexpected")),
      listen: async () => () => {},
      channel: (onmessage) => ({ onmessage }),
    });
  const p = project([gate("T", "or", ["X1", "X2"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2")]);

  it("sums up probability, cut and path sets and the events without probability", async () => {
    const result = analyzeResult({ quantitative: quantitativeResult({ top_probability: 0.000123456 }), min_cut_sets: [["X1"], ["X2"]], min_path_sets: [["X1", "X2"]], missing_prob_events: ["X2", "X3"] });
    answer(result);
    expect(await computeTool(p)).toEqual({ ok: true, summary: "顶事件概率 ≈ 1.23e-4；最小割集 2 组、最小径集 1 组；以下底事件缺概率：X2、X3", data: result });
    answer(analyzeResult({ quantitative: quantitativeResult({ top_probability: 0.5 }), min_cut_sets: [["X1"]] }));
    expect((await computeTool(p)).summary).toBe("顶事件概率 ≈ 5.00e-1；最小割集 1 组、最小径集 0 组");
  });

  it.each([
    ["too many path sets", p, analyzeResult({ min_cut_sets: [["X1"]], min_path_sets_counted: 786432 }), "最小割集 1 组、最小径集过多（786432 个），未列出"],
    ["a static Monte Carlo run", p, analyzeResult({ quantitative: quantitativeResult({ top_probability: 0.5, top_probability_std_error: 0.01 }) }), "顶事件概率 ≈ 5.00e-1；本次以蒙特卡洛采样估计顶事件概率，未求解最小割集与最小径集"],
    ["a dynamic tree", project([gate("T", "pand", ["X1", "X2"]), leaf("X1", "basic", { prob: 0.1 }), leaf("X2", "basic", { prob: 0.1 })]), analyzeResult({ min_path_sets: [["X1"], ["X2"]], min_cut_sequences: [{ events: ["X1", "X2"], ordered: true, probability: null }] }), "最小割序 1 条、最小径集 2 组"],
  ])("names sets that were not listed for what they are: %s", async (_, proj, result, summary) => {
    answer(result);
    expect((await computeTool(proj)).summary).toBe(summary);
  });

  it("gives the engine's error texts when the tree is refused", async () => {
    answer([{ kind: "empty_gate", id: "M1" }, { kind: "cycle", at: "M2" }], true);
    const r = await computeTool(p);
    expect(r.ok).toBe(false);
    expect(r.errors).toHaveLength(2);
    expect(r.error).toBe(r.errors!.join("；"));
    expect(r.summary).toBe("计算未通过：" + r.error);
  });
});
