import { describe, expect, it, vi } from 'vitest';
import type { ModelCatalog, PlatformAdapter } from '../../platform/types';
import { defaultBackgroundPreferences, GRADIENT_PALETTES, TUNNEL_PALETTES } from '../backgrounds';
import {
  aiReducer,
  canSaveKey,
  deleteProviderKey,
  initialAiState,
  installModel,
  ONLINE_PROVIDERS,
  PAUSED_TEXT,
  pauseInstall,
  saveProviderKey,
  SEARCH_PROVIDERS,
  type AiAction,
  type AiContext,
  type AiState,
} from './aiSettings';
import { chooseGradientPalette, chooseKind, chooseTunnelPalette, isGradientPaletteActive, isTunnelPaletteActive, setBreathing } from './backgroundChoices';
import { activeModels, aiBadge, formatBytes, isProviderConfigured, modelCard, modelDetails, offeredModels, progressView, readModel } from './models';
import { emailLinePieces, resolveSection, serviceHost, serviceLine } from './sections';
import { updateSectionView } from './updateSection';
import { userFailure } from '../../platform/userErrors';

const catalog = (models: Record<string, unknown>[], providers: Record<string, unknown>[] = []): ModelCatalog => ({ status: 'ready', providers, models });

function harness(ai: Partial<PlatformAdapter['ai']>, start: Partial<AiState> = {}) {
  let state: AiState = { ...initialAiState(), ...start };
  const statuses: string[] = [];
  const ctx: AiContext = {
    ai: { listModels: vi.fn(async () => catalog([])), hasProviderKey: vi.fn(async () => false), ...ai } as PlatformAdapter['ai'],
    dispatch(action: AiAction) {
      state = aiReducer(state, action);
      if (action.type === 'status') statuses.push(action.text);
    },
    getState: () => state,
  };
  return { ctx, statuses, state: () => state };
}

describe('sections', () => {
  it.each([
    ['updates', 'updates'],
    ['ai', 'ai'],
    [undefined, 'account'],
    ['nope', 'account'],
  ])('opens %s as %s', (given, expected) => expect(resolveSection(given)).toBe(expected));

  it('names the service host', () => {
    expect(serviceHost('https://api.nuvra.example:8443/v1')).toBe('api.nuvra.example:8443');
    expect(serviceHost('not a url')).toBe('not a url');
  });

  it.each([
    ['https://api.nuvra.example', 'Conectado de forma segura a api.nuvra.example.'],
    ['http://127.0.0.1:39001', 'Conectado de forma segura a 127.0.0.1:39001.'],
    ['http://nube.example:80', 'Conectado a nube.example sin cifrar.'],
    [null, 'Comprobando la conexión…'],
  ])('the service card says where it is connected: %s', (address, line) => expect(serviceLine(address)).toBe(line));

  it.each([
    ['lucia.perez.4821@example.com', ['lucia', '.perez', '.4821@', 'example', '.com']],
    ['ana-maria_r+nuvra@correo.example.mx', ['ana', '-maria', '_r', '+nuvra@', 'correo', '.example', '.mx']],
    ['Nuvra Cloud', ['Nuvra Cloud']],
  ])('an address may break only at its punctuation: %s', (address, pieces) => {
    expect(emailLinePieces(address)).toEqual(pieces);
    expect(emailLinePieces(address).join('')).toBe(address);
  });
});

