// The model switch at the top of the assistant panel: shows the current model and lists the
// models of every provider that has a key (typed in this run or kept in the system's secret
// store), fetched once per provider while its list is empty. Failures leave a provider out.
import { useEffect, useRef, useState } from "react";
import { ChevronDown, Settings } from "lucide-react";
import { palette } from "../../picture";
import { useUiStore } from "../../store";
import { aiKeyStatus, aiListModels } from "../aiCommands";
import { useAiConfigStore } from "../aiConfigStore";
import { allowedModels, providerPresets, type ProviderPreset } from "../presets";
import { ProviderBrandIcon } from "../settings";
import { modelDisplayName } from "./modelText";

const inPresetOrder = (ids: Iterable<string>): string[] => {
  const set = new Set(ids);
  return providerPresets.map((p) => p.id).filter((id) => set.has(id));
};

/**
 * Finds which providers have a key and fetches the model lists still missing; ignores failures.
 * Reports each keyed provider as its key is found and resolves to the complete list.
 */
async function refreshKeyedProviders(onKeyed: (id: string) => void): Promise<string[]> {
  const keyed: string[] = [];
  await Promise.all(
    providerPresets.map(async (p: ProviderPreset) => {
      const cfg = useAiConfigStore.getState();
      const sessionKey = cfg.sessionKeys[p.id];
      let hasKey = typeof sessionKey === "string" && sessionKey !== "";
      if (!hasKey) hasKey = await aiKeyStatus(p.id).catch(() => false);
      if (!hasKey) return;
      keyed.push(p.id);
      onKeyed(p.id);
      if (useAiConfigStore.getState().modelsOf(p.id).length > 0) return;
      const baseUrl = p.custom ? useAiConfigStore.getState().baseUrl : p.baseUrl;
      try {
        const names = allowedModels(p.id, await aiListModels(p.id, baseUrl, sessionKey || null));
        if (names.length > 0) useAiConfigStore.getState().setModels(p.id, names);
      } catch {
        // A list that cannot be fetched leaves the provider out.
      }
    }),
  );
  return inPresetOrder(keyed);
}

export function ModelSwitch() {
  const provider = useAiConfigStore((s) => s.provider);
  const model = useAiConfigStore((s) => s.model);
  const models = useAiConfigStore((s) => s.modelsByProvider);
  const [open, setOpen] = useState(false);
  const [keyed, setKeyed] = useState<string[]>([]);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    // While the keys are read again, the providers already listed stay and those found join
    // them, so an open list does not lose a group under the pointer; the complete answer then
    // drops a provider whose key is gone.
    void refreshKeyedProviders((id) => live && setKeyed((shown) => inPresetOrder([...shown, id]))).then((ids) => {
      if (live) setKeyed(ids);
    });
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("mousedown", outside);
    return () => {
      live = false;
      window.removeEventListener("mousedown", outside);
    };
  }, [open]);

  const choose = (providerId: string, name: string) => {
    const cfg = useAiConfigStore.getState();
    if (cfg.provider !== providerId) cfg.setProvider(providerId);
    useAiConfigStore.getState().setModel(name);
    setOpen(false);
  };

  const groups = providerPresets.filter((p) => keyed.includes(p.id) && (models[p.id]?.length ?? 0) > 0);

  return (
    <div ref={box} style={{ position: "relative", minWidth: 0 }}>
      <button
        type="button"
        data-testid="ai-model-switch"
        title={model}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="tovra-ghost-btn"
        style={{ display: "flex", alignItems: "center", gap: 6, maxWidth: 220, border: "none", background: "transparent", borderRadius: 8, padding: "4px 6px", cursor: "pointer", font: "inherit", fontSize: 13, color: palette.ink, minWidth: 0 }}
      >
        <ProviderBrandIcon id={provider} />
        <span data-testid="ai-model-name" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontWeight: 600 }}>
          {model ? modelDisplayName(model) : "未设置模型"}
        </span>
        <ChevronDown size={14} color={palette.ink3} style={{ flex: "none" }} />
      </button>
      {open && (
        <div
          data-testid="ai-model-list"
          style={{ position: "absolute", left: 0, top: "100%", marginTop: 4, minWidth: 200, maxHeight: 300, overflowY: "auto", background: "#fff", border: `1px solid ${palette.line}`, borderRadius: 12, boxShadow: "0 8px 24px rgba(22,32,46,.16)", padding: 6, zIndex: 40 }}
        >
          {keyed.length === 0 && <div style={{ padding: "6px 8px", fontSize: 12, color: palette.ink3 }}>尚未配置服务商，点下方设置添加密钥。</div>}
          {groups.map((p) => (
            <div key={p.id} style={{ marginBottom: 4 }}>
              <div style={{ display: "flex", alignItems: "center", gap: 6, padding: "4px 8px", fontSize: 11.5, color: palette.ink3 }}>
                <ProviderBrandIcon id={p.id} />
                {p.name}
              </div>
              {(models[p.id] ?? []).map((name) => {
                const current = p.id === provider && name === model;
                return (
                  <button
                    type="button"
                    key={name}
                    data-testid="ai-model-option"
                    title={name}
                    onClick={() => choose(p.id, name)}
                    className={current ? undefined : "tovra-menu-entry"}
                    style={{ display: "block", width: "100%", textAlign: "left", border: "none", borderRadius: 6, padding: "5px 8px 5px 28px", cursor: "pointer", font: "inherit", fontSize: 12.5, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", background: current ? palette.accentSoft : "transparent", color: current ? palette.accent : palette.ink, fontWeight: current ? 600 : 400 }}
                  >
                    {modelDisplayName(name)}
                  </button>
                );
              })}
            </div>
          ))}
          <div style={{ height: 1, background: palette.hairline, margin: "4px 0" }} />
          <button
            type="button"
            className="tovra-menu-entry"
            onClick={() => {
              setOpen(false);
              useUiStore.getState().setAiSettingsOpen(true);
            }}
            style={{ display: "flex", alignItems: "center", gap: 6, width: "100%", border: "none", background: "transparent", borderRadius: 6, padding: "5px 8px", cursor: "pointer", font: "inherit", fontSize: 12.5, color: palette.ink2 }}
          >
            <Settings size={14} /> 更多设置（密钥 / 自定义）
          </button>
        </div>
      )}
    </div>
  );
}
