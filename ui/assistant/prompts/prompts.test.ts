import { describe, expect, it } from "vitest";
import { projectFromTemplate } from "../../document";
import { gate, leaf, project } from "../../document/testProjects";
import type { ProposalSession } from "../proposalStore";
import { describeTree, type ParsedToolCall } from "../tools";
import {
  chatProfile,
  chatSystemPrompt,
  methodologyLines,
  pathFromTop,
  proposalFollowUp,
  proposalRequest,
  proposalTargetContext,
  proposeProfile,
  proposeRetryProfile,
  proposeSystemPrompt,
} from ".";

const tree = () =>
  project([
    gate("T", "or", ["M1", "D1"], { label: "储罐火灾" }),
    gate("M1", "and", ["X1", "X2"], { label: "泄漏" }),
    leaf("D1", "undeveloped", { label: "点火源" }),
    leaf("X1", "basic", { label: "阀门失效" }),
    leaf("X2", "basic", { label: "" }),
    gate("F1", "fdep", ["M7"]),
    gate("M7", "or", [], { label: "游离门" }),
  ]);

const names = (tools: { function: { name: string } }[]) => tools.map((t) => t.function.name);
const callOf = (name: string, args: Record<string, unknown>): ParsedToolCall => ({ id: "c", name, args });

describe("the system prompts", () => {
  it("build the chat prompt from role, methodology, rules, selection and snapshot", () => {
    const p = tree();
    const text = chatSystemPrompt(p, { id: "M1", label: "泄漏" });
    const lines = text.split("\n");
    expect(lines[0].startsWith("你是资深的安全评价与事故树（FTA）分析专家。")).toBe(true);
    expect(lines.slice(1, 12)).toEqual(["", ...methodologyLines, ""]);
    expect(lines[12]).toBe("—— 动态故障树（DFT）方法论：识别到时序/冗余依赖时才用，且【先问后建】——");
    expect(text).toContain('用户当前在画布上选中了节点 M1「泄漏」。用户说 "这个" / "它" / "当前节点" / "展开这个" 时');
    expect(text.endsWith("\n\n当前事故树：\n" + describeTree(p))).toBe(true);
    expect(chatSystemPrompt(p, null)).not.toContain("用户当前在画布上选中了节点");
  });

  it("end the chat prompt of an empty tree with its empty-tree line", () => {
    const p = project([]);
    expect(chatSystemPrompt({ ...p, tree: { topEventId: "", nodes: {} } }).endsWith("当前事故树：\n（当前是空树，尚无顶事件）")).toBe(true);
  });

  it("make the proposal prompt the same for every node, without a snapshot", () => {
    const text = proposeSystemPrompt();
    expect(text.split("\n")[0]).toBe("你是资深的安全评价与事故树（FTA）分析专家。这一轮只做一件事：为指定节点想几条【直接原因】，交给用户挑拣。用中文。");
    expect(text.split("\n").at(-1)).toBe("【面向用户的措辞】正文里用自然中文说法，不要写出工具的英文名。");
    expect(text).toContain("—— 这一轮的规矩 ——");
    expect(text).not.toContain("当前事故树");
    expect(proposeProfile("M1").system(tree(), { id: "M1", label: "泄漏" })).toBe(proposeProfile("T").system(projectFromTemplate("fire"), null));
  });

  it("carry nine methodology lines, the first a heading", () => {
    expect(methodologyLines).toHaveLength(9);
    expect(methodologyLines[0]).toBe("—— 事故树专业方法论（按行业规范画树）——");
    expect(methodologyLines.slice(1).map((l) => l.slice(0, l.indexOf("】") + 1))).toEqual([
      "【逐层直接原因】", "【门的选择要有依据】", "【同层同粒度、或门下 MECE】", "【事件命名规范】", "【收口准则】", "【警惕共因失效】", "【概率数量级常识】", "【结构规模】",
    ]);
  });
});

