// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNativeBridge } from "../../native";
import { useUiStore } from "../../store";
import { AI_CONFIG_KEY, initialAiConfig, useAiConfigStore } from "../aiConfigStore";
import { aiEndpoints } from "../presets";
import { AiSettingsDialog, AiSettingsHost, isProxyValid, KEY_REFRESH_DELAY_MS } from "./AiSettingsDialog";
import { boldParts, KeyGuideDialog } from "./KeyGuideDialog";

/** A bridge double: records the assistant commands and answers them from the fields below. */
const native = {
  calls: [] as [string, Record<string, unknown>][],
  stored: new Map<string, string>(),
  models: ["m-b", "m-a"] as string[] | Error,
  testError: null as string | null,
  setKeyError: null as string | null,
};

function install() {
  setNativeBridge({
    invoke: <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
      native.calls.push([cmd, args]);
      const answer = (v: unknown) => Promise.resolve(v as T);
      switch (cmd) {
        case "ai_key_status":
          return answer(native.stored.has(String(args.provider)));
        case "ai_list_models":
          return native.models instanceof Error ? Promise.reject("接口返回 401 Unauthorized") : answer(native.models);
        case "ai_test":
          return native.testError ? Promise.reject(native.testError) : answer(null);
        case "ai_set_key":
          if (native.setKeyError) return Promise.reject(native.setKeyError);
          native.stored.set(String(args.provider), String(args.key));
          return answer(null);
        default:
          return Promise.reject("unexpected " + cmd);
      }
    },
    listen: async () => () => {},
    channel: (onmessage) => ({ onmessage }),
  });
}

const cfg = () => useAiConfigStore.getState();
const callsOf = (cmd: string) => native.calls.filter(([c]) => c === cmd).map(([, a]) => a);
const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

beforeEach(() => {
  localStorage.clear();
  useAiConfigStore.setState({ ...initialAiConfig(), sessionKeys: {}, modelsByProvider: {}, thinking: false });
  Object.assign(native, { calls: [], stored: new Map(), models: ["m-b", "m-a"], testError: null, setKeyError: null });
  install();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setNativeBridge(null);
});

function open(onClose = vi.fn()) {
  render(<AiSettingsDialog onClose={onClose} />);
  return onClose;
}

