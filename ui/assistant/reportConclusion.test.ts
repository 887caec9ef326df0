import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnalyzeResult } from "../analysis";
import { gate, leaf, project } from "../document/testProjects";
import { chatBed, textReply, useAssistantTestBed } from "./assistantTestBed";
import { useAiConfigStore } from "./aiConfigStore";
import { conclusionDataLines, REPORT_DOC_ID, splitParagraphs, writeReportConclusion } from "./reportConclusion";

useAssistantTestBed();

function result(extra: Partial<AnalyzeResult> = {}): AnalyzeResult {
  return {
    min_cut_sets: [["X2"], ["X1", "H1"]],
    min_path_sets: [["X1", "X2"]],
    structural_importance: [],
    quantitative: {
      top_probability: 0.0125,
      top_probability_std_error: null,
      cut_set_probability: [0.01, 0.0025],
      birnbaum: [],
      fussell_vesely: [
        { event: "X2", value: 0.8 },
        { event: "X1", value: 0.2 },
      ],
      raw: [],
      rrw: [],
      mttf: { kind: "not_applicable" },
    },
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
    ...extra,
  };
}

const tree = () =>
  project([gate("T", "or", ["M1", "X2"], { label: "储罐爆炸" }), gate("M1", "and", ["X1", "H1", "H2"]), leaf("X1"), leaf("X2"), leaf("H1", "house", { state: true }), leaf("H2", "house", { state: false })]);

describe("the report conclusion's data", () => {
  it("names the tree, its house events in node order, single-point failures and the exact top probability", () => {
    const lines = conclusionDataLines(tree(), result());
    expect(lines[0]).toBe("【事故树结构】");
    expect(lines[1]).toBe("顶事件：储罐爆炸；共含逻辑门 2 个、基本（底）事件 2 个、屋形事件（边界开关）2 个（H1=发生、H2=不发生）。");
    expect(lines[4]).toMatch(/^共求得最小割集 2 组/);
    expect(lines[5]).toBe("一阶最小割集（单点失效）对应事件：X2。");
    expect(lines).toContain("顶事件发生概率：1.25000×10⁻²（精确计算）。");
    expect(lines.find((l) => l.startsWith("按临界重要度"))).toContain("X2、X1");
    expect(lines.at(-1)).toBe("请据此撰写「结论与对策措施建议」正文（分条陈述，每条 1~3 句）。");
  });

  it("without probabilities asks for no numbers and lists the events that lack them", () => {
    const lines = conclusionDataLines(tree(), result({ quantitative: null, missing_prob_events: ["X2", "X1"] }));
    expect(lines).toContain("本次缺少部分基本事件的发生概率数据，仅开展定性分析，未计算顶事件概率与概率/临界重要度。请勿编造概率数值。");
    expect(lines).toContain("缺概率的基本事件：X1、X2。");
  });

  it("after a Monte Carlo run of a static tree says no sets were solved and names no single-point failure", () => {
    const q = result().quantitative!;
    const lines = conclusionDataLines(tree(), result({ min_cut_sets: [], min_path_sets: [], quantitative: { ...q, top_probability_std_error: 0.0001, cut_set_probability: [], fussell_vesely: [] } }));
    const text = lines.join("\n");
    expect(lines[4]).toMatch(/^本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集与最小径集/);
    expect(lines).toContain("本次未求解最小割集、最小径集与重要度：请勿据此推断单点失效、结构薄弱环节或重点管控对象，也不要声称系统具备固有安全性。");
    for (const absent of ["未求得最小", "一阶最小割集（单点失效）", "按临界重要度"]) expect(text).not.toContain(absent);
  });

  it("gives the count of path sets too many to list", () => {
    const lines = conclusionDataLines(tree(), result({ min_path_sets: [], min_path_sets_counted: 786432 }));
    expect(lines.find((l) => l.includes("最小径集"))).toMatch(/^本事故树最小径集过多（786432 个），未列出。/);
  });
});

describe("splitParagraphs", () => {
  it.each([
    ["1. 甲\n\n2) 乙\n- 丙", ["甲", "乙", "丙"]],
    ["（1）保留全角括号\r\n• 3、三", ["（1）保留全角括号", "三"]],
    ["\n\n  \n", []],
  ])("%j", (answer, paragraphs) => {
    expect(splitParagraphs(answer)).toEqual(paragraphs);
  });
});

describe("writeReportConclusion", () => {
  it("answers the paragraphs of the streamed answer from one call without tools", async () => {
    chatBed.replies = [textReply("1. 结论一\n2. 建议二")];
    expect(await writeReportConclusion(tree(), result())).toEqual(["结论一", "建议二"]);
    const [req] = chatBed.requests;
    expect(req.docId).toBe(REPORT_DOC_ID);
    expect(req.tools).toBeNull();
    expect(req.messages.map((m) => m.role)).toEqual(["system", "user"]);
    expect(String(req.messages[0].content)).toMatch(/^你是资深安全评价工程师。/);
  });

  it("falls back to the template (null) on every failure", async () => {
    const failures = [
      [{ kind: "delta", text: "半句" }, { kind: "error", message: "服务出错" }],
      textReply("\n \n"),
      async () => Promise.reject("连接失败"),
    ] as const;
    for (const reply of failures) {
      chatBed.replies = [reply as never];
      expect(await writeReportConclusion(tree(), result())).toBeNull();
    }
    useAiConfigStore.setState({ model: "" });
    expect(await writeReportConclusion(tree(), result())).toBeNull();
  });

  describe("under the time limit", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it("cancels a stream still running after 45 s and ignores a late end", async () => {
      let late: (() => void) | null = null;
      chatBed.replies = [
        (req) =>
          new Promise<void>((resolve) => {
            req.emit({ kind: "delta", text: "写了一半" });
            late = () => {
              req.emit({ kind: "done", finish_reason: "stop" });
              resolve();
            };
          }),
      ];
      const answer = writeReportConclusion(tree(), result());
      await vi.advanceTimersByTimeAsync(44999);
      expect(chatBed.cancels).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(await answer).toBeNull();
      expect(chatBed.cancels).toEqual([REPORT_DOC_ID]);
      late!();
    });
  });
});
