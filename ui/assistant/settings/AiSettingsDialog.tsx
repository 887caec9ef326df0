// The settings dialog "AI 设置": provider, model (fetched lists, refreshed when a key is typed),
// API key (kept only in the system's keyring), base URL, proxy, the connection test and saving.
// Model, base URL and proxy are stored by the configuration store as they change; saving stores
// the typed key.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { CircleHelp, Eye, EyeOff, Lock, RefreshCw, Sparkles, X } from "lucide-react";
import { palette } from "../../picture";
import { keyStoreNote } from "../../native";
import { useUiStore } from "../../store";
import { Modal } from "../../widgets";
import { aiKeyStatus, aiListModels, aiSetKey, aiTest } from "../aiCommands";
import { sessionKeyOf, useAiConfigStore } from "../aiConfigStore";
import { allowedModels, hasKeyGuide, providerById } from "../presets";
import { KeyGuideDialog } from "./KeyGuideDialog";
import { ProviderPicker } from "./ProviderPicker";

const NO_MODELS: string[] = [];

type TestResult = { ok: true } | { ok: false; message: string } | null;

/** A proxy address the native side accepts: empty, or http, https or socks5. */
export function isProxyValid(proxy: string): boolean {
  const t = proxy.trim();
  return t === "" || /^(https?|socks5):\/\//.test(t.toLowerCase());
}

/** The text of a rejection: the native side's message, or what the error says. */
function messageOf(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Waiting time after the last keystroke before a typed key fetches the model list. */
export const KEY_REFRESH_DELAY_MS = 500;

const fieldStyle: CSSProperties = {
  width: "100%",
  boxSizing: "border-box",
  padding: "7px 10px",
  border: `1px solid ${palette.line}`,
  borderRadius: 8,
  font: "inherit",
  fontSize: 13.5,
  color: palette.ink,
  background: "#fff",
  outline: "none",
};

const iconInField: CSSProperties = {
  position: "absolute",
  right: 6,
  top: "50%",
  transform: "translateY(-50%)",
  width: 26,
  height: 26,
  border: "none",
  background: "transparent",
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  color: palette.ink3,
  cursor: "pointer",
  padding: 0,
};

function Field({ label, htmlFor, extra, children }: { label: ReactNode; htmlFor?: string; extra?: ReactNode; children: ReactNode }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", fontSize: 12.5, color: palette.ink2, fontWeight: 500 }}>
        <label htmlFor={htmlFor} style={{ flex: 1 }}>
          {label}
        </label>
        {extra}
      </div>
      {children}
    </div>
  );
}

