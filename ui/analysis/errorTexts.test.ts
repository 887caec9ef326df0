import { describe, expect, it } from "vitest";
import { engineErrorTexts } from "./errorTexts";

describe("engineErrorTexts", () => {
  it.each([
    [{ kind: "empty_gate", id: "M1" }, "门 M1 无输入"],
    [{ kind: "cycle", at: "M2" }, "存在环：M2"],
    [{ kind: "vote_k_out_of_range", id: "M3" }, "表决门 M3 的 k 越界"],
    [{ kind: "inhibit_arity", id: "M4" }, "禁门 M4 必须恰好 2 个输入"],
    [{ kind: "unknown_ref", from: "M1", to: "X9" }, "M1 引用了不存在的 X9"],
    [{ kind: "duplicate_id", id: "X1" }, "重复编号：X1"],
    [{ kind: "top_not_gate" }, "顶事件必须是门"],
    [{ kind: "prob_out_of_range", id: "X2" }, "事件 X2 概率非法（须为 0~1）"],
    [{ kind: "missing_task_time" }, "存在失效率事件但未设任务时间 T，请先设置任务时间。"],
    [{ kind: "too_deep", limit: 2000 }, "树嵌套过深（超过 2000 层）"],
    [{ kind: "too_many_cut_sets", count: 100001 }, "最小割集过多（100001 个），无法枚举，请拆分或简化模型"],
    // Counts past 2^53 are not exact in JavaScript; the saturated 64-bit count is a lower bound.
    [
      { kind: "too_many_cut_sets", count: 3979637239578624 },
      "最小割集过多（3979637239578624 个），无法枚举，请拆分或简化模型",
    ],
    [
      { kind: "too_many_cut_sets", count: JSON.parse("12345678901234567890") },
      "最小割集过多（约 1.234568e+19 个），无法枚举，请拆分或简化模型",
    ],
    [
      { kind: "too_many_cut_sets", count: JSON.parse("18446744073709551615") },
      "最小割集过多（≥18446744073709551615 个），无法枚举，请拆分或简化模型",
    ],
    // Up to the 4096-state limit a count is of states (or spare gates); above it, the number of
    // uniformization steps the answer would need.
    [
      { kind: "too_many_states", count: 4096 },
      "动态状态数过多（4096 个），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件",
    ],
    [
      { kind: "too_many_states", count: 17 },
      "动态状态数过多（17 个），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件",
    ],
    [
      { kind: "too_many_states", count: 2000000 },
      "动态求解所需步数过多（2000000 步），Markov 求解超上限，请缩短任务时间或改用蒙特卡罗求解",
    ],
    [
      { kind: "too_many_states", count: 4097 },
      "动态求解所需步数过多（4097 步），Markov 求解超上限，请缩短任务时间或改用蒙特卡罗求解",
    ],
    [{ kind: "spare_arity", id: "M5" }, "备件门 M5 至少需要 1 个主件 + 1 个备件"],
    [{ kind: "dormancy_out_of_range", id: "X3" }, "事件 X3 休眠因子 α 非法（须为 0~1）"],
    [{ kind: "seq_arity", id: "M6" }, "顺序门 M6 至少需要 2 个输入"],
    [{ kind: "fdep_arity", id: "F1" }, "功能依赖门 F1 需要 1 个触发 + 至少 1 个从属"],
    [
      { kind: "spare_input_not_basic", gate: "M7", input: "H1" },
      "备件门 M7 的输入 H1 不是基本事件（是门或屋形事件）；SPARE 的主/备件只能是基本事件",
    ],
    [{ kind: "empty_gate", id: "M1__base" }, "门 M1__base 无输入"],
    [{ kind: "something_new" }, "未知校验错误"],
    [{ kind: "toString" }, "未知校验错误"],
    [{ id: "X1" }, "未知校验错误"],
    [null, "未知校验错误"],
  ])("%j → %s", (record, text) => {
    expect(engineErrorTexts([record])).toEqual([text]);
  });

  it("keeps the order of the list", () => {
    expect(engineErrorTexts([{ kind: "top_not_gate" }, { kind: "cycle", at: "M1" }])).toEqual([
      "顶事件必须是门",
      "存在环：M1",
    ]);
    expect(engineErrorTexts([])).toEqual([]);
  });

  it.each([["analyze_tree: missing key tree"], [new Error("native bridge unavailable")], [undefined], [{ kind: "cycle" }]])(
    "a rejection that is not a list gives the one fallback text: %s",
    (error) => {
      expect(engineErrorTexts(error)).toEqual(["计算失败（需在桌面端运行）"]);
    },
  );
});
