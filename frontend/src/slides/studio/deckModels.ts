// The models offered for deck work: ready, and capable of designing decks.
import type { ModelCatalog } from '../../platform/types';
import { providerLabel } from '../../platform/modelCatalog';
import { deckModelMessage } from './deckStudio';

export interface DeckModel {
  key: string;
  id: string;
  name: string;
  provider: string;
  providerLabel: string;
}

export const NO_DECK_MODELS = 'Configura OpenAI o DeepSeek para diseñar presentaciones con calidad alta.';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function deckModels(catalog: ModelCatalog): DeckModel[] {
  const out: DeckModel[] = [];
  for (const entry of Array.isArray(catalog.models) ? catalog.models : []) {
    const id = text(entry.id);
    const provider = text(entry.provider);
    if (entry.ready !== true || deckModelMessage({ provider, model: id })) continue;
    out.push({ key: `${provider}::${id}`, id, name: text(entry.name) || id, provider, providerLabel: providerLabel(provider) });
  }
  return out;
}