describe('provider keys', () => {
  it.each([
    ['', '', false],
    ['   ', '', false],
    [' sk-1 ', '', true],
    ['sk-1', 'tavily', false],
  ])('key %j while saving %j can be saved: %s', (key, savingId, expected) => {
    const state = { ...initialAiState(), keys: { openai: key }, savingId };
    expect(canSaveKey(state, 'openai')).toBe(expected);
  });

  it('stores the trimmed key, clears the field and reloads the catalog', async () => {
    const setProviderKey = vi.fn(async () => {});
    const reloaded = catalog([], [{ id: 'openai', source: 'api-key' }]);
    const { ctx, statuses, state } = harness({ setProviderKey, listModels: vi.fn(async () => reloaded) }, { keys: { openai: '  sk-abc ' } });
    await saveProviderKey(ctx, ONLINE_PROVIDERS[0]);
    expect(setProviderKey).toHaveBeenCalledWith('openai', 'sk-abc');
    expect(statuses).toEqual(['OpenAI guardado. Actualizando modelos…']);
    expect(state().keys.openai).toBe('');
    expect(state().savingId).toBe('');
    expect(isProviderConfigured(state().catalog, 'openai')).toBe(true);
    expect(isProviderConfigured(state().catalog, 'deepseek')).toBe(false);
  });

  it('re-checks search keys after saving one', async () => {
    const { ctx, statuses, state } = harness(
      { setProviderKey: vi.fn(async () => {}), hasProviderKey: vi.fn(async (id: string) => id === 'tavily') },
      { keys: { tavily: 'tvly-1' } },
    );
    await saveProviderKey(ctx, SEARCH_PROVIDERS[1]);
    expect(statuses).toEqual(['Tavily guardado.']);
    expect(state().searchStored).toEqual({ firecrawl: false, tavily: true });
  });

  it('shows failures and keeps the typed key', async () => {
    const { ctx, statuses, state } = harness({ setProviderKey: vi.fn(async () => Promise.reject(new Error('credential store is not configured'))) }, { keys: { openai: 'sk' } });
    await saveProviderKey(ctx, ONLINE_PROVIDERS[0]);
    // The backend's English stays in the log; the user reads what failed.
    expect(statuses).toEqual(['No se pudo guardar la API key.']);
    expect(state().keys.openai).toBe('sk');
    const failing = harness({ setProviderKey: vi.fn(async () => Promise.reject({})) }, { keys: { openai: 'sk' } });
    await saveProviderKey(failing.ctx, ONLINE_PROVIDERS[0]);
    expect(failing.statuses).toEqual(['No se pudo guardar la API key.']);
    const deleting = harness({ deleteProviderKey: vi.fn(async () => Promise.reject(new Error('x'))) });
    await deleteProviderKey(deleting.ctx, ONLINE_PROVIDERS[1]);
    expect(deleting.statuses).toEqual(['No se pudo eliminar la API key.']);
  });

  it('does not start a second save while one runs', async () => {
    const setProviderKey = vi.fn(async () => {});
    const { ctx } = harness({ setProviderKey }, { keys: { openai: 'sk' }, savingId: 'deepseek' });
    await saveProviderKey(ctx, ONLINE_PROVIDERS[0]);
    await deleteProviderKey(ctx, ONLINE_PROVIDERS[0]);
    expect(setProviderKey).not.toHaveBeenCalled();
  });
});

describe('model installs', () => {
  it('reduces progress events per model and shows their message', () => {
    let state = initialAiState();
    state = aiReducer(state, { type: 'progress', data: { modelId: 'a', stage: 'download', message: 'Descargando modelo', downloaded: 10, total: 100, percent: 10 } });
    state = aiReducer(state, { type: 'progress', data: { modelId: 'b', stage: 'runtime', message: 'Preparando motor', downloaded: 0, total: 0, percent: 0 } });
    state = aiReducer(state, { type: 'progress', data: { modelId: 'a', stage: 'download', message: 'Descargando modelo', downloaded: 50, total: 100, percent: 49.6 } });
    expect(aiReducer(state, { type: 'progress', data: { stage: 'x' } })).toBe(state);
    expect(state.status).toBe('Descargando modelo');
    expect(state.progress.a.downloaded).toBe(50);
    const model = readModel({ id: 'a', name: 'Modelo A' });
    expect(progressView(model, state.progress.a)).toMatchObject({ percentText: '50%', label: 'Descarga de Modelo A', sizeLine: '50 B de 100 B' });
    expect(progressView(model, state.progress.b)).toMatchObject({ percentText: 'Preparando', sizeLine: null });
  });

  it('installs, reloads and reports the model active', async () => {
    const { ctx, statuses, state } = harness({ installModel: vi.fn(async () => {}) });
    await installModel(ctx, { id: 'm', name: 'Mistral' });
    expect(statuses).toEqual(['Descargando Mistral…', 'Mistral está activo.']);
    expect(ctx.ai.listModels).toHaveBeenCalled();
    expect(state().installingId).toBe('');
  });

  it('pausing shows its text, then the paused text when the install ends cancelled', async () => {
    let fail!: (e: unknown) => void;
    const { ctx, statuses } = harness({
      installModel: vi.fn(() => new Promise<void>((_, reject) => (fail = reject))),
      cancelModelInstall: vi.fn(async () => true),
    });
    const running = installModel(ctx, { id: 'm', name: 'Mistral' });
    await pauseInstall(ctx, 'm');
    fail(new Error('install: context Canceled'));
    await running;
    expect(statuses).toEqual(['Descargando Mistral…', 'Pausando descarga…', PAUSED_TEXT]);
  });

  it.each([
    [userFailure('sin espacio en disco'), 'sin espacio en disco'],
    [undefined, 'No se pudo descargar el modelo.'],
  ])('an install failure %s shows %s', async (failure, text) => {
    const { ctx, statuses } = harness({ installModel: vi.fn(async () => Promise.reject(failure)) });
    await installModel(ctx, { id: 'm', name: 'M' });
    expect(statuses.at(-1)).toBe(text);
  });
});

