// State and actions of the AI section: provider keys, the catalog and local
// model installs, over the platform adapter. Actions are plain async functions
// that report through a dispatch, so they run without React.
import type { ModelCatalog, PlatformAdapter } from '../../platform/types';
import { readProgress, type InstallProgress } from './models';
import { rawMessage, userMessage } from '../../platform/userErrors';

export type ProviderKind = 'online' | 'search';

export interface ProviderRow {
  id: string;
  name: string;
  description: string;
  mark: string;
  placeholder: string;
  kind: ProviderKind;
}

export const ONLINE_PROVIDERS: readonly ProviderRow[] = [
  { id: 'openai', name: 'OpenAI', description: 'Modelos GPT y compatibles', mark: 'O', placeholder: 'sk-...', kind: 'online' },
  { id: 'deepseek', name: 'DeepSeek', description: 'Modelos rápidos y de razonamiento', mark: 'D', placeholder: 'sk-...', kind: 'online' },
  { id: 'opencode-go', name: 'OpenCode Go', description: 'Tu propia suscripción Go · modelos seleccionados compatibles con Nuvra', mark: 'G', placeholder: 'sk-...', kind: 'online' },
];

export const SEARCH_PROVIDERS: readonly ProviderRow[] = [
  { id: 'firecrawl', name: 'Firecrawl', description: 'Búsqueda con contenido completo de cada página', mark: 'F', placeholder: 'fc-...', kind: 'search' },
  { id: 'tavily', name: 'Tavily', description: 'Búsqueda alterna optimizada para IA', mark: 'T', placeholder: 'tvly-...', kind: 'search' },
];

export const MASKED_KEY = '••••••••••••';

export interface AiState {
  catalog: ModelCatalog | null;
  keys: Record<string, string>;
  searchStored: Record<string, boolean>;
  showKeys: boolean;
  savingId: string;
  installingId: string;
  progress: Record<string, InstallProgress>;
  status: string;
}

export const initialAiState = (): AiState => ({ catalog: null, keys: {}, searchStored: {}, showKeys: false, savingId: '', installingId: '', progress: {}, status: '' });

export type AiAction =
  | { type: 'catalog'; catalog: ModelCatalog }
  | { type: 'key'; id: string; value: string }
  | { type: 'searchStored'; stored: Record<string, boolean> }
  | { type: 'showKeys' }
  | { type: 'saving'; id: string }
  | { type: 'installing'; id: string }
  | { type: 'progress'; data: unknown }
  | { type: 'status'; text: string };

export function aiReducer(state: AiState, action: AiAction): AiState {
  switch (action.type) {
    case 'catalog':
      return { ...state, catalog: action.catalog };
    case 'key':
      return { ...state, keys: { ...state.keys, [action.id]: action.value } };
    case 'searchStored':
      return { ...state, searchStored: { ...state.searchStored, ...action.stored } };
    case 'showKeys':
      return { ...state, showKeys: !state.showKeys };
    case 'saving':
      return { ...state, savingId: action.id };
    case 'installing':
      return { ...state, installingId: action.id };
    case 'progress': {
      const progress = readProgress(action.data);
      if (!progress) return state;
      return { ...state, progress: { ...state.progress, [progress.modelId]: progress }, status: progress.message || state.status };
    }
    case 'status':
      return { ...state, status: action.text };
  }
}

// One key save or delete at a time; a blank key cannot be saved.
export const canSaveKey = (state: AiState, id: string) => state.savingId === '' && (state.keys[id] ?? '').trim() !== '';

export interface AiContext {
  ai: PlatformAdapter['ai'];
  dispatch(action: AiAction): void;
  getState(): AiState;
}

const status = (ctx: AiContext, text: string) => ctx.dispatch({ type: 'status', text });

export async function loadCatalog(ctx: AiContext): Promise<void> {
  try {
    ctx.dispatch({ type: 'catalog', catalog: await ctx.ai.listModels() });
  } catch {
    // The catalog stays as last loaded.
    status(ctx, 'No se pudo cargar el catálogo.');
  }
}

export async function checkSearchKeys(ctx: AiContext): Promise<void> {
  const answers = await Promise.all(SEARCH_PROVIDERS.map((p) => ctx.ai.hasProviderKey(p.id).catch(() => false)));
  ctx.dispatch({ type: 'searchStored', stored: Object.fromEntries(SEARCH_PROVIDERS.map((p, i) => [p.id, answers[i] === true])) });
}

export async function saveProviderKey(ctx: AiContext, row: ProviderRow): Promise<void> {
  const state = ctx.getState();
  if (!canSaveKey(state, row.id)) return;
  ctx.dispatch({ type: 'saving', id: row.id });
  try {
    await ctx.ai.setProviderKey(row.id, state.keys[row.id].trim());
    ctx.dispatch({ type: 'key', id: row.id, value: '' });
    if (row.kind === 'online') {
      status(ctx, `${row.name} guardado. Actualizando modelos…`);
      await loadCatalog(ctx);
    } else {
      status(ctx, `${row.name} guardado.`);
      await checkSearchKeys(ctx);
    }
  } catch (failure) {
    status(ctx, userMessage(failure, 'No se pudo guardar la API key.'));
  } finally {
    ctx.dispatch({ type: 'saving', id: '' });
  }
}

export async function deleteProviderKey(ctx: AiContext, row: ProviderRow): Promise<void> {
  if (ctx.getState().savingId !== '') return;
  ctx.dispatch({ type: 'saving', id: row.id });
  try {
    await ctx.ai.deleteProviderKey(row.id);
    await (row.kind === 'online' ? loadCatalog(ctx) : checkSearchKeys(ctx));
    status(ctx, 'API key eliminada.');
  } catch {
    status(ctx, 'No se pudo eliminar la API key.');
  } finally {
    ctx.dispatch({ type: 'saving', id: '' });
  }
}

export const PAUSED_TEXT = 'Descarga pausada. Puedes reanudarla cuando quieras.';

export async function installModel(ctx: AiContext, model: { id: string; name: string }): Promise<void> {
  if (ctx.getState().installingId !== '') return;
  ctx.dispatch({ type: 'installing', id: model.id });
  status(ctx, `Descargando ${model.name}…`);
  try {
    await ctx.ai.installModel(model.id);
    await loadCatalog(ctx);
    status(ctx, `${model.name} está activo.`);
  } catch (failure) {
    const message = rawMessage(failure);
    status(ctx, /cancel/i.test(message) ? PAUSED_TEXT : userMessage(failure, 'No se pudo descargar el modelo.'));
  } finally {
    ctx.dispatch({ type: 'installing', id: '' });
  }
}

export async function pauseInstall(ctx: AiContext, modelId: string): Promise<void> {
  let cancelled = false;
  try {
    cancelled = await ctx.ai.cancelModelInstall(modelId);
  } catch {
    cancelled = false;
  }
  // The install may already have ended with its own text; that one stays.
  if (cancelled && ctx.getState().installingId === modelId) status(ctx, 'Pausando descarga…');
}

export async function removeModel(ctx: AiContext, model: { id: string; name: string }): Promise<void> {
  try {
    await ctx.ai.removeModel(model.id);
    await loadCatalog(ctx);
    status(ctx, `${model.name} fue eliminado.`);
  } catch {
    status(ctx, 'No se pudo eliminar el modelo.');
  }
}

export const INSTALL_PROGRESS_EVENT = 'ai:model-install-progress';
