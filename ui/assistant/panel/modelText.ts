// The small text rules of the assistant panel: which models take images, how a model's name is
// shown, and how tool names that a model writes into its answer are shown to the user. Pure.

const NO_IMAGE_PREFIXES = ["deepseek-chat", "deepseek-reasoner", "deepseek-coder"];

/** Whether the model takes images: false for an empty name and the known text-only models. */
export function acceptsImages(model: string): boolean {
  const name = model.trim().toLowerCase();
  if (name === "") return false;
  if (NO_IMAGE_PREFIXES.some((p) => name.startsWith(p))) return false;
  return !name.includes("gpt-3.5");
}

/** A model's display name: the part after the last "/". */
export function modelDisplayName(model: string): string {
  return model.slice(model.lastIndexOf("/") + 1);
}

/** The user's words for the tools a model may name in its answer. */
export const toolNameLabels: Readonly<Record<string, string>> = {
  link_existing: "共享",
  add_child: "添加子事件",
  set_gate: "设置门类型",
  set_prob: "设置概率",
  rename: "重命名",
  move: "移动",
  add_condition: "添加条件事件",
  delete: "删除",
  clear_tree: "清空重建",
  compute: "计算",
  ask_user: "询问",
  propose_children: "提出候选",
  get_node: "查询节点",
};

// A whole-word tool name with an optional argument list right after it (blanks allowed before the
// parenthesis, no closing parenthesis inside).
const TOOL_NAME = new RegExp(`\\b(${Object.keys(toolNameLabels).join("|")})\\b(?:\\s*\\([^)]*\\))?`, "g");

/** The text with the known tool names (and their argument lists) written as the user's words. */
export function replaceToolNames(text: string): string {
  return text.replace(TOOL_NAME, (_, name: string) => toolNameLabels[name]);
}
