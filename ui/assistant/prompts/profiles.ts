// The settings of each kind of assistant turn: the chat typed in the panel, a proposal round for
// one node, and the single retry of a proposal round. Pure.
import type { Project } from "../../document";
import { toolsNamed, treeTools, type ParsedToolCall, type ToolResult, type ToolSchema } from "../tools";
import { chatSystemPrompt, proposeSystemPrompt, type SelectedNode } from "./system";

export interface AgentProfile {
  /** "chat", or "propose:" / "propose-retry:" followed by the target's id. */
  name: string;
  system(project: Project, selected?: SelectedNode | null): string;
  tools: ToolSchema[];
  /** Sent as the chat call's `toolChoice`; absent is sent as null. */
  toolChoice?: string;
  /** The history sent is the new user message alone. */
  isolated?: boolean;
  maxRounds: number;
  /** The provider's web search. */
  search: boolean;
  /** True ends the turn after that call. */
  stopAfter?(call: ParsedToolCall, result: ToolResult): boolean;
  /** The text that refuses the call, or none. */
  guard?(call: ParsedToolCall): string | null;
}

export const chatProfile: AgentProfile = {
  name: "chat",
  system: chatSystemPrompt,
  tools: treeTools.filter((t) => t.function.name !== "propose_children"),
  maxRounds: 20,
  search: true,
};

const stopAfterProposal = (call: ParsedToolCall, result: ToolResult): boolean => call.name === "propose_children" && result.ok;

/** A proposal round for the node: reads, questions and one proposal, never an edit. */
export function proposeProfile(id: string): AgentProfile {
  return {
    name: `propose:${id}`,
    system: proposeSystemPrompt,
    tools: toolsNamed(["ask_user", "propose_children", "get_node", "get_tree"]),
    toolChoice: "required",
    isolated: true,
    maxRounds: 12,
    search: false,
    stopAfter: stopAfterProposal,
    guard: (call) => {
      if (call.name !== "propose_children") return null;
      const target = Object.hasOwn(call.args, "target_id") ? call.args.target_id : undefined;
      return target === id ? null : `这一轮是为 ${id} 补子节点，只能给它提案。别的节点等用户各自长按。`;
    },
  };
}

/** The single retry of a proposal round: propose_children alone, three rounds. */
export function proposeRetryProfile(id: string): AgentProfile {
  return { ...proposeProfile(id), name: `propose-retry:${id}`, tools: toolsNamed(["propose_children"]), maxRounds: 3 };
}