describe("the profiles", () => {
  it("give each kind of turn its tools, choice, history and budget", () => {
    expect(names(chatProfile.tools)).toHaveLength(20);
    expect(names(chatProfile.tools)).not.toContain("propose_children");
    expect(chatProfile).toMatchObject({ name: "chat", maxRounds: 20, search: true });
    expect(chatProfile.toolChoice).toBeUndefined();
    expect(chatProfile.isolated).toBeFalsy();
    const propose = proposeProfile("D1");
    expect(propose).toMatchObject({ name: "propose:D1", toolChoice: "required", isolated: true, maxRounds: 12, search: false });
    expect(names(propose.tools)).toEqual(["ask_user", "propose_children", "get_node", "get_tree"]);
    const retry = proposeRetryProfile("D1");
    expect(retry).toMatchObject({ name: "propose-retry:D1", toolChoice: "required", isolated: true, maxRounds: 3, search: false });
    expect(names(retry.tools)).toEqual(["propose_children"]);
  });

  it("guard a proposal round to its target and stop after an accepted proposal", () => {
    for (const profile of [proposeProfile("D1"), proposeRetryProfile("D1")]) {
      expect(profile.guard!(callOf("propose_children", { target_id: "M1" }))).toBe("这一轮是为 D1 补子节点，只能给它提案。别的节点等用户各自长按。");
      expect(profile.guard!(callOf("propose_children", { target_id: "D1" }))).toBeNull();
      expect(profile.guard!(callOf("get_tree", {}))).toBeNull();
      expect(profile.stopAfter!(callOf("propose_children", { target_id: "D1" }), { ok: true, summary: "" })).toBe(true);
      expect(profile.stopAfter!(callOf("propose_children", { target_id: "D1" }), { ok: false, summary: "" })).toBe(false);
      expect(profile.stopAfter!(callOf("get_tree", {}), { ok: true, summary: "" })).toBe(false);
    }
  });
});

describe("the proposal texts", () => {
  it("place the target on its path and list its children", () => {
    expect(proposalTargetContext(tree(), "M1")).toBe(
      ["目标：M1「泄漏」（中间事件，与门，已有 2 个子节点）", "路径：T「储罐火灾」 → M1「泄漏」", "已有子节点：「阀门失效」（只能追加新的，不要重复、替换或删除它们）"].join("\n"),
    );
    expect(proposalTargetContext(tree(), "T")).toBe(["目标：T「储罐火灾」（顶事件，或门，已有 2 个子节点）", "已有子节点：「泄漏」、「点火源」（只能追加新的，不要重复、替换或删除它们）"].join("\n"));
  });

  it("give a node reached only through a free gate no path, and a leaf no context", () => {
    expect(pathFromTop(tree(), "M7")).toBeNull();
    expect(proposalTargetContext(tree(), "M7")).toBe("目标：M7「游离门」（中间事件，或门，已有 0 个子节点）\n该节点目前没有子节点。");
    expect(proposalTargetContext(tree(), "X1")).toBeNull();
    expect(proposalRequest(tree(), "X1")).toBeNull();
    expect(proposalRequest(tree(), "nope")).toBeNull();
  });

  it("ask an undeveloped node for a gate and a gate with children not to", () => {
    const d = proposalRequest(tree(), "D1")!;
    expect(d.visible).toBe("为「点火源」(D1) 补一层直接原因");
    expect(d.api.split("\n")).toEqual([
      "为「点火源」(D1) 补一层直接原因",
      "",
      "目标：D1「点火源」（未展开事件，已有 0 个子节点）",
      "路径：T「储罐火灾」 → D1「点火源」",
      "该节点目前没有子节点。",
      "",
      "要求：",
      "- 只展开一层直接原因，给 3–5 条，宁缺毋滥；每条是可判定发生与否的事件，不是笼统的类别。",
      "- 措辞与同层已有节点的粒度、风格保持一致；结合本树的具体工艺与介质，不要给「设备故障」「人为失误」这类空话。",
      "- 上下文不够就先调 get_tree 或 get_node 看清楚再提；拿不准该怎么拆、或门型有歧义，就调 ask_user 让我拍板。",
      "- 该节点还没有子节点，请一并给出门类型 gate：全部原因都发生才导致它用 and，任一发生即导致用 or。只能是这两者。",
      "- 想好了就调 propose_children 提案。本轮不要直接改树。",
    ]);
    expect(proposalRequest(tree(), "M1")!.api).toContain("- 已有子节点，门类型沿用现有的，不要给 gate。");
  });

  it("tell the candidates on the canvas with a follow-up", () => {
    const session: ProposalSession = {
      docId: "d",
      targetId: "D1",
      status: "ready",
      batch: 1,
      candidates: [
        { id: "g1", label: "明火", batch: 1 },
        { id: "g2", label: "静电", batch: 1 },
        { id: "g3", label: "雷击", batch: 1 },
      ],
      dropped: ["g2"],
      locked: ["g1"],
    };
    const f = proposalFollowUp(tree(), "D1", "再想想电气的", session)!;
    expect(f.visible).toBe("再想想电气的");
    expect(f.api.split("\n").slice(-3)).toEqual([
      "当前摆在画布上的候选：「明火」（已定下）、「静电」（已剔除）、「雷击」",
      "已定下的会保留；其余的按用户这句话处理。要重提就调 propose_children 给出新的一批。",
      "本轮不要直接改树。",
    ]);
    const thinking = proposalFollowUp(tree(), "D1", "快点", { ...session, status: "thinking", candidates: [], locked: [], dropped: [] })!;
    expect(thinking.api).toContain("当前摆在画布上的候选：（无）");
    expect(proposalFollowUp(tree(), "X1", "x", session)).toBeNull();
  });
});