export function AiSettingsDialog({ onClose }: { onClose(): void }) {
  const provider = useAiConfigStore((s) => s.provider);
  const model = useAiConfigStore((s) => s.model);
  const baseUrl = useAiConfigStore((s) => s.baseUrl);
  const proxy = useAiConfigStore((s) => s.proxy);
  const sessionKey = useAiConfigStore((s) => (Object.hasOwn(s.sessionKeys, provider) ? s.sessionKeys[provider] : ""));
  const models = useAiConfigStore((s) => (Object.hasOwn(s.modelsByProvider, provider) ? s.modelsByProvider[provider] : NO_MODELS));

  const [keyText, setKeyText] = useState(() => sessionKeyOf(useAiConfigStore.getState().provider));
  const lastRefreshKey = useRef(keyText);
  const [showKey, setShowKey] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);
  const [keyStored, setKeyStored] = useState(false);
  const [result, setResult] = useState<TestResult>(null);
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const shownProvider = useRef(provider);
  shownProvider.current = provider;
  const keyTextRef = useRef(keyText);
  keyTextRef.current = keyText;

  const custom = providerById(provider)?.custom === true;
  const proxyInvalid = !isProxyValid(proxy);

  /** Fetches the provider's models with the given key, else the typed one, else the session key. */
  const refreshModels = useCallback(async (key?: string) => {
    const cfg = useAiConfigStore.getState();
    const forProvider = cfg.provider;
    const typed = keyTextRef.current;
    setRefreshing(true);
    try {
      const names = await aiListModels(forProvider, cfg.baseUrl, key || typed || sessionKeyOf(forProvider));
      const list = allowedModels(forProvider, Array.isArray(names) ? names : []);
      if (list.length > 0) {
        const now = useAiConfigStore.getState();
        now.setModels(forProvider, list);
        // A preset's model must be one it offers; the custom provider's model is typed by the
        // user and stays as typed, even when the service does not list it.
        const typedByUser = providerById(forProvider)?.custom === true && now.model !== "";
        if (now.provider === forProvider && !typedByUser && (now.model === "" || !list.includes(now.model))) now.setModel(list[0]);
      }
    } catch {
      // A list that cannot be fetched keeps what was there; the test tells the reason.
    } finally {
      setRefreshing(false);
    }
  }, []);

  // A new provider: its session key in the field, no stale result, and whether a key is stored.
  useEffect(() => {
    const key = sessionKeyOf(provider);
    setKeyText(key);
    lastRefreshKey.current = key;
    setResult(null);
    setKeyStored(false);
    let current = true;
    let answer: Promise<boolean>;
    try {
      answer = aiKeyStatus(provider);
    } catch {
      return;
    }
    answer.then(
      (yes) => {
        if (!current || shownProvider.current !== provider) return;
        setKeyStored(yes === true);
        if (yes === true && useAiConfigStore.getState().modelsOf(provider).length === 0) void refreshModels();
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [provider, refreshModels]);

  // A typed key fetches the model list once typing has paused.
  useEffect(() => {
    const t = keyText.trim();
    if (t === "" || t === lastRefreshKey.current) return;
    const timer = setTimeout(() => {
      lastRefreshKey.current = t;
      void refreshModels(t);
    }, KEY_REFRESH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [keyText, refreshModels]);

  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      await aiTest(provider, model, baseUrl, keyText.trim() || sessionKey);
      setResult({ ok: true });
    } catch (e) {
      setResult({ ok: false, message: messageOf(e) });
    } finally {
      setTesting(false);
    }
  };

  const save = async () => {
    setSaving(true);
    const k = keyText.trim();
    try {
      if (k !== "") {
        // Kept for this run first, so a keyring that refuses still leaves the key usable.
        useAiConfigStore.getState().setSessionKey(provider, k);
        await aiSetKey(provider, k);
        void refreshModels(k);
        setKeyText("");
        lastRefreshKey.current = "";
      }
      onClose();
    } catch (e) {
      setResult({ ok: false, message: messageOf(e) });
    } finally {
      setSaving(false);
    }
  };

  const configured = keyStored || sessionKey !== "";
  const options = model !== "" && !models.includes(model) ? [model, ...models] : models;

  return (
    <>
      <Modal
        label="AI 设置"
        testId="ai-settings-dialog"
        backdrop="rgba(14, 19, 27, 0.32)"
        width={520}
        maxWidth="94%"
        padding={0}
        gap={14}
        onDismiss={onClose}
        boxStyle={{ maxHeight: "92%", overflowY: "auto", fontSize: 14.5, color: palette.ink, padding: "16px 20px 18px" }}
      >
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Sparkles size={18} color={palette.brand} />
            <span style={{ flex: 1, fontWeight: 600, fontSize: 15.5 }}>AI 设置</span>
            <button type="button" aria-label="关闭" onClick={onClose} style={{ ...iconInField, position: "static", transform: "none" }}>
              <X size={16} />
            </button>
          </div>

          <Field label="服务商">
            <ProviderPicker value={provider} onChange={(id) => useAiConfigStore.getState().setProvider(id)} />
          </Field>

          <Field label="模型" htmlFor="ai-model">
            {custom ? (
              <input
                id="ai-model"
                aria-label="模型"
                value={model}
                placeholder="填写模型名称，如 gpt-4o"
                onChange={(e) => useAiConfigStore.getState().setModel(e.target.value)}
                style={fieldStyle}
              />
            ) : (
              <div style={{ position: "relative" }}>
                <select
                  id="ai-model"
                  aria-label="模型"
                  value={options.length === 0 ? "" : model}
                  onChange={(e) => useAiConfigStore.getState().setModel(e.target.value)}
                  style={{ ...fieldStyle, paddingRight: 38, appearance: "none" }}
                >
                  {options.length === 0 ? (
                    <option value="">配置密钥后点右侧刷新获取模型</option>
                  ) : (
                    options.map((m) => (
                      <option key={m} value={m}>
                        {m}
                      </option>
                    ))
                  )}
                </select>
                <button type="button" aria-label="刷新模型" title="刷新模型列表" disabled={refreshing} onClick={() => void refreshModels()} style={iconInField}>
                  <RefreshCw size={15} className={refreshing ? "tovra-spin" : undefined} />
                </button>
              </div>
            )}
          </Field>

          <Field
            label={
              <>
                API Key{configured && <span style={{ color: palette.ok, fontWeight: 400 }}>（已配置）</span>}
              </>
            }
            htmlFor="ai-key"
            extra={
              hasKeyGuide(provider) && (
                <button
                  type="button"
                  title="不知道从哪拿 API Key？点这里"
                  onClick={() => setGuideOpen(true)}
                  style={{ border: "none", background: "transparent", color: palette.accent, cursor: "pointer", font: "inherit", fontSize: 12.5, display: "inline-flex", alignItems: "center", gap: 4, padding: 0 }}
                >
                  <CircleHelp size={13} />
                  如何获取？
                </button>
              )
            }
          >
            <div style={{ position: "relative" }}>
              <input
                id="ai-key"
                type={showKey ? "text" : "password"}
                autoComplete="off"
                spellCheck={false}
                value={keyText}
                placeholder={configured ? "已配置，如需更换请重新输入" : "输入 API Key"}
                onChange={(e) => setKeyText(e.target.value)}
                style={{ ...fieldStyle, paddingRight: 38 }}
              />
              <button type="button" aria-label={showKey ? "隐藏 Key" : "显示 Key"} onClick={() => setShowKey((v) => !v)} style={iconInField}>
                {showKey ? <EyeOff size={15} /> : <Eye size={15} />}
              </button>
            </div>
            <div style={{ display: "flex", alignItems: "center", gap: 5, fontSize: 11.5, color: palette.ink3 }}>
              <Lock size={11} />
              {keyStoreNote()}
            </div>
          </Field>

          <Field label="接口地址" htmlFor="ai-base">
            <input
              id="ai-base"
              value={baseUrl}
              readOnly={!custom}
              placeholder={custom ? "https://…/v1" : undefined}
              onChange={(e) => useAiConfigStore.getState().setBaseUrl(e.target.value)}
              style={custom ? fieldStyle : { ...fieldStyle, background: palette.well, color: palette.ink3 }}
            />
          </Field>

          <Field label="代理（可选）" htmlFor="ai-proxy">
            <input
              id="ai-proxy"
              aria-label="代理"
              value={proxy}
              placeholder="http://127.0.0.1:7890"
              onChange={(e) => useAiConfigStore.getState().setProxy(e.target.value)}
              style={{ ...fieldStyle, borderColor: proxyInvalid ? palette.warn : palette.line }}
            />
            <div data-testid="ai-proxy-note" style={{ fontSize: 11.5, color: proxyInvalid ? palette.warn : palette.ink3 }}>
              {proxyInvalid ? "代理地址须以 http://、https:// 或 socks5:// 开头" : "OpenAI 等海外服务直连不通时，填 Clash/V2Ray 的代理端口（支持 http/https/socks5）。"}
            </div>
          </Field>

          {result && (
            <div data-testid="ai-test-result" style={{ fontSize: 13, color: result.ok ? palette.ok : palette.warn, display: "flex", gap: 6, wordBreak: "break-word" }}>
              <span>●</span>
              <span>{result.ok ? "连接正常" : result.message}</span>
            </div>
          )}

          <div style={{ display: "flex", justifyContent: "flex-end", gap: 10, marginTop: 2 }}>
            <button
              type="button"
              data-testid="ai-test"
              disabled={testing}
              onClick={() => void test()}
              style={{ padding: "7px 16px", borderRadius: 8, border: `1px solid ${palette.line}`, background: "#fff", color: palette.ink, cursor: testing ? "default" : "pointer", font: "inherit", fontSize: 13.5 }}
            >
              {testing ? "测试中…" : "测试连接"}
            </button>
            <button
              type="button"
              data-testid="ai-save"
              disabled={saving}
              onClick={() => void save()}
              style={{ padding: "7px 20px", borderRadius: 8, border: "none", background: `linear-gradient(135deg, ${palette.brand}, ${palette.brandDeep})`, color: "#fff", cursor: saving ? "default" : "pointer", font: "inherit", fontSize: 13.5 }}
            >
              保存
            </button>
          </div>
        </Modal>
        {guideOpen && <KeyGuideDialog provider={provider} onClose={() => setGuideOpen(false)} />}
    </>
  );
}

/** The dialog while the interface store asks for it. */
export function AiSettingsHost() {
  const open = useUiStore((s) => s.aiSettingsOpen);
  const close = useCallback(() => useUiStore.getState().setAiSettingsOpen(false), []);
  return open ? <AiSettingsDialog onClose={close} /> : null;
}
