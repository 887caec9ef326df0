import { describe, expect, it } from "vitest";
import { acceptsImages, modelDisplayName, replaceToolNames } from "./modelText";

describe("the panel's model texts", () => {
  it.each<[string, boolean]>([
    ["", false],
    ["   ", false],
    ["deepseek-chat", false],
    [" DeepSeek-Reasoner ", false],
    ["deepseek-coder-v2", false],
    ["gpt-3.5-turbo", false],
    ["openai/GPT-3.5-turbo-16k", false],
    ["deepseek-ai/DeepSeek-V4-Pro", true],
    ["gpt-4o", true],
    ["qwen3.7-max", true],
  ])("acceptsImages(%j) is %s", (model, want) => expect(acceptsImages(model)).toBe(want));

  it.each<[string, string]>([
    ["gpt-4o", "gpt-4o"],
    ["deepseek-ai/DeepSeek-V4-Pro", "DeepSeek-V4-Pro"],
    ["a/b/c", "c"],
    ["trailing/", ""],
  ])("modelDisplayName(%j) is %j", (model, want) => expect(modelDisplayName(model)).toBe(want));

  it.each<[string, string]>([
    ["先 add_child(parent=\"G1\", label=\"泵失效\") 再说", "先 添加子事件 再说"],
    ["调用add_child (G1) 完成", "调用添加子事件 完成"],
    ["用 set_prob 和 compute()。", "用 设置概率 和 计算。"],
    ["clear_tree、ask_user、propose_children、get_node、link_existing、set_gate、rename、move、add_condition、delete", "清空重建、询问、提出候选、查询节点、共享、设置门类型、重命名、移动、添加条件事件、删除"],
    ["set_rate(E1) stays", "set_rate(E1) stays"],
    ["my_add_child and add_children stay", "my_add_child and add_children stay"],
    ["deleted, moves and renamed stay", "deleted, moves and renamed stay"],
    ["add_child(a, (b) only to the first closing", "添加子事件 only to the first closing"],
    ["add_child( unclosed", "添加子事件( unclosed"],
  ])("replaceToolNames(%j)", (text, want) => expect(replaceToolNames(text)).toBe(want));
});
