// The model catalog as the panel reads it: the cloud writer's rewrite, model
// classes, the deck test, which model stays selected, and the status texts.
import type { ModelCatalog } from '../../platform/types';
import { deckModelMessage, providerLabel, type PanelModel } from '../../platform/modelCatalog';
import { describeError } from '../../platform/userErrors';

export interface PanelProvider {
  id: string;
  name: string;
  error: string;
  [field: string]: unknown;
}

export interface PanelCatalog {
  status: string;
  providers: PanelProvider[];
  models: PanelModel[];
  suggestedModelId: string;
}

export const WRITER_MODEL_ID = 'nuvra-writer-v1';
export const WRITER_PROVIDER_ID = 'nuvra-writer';
export const EMPTY_CATALOG: PanelCatalog = { status: '', providers: [], models: [], suggestedModelId: '' };

// The provider's failure with its code (the backend's error codes).
const providerError = (raw: string, code: string) => {
  if (!raw) return '';
  const described = describeError({ message: raw, code }, 'model');
  if (described.detail) console.warn(`[models] ${described.detail}`);
  return described.message;
};

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function readModel(raw: Record<string, unknown>): PanelModel {
  return {
    ...raw,
    id: text(raw.id),
    name: text(raw.name) || text(raw.id),
    provider: text(raw.provider),
    ready: raw.ready === true,
    availability: text(raw.availability),
    parameters: text(raw.parameters),
    supports: Array.isArray(raw.supports) ? raw.supports.filter((s): s is string => typeof s === 'string') : [],
    contextWindow: number(raw.contextWindow),
  };
}

const LOCAL_PROVIDERS = new Set(['nuvra', 'ollama', 'lmstudio']);

export const isLocalModel = (model: PanelModel | null | undefined) => !!model && LOCAL_PROVIDERS.has(model.provider);

export function isFocusCapable(model: PanelModel | null | undefined): boolean {
  if (!model || !isLocalModel(model)) return false;
  if (model.id === 'nuvra-focus-v1' || model.supports.includes('research')) return true;
  const size = Number.parseFloat(model.parameters);
  return Number.isFinite(size) && size >= 3.5;
}

export type ModelClass = 'api' | 'local' | 'focus';
export const modelClass = (model: PanelModel | null | undefined): ModelClass =>
  !model || !isLocalModel(model) ? 'api' : isFocusCapable(model) ? 'focus' : 'local';

export const isWriterModel = (model: PanelModel | null | undefined) => model?.id === WRITER_MODEL_ID && model.provider === WRITER_PROVIDER_ID;

export const isPresentationMode = (mode: string) => mode === 'presentation' || mode === 'split';

// The catalog as received, with the cloud writer made ready when the
// service offers it, and in the presentation modes only deck-capable models.
export function normaliseCatalog(raw: ModelCatalog, mode: string): PanelCatalog {
  let models = (Array.isArray(raw.models) ? raw.models : []).map((m) => readModel(m as Record<string, unknown>));
  let providers: PanelProvider[] = (Array.isArray(raw.providers) ? raw.providers : []).map((p) => {
    const row = p as Record<string, unknown>;
    const id = text(row.id);
    const name = text(row.name);
    // A provider without a name of its own shows its product name, and its failure in the user's words.
    return { ...row, id, name: name && name !== id ? name : providerLabel(id), error: providerError(text(row.error), text(row.errorCode)) };
  });
  let status = text(raw.status);
  let suggested = text(raw.suggestedModelId);
  if (models.some((m) => m.id === WRITER_MODEL_ID && m.availability === 'available')) {
    models = models.map((m) =>
      m.id === WRITER_MODEL_ID && m.availability === 'available'
        ? { ...m, provider: WRITER_PROVIDER_ID, source: 'nuvra-cloud', state: 'ready', installed: true, ready: true, downloadable: false, runtime: 'managed' }
        : m,
    );
    providers = [
      ...providers.filter((p) => p.id !== WRITER_PROVIDER_ID),
      { id: WRITER_PROVIDER_ID, name: 'Nuvra Writer', error: '', state: 'ready', available: true, source: 'nuvra-cloud' },
    ];
    status = 'ready';
    suggested = (models.find((m) => m.id === suggested) ?? models.find((m) => m.ready))?.id ?? '';
  }
  if (isPresentationMode(mode)) {
    models = models.filter((m) => !deckModelMessage(m));
    suggested = models.find((m) => m.ready)?.id ?? '';
  }
  return { status, providers, models, suggestedModelId: suggested };
}

// The selected model after a refresh: kept while listed, else the
// suggestion, the first ready model, the first model, or none.
export function keptSelection(catalog: PanelCatalog, selectedId: string): string {
  const { models } = catalog;
  if (selectedId && models.some((m) => m.id === selectedId)) return selectedId;
  return (models.find((m) => m.id === catalog.suggestedModelId) ?? models.find((m) => m.ready) ?? models[0])?.id ?? '';
}

export function catalogStatusText(catalog: PanelCatalog, mode: string): string {
  if (catalog.models.length === 0) {
    return isPresentationMode(mode)
      ? 'Configura OpenAI o DeepSeek para diseñar presentaciones con calidad alta.'
      : 'No se encontraron modelos. Toca "Actualizar" o revisa Ollama / API key.';
  }
  if (catalog.models.some((m) => m.ready)) return '';
  const failing = catalog.providers.filter((p) => p.error).map((p) => `${p.name}: ${p.error}`);
  return failing.length ? `Modelos sin estado listo. ${failing.join(' | ')}` : 'Hay modelos detectados pero ninguno esta listo para usar.';
}

// The model menu's note when no model is ready.
export function noReadyModelsText(catalog: PanelCatalog): string {
  if (catalog.providers.some((p) => p.error)) return 'No hay modelos listos. Revisa la configuración de tus proveedores.';
  if (catalog.status === 'unavailable') return 'Descarga un modelo de Nuvra o configura una API key para usar el copiloto.';
  return 'No hay modelos listos. Actualiza para volver a buscar.';
}

export const CATALOG_RETRY_MS = 1500;
export const CATALOG_RETRIES = 6;
export const WARMED_UP_PREFIX = 'nuvra-ai-chat-warmed-up:';
export const PREFERRED_MODEL_KEY = 'nuvra.ai.preferredModel';
export const warmupKey = (model: PanelModel) => `${WARMED_UP_PREFIX}${model.provider}::${model.id}`;
