// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PlatformAdapter } from '../../platform/types';
import { AuthProvider } from '../account';
import { button, click, fakeAdapter, MemoryStorage, render, session, settle, typeInto, type Rendered } from '../../platform/testHarness';
import { defaultBackgroundPreferences } from '../backgrounds';
import { UpdateProvider } from '../updates';
import { SettingsScreen } from './SettingsScreen';

vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);

let shown: Rendered | undefined;
afterEach(async () => {
  await shown?.unmount();
  shown = undefined;
});

function desktopAdapter() {
  const adapter = fakeAdapter(true, { restoreSession: vi.fn(async () => session('u1')), syncSession: vi.fn(async () => session('u1')) });
  const listeners = new Map<string, (data: unknown) => void>();
  let finishInstall!: () => void;
  const ai = {
    listModels: vi.fn(async () => ({
      status: 'ready',
      providers: [{ id: 'deepseek', source: 'api-key' }],
      models: [{ id: 'qwen', name: 'Qwen 3B', provider: 'nuvra', source: 'catalog', installed: false, downloadable: true, availability: 'available', runtime: 'managed' }],
    })),
    hasProviderKey: vi.fn(async (id: string) => id === 'firecrawl'),
    setProviderKey: vi.fn(async () => {}),
    installModel: vi.fn(() => new Promise<void>((resolve) => (finishInstall = resolve))),
    cancelModelInstall: vi.fn(async () => true),
  };
  const full: PlatformAdapter = {
    ...adapter,
    ai: ai as unknown as PlatformAdapter['ai'],
    system: { getUpdateStatus: vi.fn(async () => ({ configured: true, currentVersion: '1.4.0', channel: 'stable', state: 'idle', available: false })) } as unknown as PlatformAdapter['system'],
    on: (name, callback) => {
      listeners.set(name, callback);
      return () => listeners.delete(name);
    },
  };
  return { adapter: full, ai, emit: (name: string, data: unknown) => listeners.get(name)?.(data), finish: () => finishInstall() };
}

describe('SettingsScreen', () => {
  it('manages provider keys and a model install through the adapter', async () => {
    const { adapter, ai, emit, finish } = desktopAdapter();
    const onBack = vi.fn();
    shown = await render(
      <AuthProvider adapter={adapter} storage={new MemoryStorage()}>
        <UpdateProvider adapter={adapter} checkDelayMs={60_000}>
          <SettingsScreen
            initialSection="ai"
            theme="dark"
            background={defaultBackgroundPreferences()}
            showRulers
            onToggleTheme={() => {}}
            onToggleRulers={() => {}}
            onBack={onBack}
            onBackgroundChange={() => {}}
            adapter={adapter}
          />
        </UpdateProvider>
      </AuthProvider>,
    );
    await settle();
    const host = shown.host;
    expect(host.textContent).toContain('Ana López');
    expect(host.textContent).toContain('0 listos');
    // DeepSeek and Firecrawl are configured; OpenAI is not.
    expect(host.querySelectorAll('[placeholder="••••••••••••"]')).toHaveLength(2);

    const openai = host.querySelector<HTMLInputElement>('[aria-label="API key de OpenAI"]')!;
    const save = openai.parentElement!.querySelector('button')!;
    await typeInto(openai, '   ');
    expect(save.disabled).toBe(true);
    await typeInto(openai, ' sk-test ');
    await click(save);
    await settle();
    expect(ai.setProviderKey).toHaveBeenCalledWith('openai', 'sk-test');
    expect(host.textContent).toContain('OpenAI guardado. Actualizando modelos…');
    expect(openai.value).toBe('');

    await click(button(host, 'Descargar'));
    await settle();
    await act(async () => emit('ai:model-install-progress', { modelId: 'qwen', stage: 'runtime', message: 'Preparando el motor local', downloaded: 0, total: 0, percent: 0 }));
    const card = host.querySelector('[data-model="qwen"]')!;
    expect(card.textContent).toContain('Preparando el motor local');
    expect(card.textContent).toContain('Preparando');
    expect(card.textContent).not.toMatch(/\d+ (B|KB|MB|GB) de/);
    expect(card.querySelector('progress')?.getAttribute('aria-label')).toBe('Descarga de Qwen 3B');
    await click(button(host, 'Pausar'));
    expect(ai.cancelModelInstall).toHaveBeenCalledWith('qwen');
    expect(host.textContent).toContain('Pausando descarga…');
    finish();
    await settle();
    expect(host.textContent).toContain('Qwen 3B está activo.');

    await click(button(host, 'Volver al inicio'));
    expect(onBack).toHaveBeenCalled();
  });
});
