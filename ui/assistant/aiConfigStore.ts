// The assistant's configuration: provider, model, base URL and proxy (kept in page storage under
// "tovra.aiConfig", never with a key), the keys typed in this run, the fetched model lists and the
// deep-thinking switch. Needs zustand, ./presets and the page storage.
import { create } from "zustand";
import { pageStorage, type KeyValueStorage } from "../store/pageStorage";
import { migrateBaseUrl, providerById, providerPresets } from "./presets";

export { providerById, providerName, type ProviderPreset } from "./presets";
export { aiKeyStatus } from "./aiCommands";

export const AI_CONFIG_KEY = "tovra.aiConfig";

/** The persisted part of the configuration. */
export interface AiConfig {
  provider: string;
  model: string;
  baseUrl: string;
  proxy: string;
}

export interface AiConfigState extends AiConfig {
  /** Keys typed in this run, by provider id; never stored. */
  sessionKeys: Record<string, string>;
  /** Fetched and filtered model names, by provider id. */
  modelsByProvider: Record<string, string[]>;
  /** The deep-thinking switch; not stored. */
  thinking: boolean;
  setThinking(flag: boolean): void;
  setSessionKey(provider: string, key: string): void;
  setModels(provider: string, names: string[]): void;
  modelsOf(provider: string): string[];
  setProvider(id: string): void;
  setModel(name: string): void;
  setBaseUrl(url: string): void;
  setProxy(proxy: string): void;
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** The stored configuration, or none when absent, unreadable or without a provider. */
export function loadAiConfig(storage: KeyValueStorage | undefined = pageStorage()): AiConfig | null {
  try {
    const raw = storage?.getItem(AI_CONFIG_KEY);
    if (raw == null) return null;
    const v: unknown = JSON.parse(raw);
    if (!v || typeof v !== "object" || Array.isArray(v)) return null;
    const o = v as Record<string, unknown>;
    const provider = Object.hasOwn(o, "provider") ? o.provider : undefined;
    if (typeof provider !== "string") return null;
    const field = (k: string) => (Object.hasOwn(o, k) ? text(o[k]) : "");
    return { provider, model: field("model"), baseUrl: migrateBaseUrl(provider, field("baseUrl")), proxy: field("proxy") };
  } catch {
    return null;
  }
}

/** Writes the four fields, and nothing else; storage errors are ignored. */
export function saveAiConfig(config: AiConfig, storage: KeyValueStorage | undefined = pageStorage()): void {
  try {
    const { provider, model, baseUrl, proxy } = config;
    storage?.setItem(AI_CONFIG_KEY, JSON.stringify({ provider, model, baseUrl, proxy }));
  } catch {
    // A full or unreachable storage only loses the setting for the next run.
  }
}

/** The stored configuration, or the first preset with no model and no proxy. */
export function initialAiConfig(): AiConfig {
  const first = providerPresets[0];
  return loadAiConfig() ?? { provider: first.id, model: "", baseUrl: first.baseUrl, proxy: "" };
}

function persisted(s: AiConfig): AiConfig {
  return { provider: s.provider, model: s.model, baseUrl: s.baseUrl, proxy: s.proxy };
}

export const useAiConfigStore = create<AiConfigState>()((set, get) => {
  const change = (patch: Partial<AiConfig>) => {
    set(patch);
    saveAiConfig(persisted(get()));
  };
  return {
    ...initialAiConfig(),
    sessionKeys: {},
    modelsByProvider: {},
    thinking: false,
    setThinking: (flag) => set({ thinking: flag }),
    setSessionKey: (provider, key) => set({ sessionKeys: { ...get().sessionKeys, [provider]: key } }),
    setModels: (provider, names) => set({ modelsByProvider: { ...get().modelsByProvider, [provider]: [...names] } }),
    modelsOf: (provider) => {
      const m = get().modelsByProvider;
      return Object.hasOwn(m, provider) ? m[provider] : [];
    },
    setProvider: (id) => {
      const preset = providerById(id);
      if (!preset) return;
      if (preset.custom) change({ provider: id });
      else change({ provider: id, model: "", baseUrl: preset.baseUrl });
    },
    setModel: (model) => change({ model }),
    setBaseUrl: (baseUrl) => change({ baseUrl }),
    setProxy: (proxy) => change({ proxy }),
  };
});

/** The key typed in this run for the provider, or "". */
export function sessionKeyOf(provider: string): string {
  const keys = useAiConfigStore.getState().sessionKeys;
  return Object.hasOwn(keys, provider) ? keys[provider] : "";
}