describe("the settings dialog", () => {
  it("tests the connection with the trimmed typed key and shows the native text on failure", async () => {
    open();
    await flush();
    fireEvent.change(screen.getByLabelText(/API Key/), { target: { value: "  sk-1  " } });
    native.testError = "接口 401 Unauthorized：bad key";
    fireEvent.click(screen.getByTestId("ai-test"));
    expect(screen.getByTestId("ai-test").textContent).toBe("测试中…");
    await flush();
    expect(callsOf("ai_test").at(-1)).toEqual({ provider: "deepseek", model: "", baseUrl: aiEndpoints.deepseekBaseUrl, key: "sk-1", proxy: null });
    expect(screen.getByTestId("ai-test-result").textContent).toBe("●接口 401 Unauthorized：bad key");
    native.testError = null;
    fireEvent.click(screen.getByTestId("ai-test"));
    await flush();
    expect(screen.getByTestId("ai-test-result").textContent).toBe("●连接正常");
  });

  it("saves the trimmed key to the keyring and this run, never to page storage, then closes", async () => {
    const onClose = open();
    await flush();
    fireEvent.change(screen.getByLabelText(/API Key/), { target: { value: " sk-secret " } });
    fireEvent.click(screen.getByTestId("ai-save"));
    await flush();
    expect(callsOf("ai_set_key")).toEqual([{ provider: "deepseek", key: "sk-secret" }]);
    expect(cfg().sessionKeys).toEqual({ deepseek: "sk-secret" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(callsOf("ai_list_models").at(-1)).toMatchObject({ key: "sk-secret" });
    expect(cfg().model).toBe("m-b");
    expect(localStorage.getItem(AI_CONFIG_KEY)).not.toContain("sk-secret");
    expect(JSON.parse(localStorage.getItem(AI_CONFIG_KEY)!)).toEqual({ provider: "deepseek", model: "m-b", baseUrl: aiEndpoints.deepseekBaseUrl, proxy: "" });
  });

  it("keeps the dialog open with the keyring's text when it refuses, and the key for this run", async () => {
    const onClose = open();
    await flush();
    native.setKeyError = "Cannot create an item in a locked collection";
    fireEvent.change(screen.getByLabelText(/API Key/), { target: { value: "sk-2" } });
    fireEvent.click(screen.getByTestId("ai-save"));
    await flush();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTestId("ai-test-result").textContent).toBe("●Cannot create an item in a locked collection");
    expect(cfg().sessionKeys.deepseek).toBe("sk-2");
  });

  it("only closes when saved with an empty key field", async () => {
    const onClose = open();
    await flush();
    fireEvent.click(screen.getByTestId("ai-save"));
    await flush();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(callsOf("ai_set_key")).toEqual([]);
  });

  it("fetches the models once, 500 ms after the last keystroke, and not again for the same key", async () => {
    vi.useFakeTimers();
    open();
    await flush();
    const field = screen.getByLabelText(/API Key/);
    fireEvent.change(field, { target: { value: "sk-a" } });
    await act(async () => vi.advanceTimersByTime(KEY_REFRESH_DELAY_MS - 100));
    fireEvent.change(field, { target: { value: "sk-ab" } });
    await act(async () => vi.advanceTimersByTime(KEY_REFRESH_DELAY_MS - 1));
    expect(callsOf("ai_list_models")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    await flush();
    expect(callsOf("ai_list_models")).toEqual([{ provider: "deepseek", baseUrl: aiEndpoints.deepseekBaseUrl, key: "sk-ab", proxy: null }]);
    fireEvent.change(field, { target: { value: "sk-ab " } });
    await act(async () => vi.advanceTimersByTime(KEY_REFRESH_DELAY_MS * 2));
    expect(callsOf("ai_list_models")).toHaveLength(1);
  });

  it("asks for the key status when it opens and fetches models for a stored key", async () => {
    native.stored.set("deepseek", "sk-kept");
    open();
    await flush();
    expect(callsOf("ai_key_status")).toEqual([{ provider: "deepseek" }]);
    expect(screen.getByText("（已配置）")).toBeTruthy();
    expect(screen.getByLabelText(/API Key/).getAttribute("placeholder")).toBe("已配置，如需更换请重新输入");
    expect(callsOf("ai_list_models")).toEqual([{ provider: "deepseek", baseUrl: aiEndpoints.deepseekBaseUrl, key: null, proxy: null }]);
    expect(cfg().modelsByProvider.deepseek).toEqual(["m-b", "m-a"]);
  });

  it("replaces a model the service no longer offers, keeps it without names, keeps qwen to its allow-list", async () => {
    cfg().setModel("old");
    open();
    await flush();
    const select = screen.getByLabelText("模型") as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(["old"]);
    native.models = [];
    fireEvent.click(screen.getByLabelText("刷新模型"));
    await flush();
    expect(cfg().model).toBe("old");
    native.models = ["m-b", "m-a"];
    fireEvent.click(screen.getByLabelText("刷新模型"));
    await flush();
    expect(cfg().model).toBe("m-b");
    expect([...select.options].map((o) => o.value)).toEqual(["m-b", "m-a"]);
    cleanup();
    cfg().setProvider("qwen");
    native.models = ["qwen-max", "qwen3.7-max", "qwen-long"];
    open();
    await flush();
    fireEvent.click(screen.getByLabelText("刷新模型"));
    await flush();
    expect(cfg().modelsOf("qwen")).toEqual(["qwen3.7-max"]);
    expect(cfg().model).toBe("qwen3.7-max");
  });

  it("leaves the list as it was when the refresh fails", async () => {
    cfg().setModels("deepseek", ["keep"]);
    native.models = new Error("401");
    open();
    await flush();
    fireEvent.click(screen.getByLabelText("刷新模型"));
    await flush();
    expect(cfg().modelsOf("deepseek")).toEqual(["keep"]);
    expect(screen.queryByTestId("ai-test-result")).toBeNull();
  });

  it("offers an empty model list its hint, and the custom provider free fields", async () => {
    open();
    await flush();
    expect((screen.getByLabelText("模型") as HTMLSelectElement).options[0].textContent).toBe("配置密钥后点右侧刷新获取模型");
    expect((screen.getByLabelText("接口地址") as HTMLInputElement).readOnly).toBe(true);
    fireEvent.click(screen.getByLabelText("服务商"));
    fireEvent.click(screen.getByTestId("ai-provider-custom"));
    await flush();
    const modelField = screen.getByLabelText("模型") as HTMLInputElement;
    expect(modelField.tagName).toBe("INPUT");
    expect(modelField.placeholder).toBe("填写模型名称，如 gpt-4o");
    fireEvent.change(modelField, { target: { value: "local-model" } });
    fireEvent.change(screen.getByLabelText("接口地址"), { target: { value: "http://127.0.0.1:9/v1" } });
    expect(cfg()).toMatchObject({ provider: "custom", model: "local-model", baseUrl: "http://127.0.0.1:9/v1" });
    expect(screen.queryByText("如何获取？")).toBeNull();
    // Saving a key fetches the service's models; the typed model stays although it is not listed.
    fireEvent.change(screen.getByLabelText(/API Key/), { target: { value: "sk-c" } });
    fireEvent.click(screen.getByTestId("ai-save"));
    await flush();
    expect(callsOf("ai_list_models")).toHaveLength(1);
    expect(cfg().modelsByProvider.custom).toEqual(["m-b", "m-a"]);
    expect(cfg().model).toBe("local-model");
  });

  it("clears the result and shows the new provider's session key on a switch", async () => {
    cfg().setSessionKey("openai", "sk-open");
    open();
    await flush();
    native.testError = "未配置 API Key";
    fireEvent.click(screen.getByTestId("ai-test"));
    await flush();
    expect(screen.getByTestId("ai-test-result")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("服务商"));
    fireEvent.click(screen.getByTestId("ai-provider-openai"));
    await flush();
    expect(screen.queryByTestId("ai-test-result")).toBeNull();
    expect((screen.getByLabelText(/API Key/) as HTMLInputElement).value).toBe("sk-open");
    expect(cfg()).toMatchObject({ provider: "openai", model: "", baseUrl: aiEndpoints.openaiBaseUrl });
  });

  it("marks a proxy of another scheme and stores it all the same", async () => {
    open();
    await flush();
    fireEvent.change(screen.getByLabelText("代理"), { target: { value: "ftp://h:1" } });
    expect(screen.getByTestId("ai-proxy-note").textContent).toBe("代理地址须以 http://、https:// 或 socks5:// 开头");
    expect(cfg().proxy).toBe("ftp://h:1");
    expect(isProxyValid(" SOCKS5://h:1 ")).toBe(true);
    expect(isProxyValid("")).toBe(true);
    expect(isProxyValid("127.0.0.1:7890")).toBe(false);
  });

  it("toggles the key's visibility and closes from the backdrop, not by a selection that ends there", async () => {
    const onClose = open();
    await flush();
    const field = screen.getByLabelText(/API Key/) as HTMLInputElement;
    expect(field.type).toBe("password");
    fireEvent.click(screen.getByLabelText("显示 Key"));
    expect(field.type).toBe("text");
    const backdrop = screen.getByRole("dialog").parentElement!;
    // Selecting the key and letting go outside the box keeps the dialog and what was typed.
    fireEvent.mouseDown(field);
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalled();
  });

  it("opens and closes through the interface store", async () => {
    render(<AiSettingsHost />);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => useUiStore.getState().setAiSettingsOpen(true));
    await flush();
    fireEvent.click(screen.getByLabelText("关闭"));
    expect(useUiStore.getState().aiSettingsOpen).toBe(false);
  });
});

describe("the key guide", () => {
  it("walks the steps with the buttons and the arrow keys and closes with Escape or 完成", () => {
    const onClose = vi.fn();
    render(<KeyGuideDialog provider="siliconflow" onClose={onClose} />);
    expect(screen.getByRole("dialog", { name: "获取 硅基流动 API Key" })).toBeTruthy();
    expect(screen.getByText("第 1 步 / 共 4 步", { exact: false })).toBeTruthy();
    expect((screen.getByLabelText("上一步") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(screen.getByText("打开硅基流动控制台")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("下一步"));
    fireEvent.keyDown(window, { key: "ArrowRight" });
    fireEvent.keyDown(window, { key: "ArrowRight" });
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(screen.getByText("复制，粘回 Tovra")).toBeTruthy();
    expect(screen.getByText("账户余额为 0 时所有模型都会调用失败").tagName).toBe("B");
    fireEvent.click(screen.getByText("完成"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("shows nothing for the custom provider", () => {
    const { container } = render(<KeyGuideDialog provider="custom" onClose={() => {}} />);
    expect(container.innerHTML).toBe("");
  });

  it("renders bold marks as bold text and everything else as text", () => {
    const { container } = render(<p>{boldParts('a<b>b</b><img src=x onerror="x">c<b>d')}</p>);
    expect(container.querySelectorAll("b")).toHaveLength(1);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe('ab<img src=x onerror="x">c<b>d');
  });
});
