// The assistant's configuration as the frame reads it: the chosen provider and model, the keys
// typed in this run, the providers' display names and the stored-key query. Until providers are
// configured no provider or model is chosen, so the assistant counts as "not configured". Needs
// zustand and the bridge.
import { create } from "zustand";
import { invoke } from "../native";

export interface ProviderPreset {
  id: string;
  name: string;
}

export interface AiConfigState {
  /** The chosen provider's id; "" when none is chosen. */
  provider: string;
  /** The chosen model; "" when none is chosen. */
  model: string;
  /** Keys typed in this run, by provider id; never stored. */
  sessionKeys: Record<string, string>;
}

export const useAiConfigStore = create<AiConfigState>()(() => ({ provider: "", model: "", sessionKeys: {} }));

const PRESETS: readonly ProviderPreset[] = [];

/** The preset of a provider id, if there is one. */
export function providerById(id: string): ProviderPreset | undefined {
  return PRESETS.find((p) => p.id === id);
}

/** A provider's display name: its preset's name, else its id. */
export function providerName(id: string): string {
  return providerById(id)?.name ?? id;
}

/** Whether a key for the provider is kept in the system's secret store. */
export function aiKeyStatus(provider: string): Promise<boolean> {
  return invoke<boolean>("ai_key_status", { provider });
}
