// Which models think before answering: the panel's deep-thinking default and the expansion
// requests switch thinking on only for them. Pure.

const REASONING_NAME = /(?:^|[^a-z])o[1-9](?![a-z0-9])|^deepseek-(?:reasoner|r|v)[4-9]|^qwen3(?:[.-]|$)|thinking|reasoner/;

/** True for reasoning models (o1, o3-mini, deepseek-r…, qwen3, names with "thinking" or "reasoner"). */
export function isReasoningModel(model: string): boolean {
  const name = model.trim().toLowerCase();
  if (name === "") return false;
  const last = name.slice(name.lastIndexOf("/") + 1);
  return REASONING_NAME.test(last);
}
