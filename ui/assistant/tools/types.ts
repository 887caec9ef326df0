// The records of the tree tools: a parsed tool call and the result the model receives. Pure types.
import type { Project } from "../../document";

/** A model's tool call with its arguments read from the JSON text. */
export interface ParsedToolCall {
  id: string;
  name: string;
  /** The arguments object; empty when none were sent or they were not a JSON object. */
  args: Record<string, unknown>;
  /** Present only when the arguments text was not JSON: what the model should do about it. */
  argError?: string;
}

/** The content of a tool message: what the call did, or why it did nothing. */
export interface ToolResult {
  ok: boolean;
  summary: string;
  error?: string;
  /** The node the call created or chose. */
  id?: string;
  /** A node id this call changed. */
  renamed?: { from: string; to: string };
  data?: unknown;
  /** compute only, on failure: the engine's error texts. */
  errors?: string[];
}

/** The changing executor's result: the tool result with the new project (the given one on failure). */
export interface TreeEditResult {
  ok: boolean;
  project: Project;
  summary: string;
  error?: string;
  id?: string;
  renamed?: { from: string; to: string };
}

/** One JSON-schema fragment of a tool parameter. */
export interface ToolParam {
  type: "string" | "number" | "boolean" | "array" | "object";
  description?: string;
  enum?: string[];
  items?: ToolParam;
  properties?: Record<string, ToolParam>;
  required?: string[];
}

/** A tool as offered to the model, in the chat-completions shape. */
export interface ToolSchema {
  type: "function";
  function: {
    name: string;
    description: string;
    parameters: { type: "object"; properties: Record<string, ToolParam>; required: string[] };
  };
}

/** A proposed cause of propose_children. */
export interface Candidate {
  label: string;
  rationale?: string;
}
