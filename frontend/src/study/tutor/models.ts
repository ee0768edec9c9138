// The ready models of the catalog and the choice shared with the assistant
// panel, kept in web storage.
import type { ModelCatalog } from '../../platform/types';

export const PREFERRED_MODEL_KEY = 'nuvra.ai.preferredModel';

export interface ReadyModel {
  key: string;
  provider: string;
  id: string;
  name: string;
}

export function readyModels(catalog: ModelCatalog): ReadyModel[] {
  const out: ReadyModel[] = [];
  for (const entry of catalog.models ?? []) {
    if (entry.ready !== true) continue;
    const provider = typeof entry.provider === 'string' ? entry.provider : '';
    const id = typeof entry.id === 'string' ? entry.id : '';
    if (!provider || !id) continue;
    const name = typeof entry.name === 'string' && entry.name.trim() ? entry.name : id;
    out.push({ key: `${provider}::${id}`, provider, id, name });
  }
  return out;
}

export function storedPreference(storage: Storage | undefined = globalThis.localStorage): string {
  try {
    const value = JSON.parse(storage?.getItem(PREFERRED_MODEL_KEY) ?? 'null') as { provider?: unknown; model?: unknown } | null;
    return value && typeof value.provider === 'string' && typeof value.model === 'string' ? `${value.provider}::${value.model}` : '';
  } catch {
    return '';
  }
}

export function storePreference(key: string, storage: Storage | undefined = globalThis.localStorage): void {
  const cut = key.indexOf('::');
  if (cut < 0) return;
  try {
    storage?.setItem(PREFERRED_MODEL_KEY, JSON.stringify({ provider: key.slice(0, cut), model: key.slice(cut + 2) }));
  } catch {
    // Storage full or refused: the choice lasts for this screen only.
  }
}

// The stored preference when it is ready, else the first ready model.
export function chooseModel(models: readonly ReadyModel[], preferred: string): string {
  return models.find((model) => model.key === preferred)?.key ?? models[0]?.key ?? '';
}