describe('model catalog view', () => {
  const models = [
    { id: 'ready', provider: 'nuvra', installed: true, ready: true, source: 'catalog' },
    { id: 'cloud', provider: 'openai', installed: true, ready: true, source: 'api-key' },
    { id: 'offer', provider: 'nuvra', installed: false, source: 'nuvra-catalog', downloadable: true, availability: 'available' },
    { id: 'soon', provider: 'nuvra', installed: false, source: 'catalog', downloadable: true, availability: 'comingSoon' },
    { id: 'local', provider: 'ollama', installed: false, source: 'local' },
  ];

  it('splits active and offered models', () => {
    expect(activeModels(catalog(models)).map((m) => m.id)).toEqual(['ready', 'cloud']);
    expect(offeredModels(catalog(models)).map((m) => m.id)).toEqual(['offer', 'soon']);
    expect(aiBadge(catalog(models), true, 0)).toBe('2 listos');
    expect([aiBadge(null, false, 1), aiBadge(null, false, 3)]).toEqual(['1 proveedor', '3 proveedores']);
  });

  it.each([
    [{ installed: true, ready: true, provider: 'nuvra' }, '', 'Listo', true],
    [{ installed: true, ready: true, provider: 'openai' }, '', 'Listo', false],
    [{ runtime: 'managed', state: 'available', downloadable: true }, '', 'Disponible', false],
    [{ downloadable: false }, '', 'Próximamente', false],
    [{ downloadable: true, availability: 'comingSoon' }, '', 'Próximamente', false],
    [{ downloadable: true }, 'm', 'Pausar', false],
    [{ downloadable: true }, 'other', 'Descargar', false],
  ])('card %j installing %j shows %s', (fields, installingId, label, removable) => {
    expect(modelCard(readModel({ id: 'm', ...fields }), installingId)).toEqual(expect.objectContaining({ actionLabel: label, removable }));
  });

  it.each([
    [0, '0 MB'],
    [-5, '0 MB'],
    [512, '512 B'],
    [1536, '2 KB'],
    [5 * 1024 * 1024, '5 MB'],
    [4.56 * 1024 ** 3, '4.6 GB'],
  ])('formats %d bytes as %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text));

  it('joins the details line and skips what is missing', () => {
    expect(modelDetails(readModel({ size: '4.7 GB', parameters: '8B', contextWindow: 131072, license: 'Apache 2.0' }))).toBe('4.7 GB · 8B · 131,072 tokens · Apache 2.0');
    expect(modelDetails(readModel({ parameters: '3B' }))).toBe('3B');
  });
});

describe('updates section', () => {
  const status = (fields: Record<string, unknown>) => ({ configured: true, currentVersion: '1.2.0', channel: 'stable', state: '', available: false, ...fields });

  it.each([
    [status({ state: 'ready' }), null, false, 'Actualización lista', 'Reiniciar ahora', false],
    [status({ state: 'available', availableVersion: '1.3.0' }), null, false, 'Nuvra 1.3.0 está disponible', 'Instalar actualización', false],
    [status({ state: 'downloading' }), 40, false, 'Descargando actualización', 'Buscando…', true],
    [status({ state: 'error', error: 'sin red' }), null, false, 'No se pudo comprobar', 'Reintentar', false],
    [status({ state: 'idle', configured: false }), null, false, 'Tu aplicación está al día', 'Buscar ahora', true],
    [status({}), null, true, 'Tu aplicación está al día', 'Buscando…', true],
  ])('%j', (given, progress, busy, title, label, disabled) => {
    const view = updateSectionView(given, progress, busy);
    expect([view.title, view.button.label, view.button.disabled]).toEqual([title, label, disabled]);
  });

  it('describes progress, errors and the badge', () => {
    expect(updateSectionView(status({ state: 'downloading' }), 40, false)).toMatchObject({ description: 'La descarga se verificará antes de instalarse · 40%.', showProgress: true });
    expect(updateSectionView(status({ state: 'checking' }), 0, true).showProgress).toBe(false);
    expect(updateSectionView(status({ state: 'error', error: 'sin red' }), null, false).description).toBe('sin red');
    expect(updateSectionView(null, null, false).badge).toBe('v0.1.0 · estable');
    expect(updateSectionView(status({ channel: 'beta' }), null, false).badge).toBe('v1.2.0 · beta');
  });
});

describe('background choices', () => {
  it('changes only the part chosen', () => {
    const base = defaultBackgroundPreferences();
    const ocean = GRADIENT_PALETTES.dark[2];
    const next = chooseGradientPalette(chooseKind(base, 'gradient'), ocean);
    expect(next.kind).toBe('gradient');
    expect(next.tunnel).toEqual(base.tunnel);
    expect(next.gradient).toEqual({ ...base.gradient, colors: ocean.colors });
    expect(isGradientPaletteActive(next, ocean)).toBe(true);
    expect(isGradientPaletteActive(next, GRADIENT_PALETTES.dark[0])).toBe(false);
    expect(setBreathing(next, false).gradient).toEqual({ ...next.gradient, breathing: false });
    const fire = TUNNEL_PALETTES.light[2];
    const tunnel = chooseTunnelPalette(next, fire);
    expect(tunnel.gradient).toEqual(next.gradient);
    expect(isTunnelPaletteActive(tunnel, fire)).toBe(true);
    expect(isTunnelPaletteActive({ ...tunnel, tunnel: { ...tunnel.tunnel, pulseColor: '#000000' } }, fire)).toBe(false);
  });
});
