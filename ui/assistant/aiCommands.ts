// The assistant's native commands as the front-end calls them, and the records that cross the
// bridge with them: the chat message sent (`ChatMsg`) and the streamed events received
// (`AiEvent`). Each wrapper answers the command's promise, which rejects with its error text. A
// null key makes the native side use the key kept in the system's secret store. Needs the bridge
// and ./aiConfigStore (the proxy in force).
import { channel, invoke } from "../native";
import { useAiConfigStore } from "./aiConfigStore";

/** One chat message as the relay passes it to the service. */
export interface ChatMsg {
  role: "system" | "user" | "assistant" | "tool";
  /** A text, a list of content parts, or null (an assistant message with tool calls only). */
  content: unknown;
  /** The assistant's earlier tool calls, in the service's own shape. */
  tool_calls?: unknown;
  tool_call_id?: string;
}

/** A model's tool call; `arguments` is the JSON text as the model sent it. */
export interface ToolCall {
  id: string;
  name: string;
  arguments: string;
}

/** A web-search source of an answer. */
export interface Source {
  index: number;
  title: string;
  url: string;
  site_name: string;
}

/** One streamed event of a chat call. */
export type AiEvent =
  | { kind: "delta"; text: string }
  | { kind: "reasoning"; text: string }
  | { kind: "tool_calls"; calls: ToolCall[] }
  | { kind: "usage"; prompt: number; completion: number; cached: number }
  | { kind: "sources"; sources: Source[] }
  /** `dropped`: data frames of the answer that could not be read (absent when none). */
  | { kind: "done"; finish_reason: string | null; dropped?: number }
  | { kind: "error"; message: string };

/** The proxy of the configuration, or null when none is set. */
export function currentProxy(): string | null {
  const proxy = useAiConfigStore.getState().proxy;
  return proxy === "" ? null : proxy;
}

function keyOrNull(key: string | null | undefined): string | null {
  return key ? key : null;
}

/** Stores the provider's key in the system's secret store. */
export function aiSetKey(provider: string, key: string): Promise<null> {
  return invoke<null>("ai_set_key", { provider, key });
}

/** Whether the system's secret store holds a key for the provider. */
export function aiKeyStatus(provider: string): Promise<boolean> {
  return invoke<boolean>("ai_key_status", { provider });
}

/** Removes the provider's key from the system's secret store. */
export function aiDeleteKey(provider: string): Promise<null> {
  return invoke<null>("ai_delete_key", { provider });
}

/** One-token probe of a provider setting; resolves when the service answered. */
export function aiTest(provider: string, model: string, baseUrl: string, key: string | null): Promise<null> {
  return invoke<null>("ai_test", { provider, model, baseUrl, key: keyOrNull(key), proxy: currentProxy() });
}

/** The chat models the service offers. */
export function aiListModels(provider: string, baseUrl: string, key: string | null): Promise<string[]> {
  return invoke<string[]>("ai_list_models", { provider, baseUrl, key: keyOrNull(key), proxy: currentProxy() });
}

/**
 * One streamed model call for a document; its events go to onEvent in order. Resolves null when
 * the call ended (an `error` event reports a service failure); rejects with a text when the
 * request could not be made.
 */
export function aiChat(
  docId: string,
  provider: string,
  model: string,
  baseUrl: string,
  messages: ChatMsg[],
  key: string | null,
  thinking: boolean,
  json: boolean,
  onEvent: (event: AiEvent) => void,
  tools?: unknown[] | null,
  toolChoice?: string | null,
  search?: boolean,
): Promise<null> {
  const on = channel<AiEvent>(onEvent);
  return invoke<null>("ai_chat", {
    docId,
    provider,
    model,
    baseUrl,
    messages,
    key: keyOrNull(key),
    thinking,
    json,
    tools: tools ?? null,
    toolChoice: toolChoice ?? null,
    search: search ?? true,
    proxy: currentProxy(),
    on,
  });
}

/** Stops the document's running chat call; never fails. */
export function aiCancel(docId: string): Promise<void> {
  try {
    return invoke("ai_cancel", { docId }).then(
      () => undefined,
      () => undefined,
    );
  } catch {
    return Promise.resolve();
  }
}
