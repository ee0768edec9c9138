import { Editor } from '@tiptap/core';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import type { ChatChunk, JsonObject, PlatformAdapter, StreamOutcome } from '../../platform/types';
import { button, click, fakeAdapter, MemoryStorage, render, settle } from '../../platform/testHarness';
import { AssistantPanel, type AssistantPanelProps } from './AssistantPanel';
import type { ApplyResult, DocumentAction } from '../types';
import { chatSessions } from './session';

let editor: Editor | undefined;
afterEach(() => {
  editor?.destroy();
  chatSessions.clear();
  vi.unstubAllGlobals();
});

// A backend whose streams the test feeds and ends.
function backend() {
  const streams: { request: JsonObject; chunk: (c: ChatChunk) => void; settle: (o: StreamOutcome) => void; fail: (e: Error) => void; cancelled: boolean }[] = [];
  const warmups: string[] = [];
  const adapter: PlatformAdapter = {
    ...fakeAdapter(true),
    ai: {
      listModels: async () => ({ status: 'ready', providers: [{ id: 'openai', name: 'OpenAI' }], models: [{ id: 'gpt-5', name: 'GPT 5', provider: 'openai', ready: true }] }),
      warmup: async (provider: string, model: string) => void warmups.push(`${provider}::${model}`),
      stream: (request: JsonObject, onChunk: (c: ChatChunk) => void) => {
        const entry = { request, chunk: onChunk, settle: (_o: StreamOutcome) => {}, fail: (_e: Error) => {}, cancelled: false };
        const result = new Promise<StreamOutcome>((resolve, reject) => {
          entry.settle = resolve;
          entry.fail = reject;
        });
        streams.push(entry);
        return { streamId: `stream-${streams.length}`, result, cancel: () => (entry.cancelled = true) };
      },
    } as unknown as PlatformAdapter['ai'],
    on: () => () => {},
  };
  return { adapter, streams, warmups };
}

async function typePrompt(host: HTMLElement, value: string) {
  const area = host.querySelector('textarea')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(area, value);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function mount(extra: Partial<AssistantPanelProps> = {}) {
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => setTimeout(() => cb(0), 0));
  editor = new Editor({ extensions: editorExtensions(), content: '<p>Texto base</p>' });
  const b = backend();
  const storage = new MemoryStorage();
  const props = { adapter: b.adapter, visible: true, sessionKey: 'doc-1::document', mode: 'document' as const, fileKind: 'nuvradoc' as const, title: 'Doc', editor, presentation: null, selectedSlide: 1, onFocusSlide: () => {}, storage, ...extra };
  const view = await render(<AssistantPanel {...props} />);
  await click(view.host.querySelector('[aria-label="Abrir asistente AI"]'));
  await settle();
  return { ...b, view, storage };
}

describe('assistant panel', () => {
  it('streams a turn, shows its speed, and applies the accepted proposal to the editor', async () => {
    const { view, streams, warmups, storage } = await mount();
    expect(view.host.querySelector('.nuvra-ai__picker button')!.textContent).toBe('GPT 5');
    expect(warmups).toEqual(['openai::gpt-5']);
    expect(storage.getItem('nuvra-ai-chat-warmed-up:openai::gpt-5')).toBe('1');
    editor!.commands.setTextSelection(11);
    await typePrompt(view.host, 'Agrega una frase');
    await click(button(view.host, 'Enviar'));
    expect(streams).toHaveLength(1);
    expect(streams[0].request).toMatchObject({ provider: 'openai', model: 'gpt-5', messages: [{ role: 'user', content: 'Agrega una frase' }] });
    expect(button(view.host, 'Cancelar')).toBeTruthy();

    await act(async () => streams[0].chunk({ provider: 'openai', model: 'gpt-5', content: '<nuvra-action mode="insertAfterSelection"><p>Frase nueva' }));
    // The stream is drawn on the next frame.
    await vi.waitFor(async () => {
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(view.host.querySelector('[data-testid="ai-streaming"]')!.textContent).toContain('Frase nueva');
    }, { timeout: 30_000 });

    await act(async () =>
      streams[0].settle({ response: { content: 'raw', parsed: true, action: { mode: 'insertAfterSelection', content: '<p>Frase nueva.</p>' }, outputTokens: 30, generationMs: 1000 }, durationMs: 1200 }),
    );
    await settle();
    expect(view.host.querySelector('[data-testid="ai-tokens-per-second"]')!.textContent).toBe('30 tok/s');
    expect(view.host.querySelector('[data-testid="ai-status"]')!.getAttribute('data-phase')).toBe('preview');
    await click(button(view.host, 'Aceptar'));
    expect(editor!.getText()).toContain('Frase nueva.');
    expect(view.host.querySelector('[data-testid="ai-status"]')!.textContent).toBe('Cambio aplicado al documento.');
    expect(chatSessions.get('doc-1::document')!.messages.at(-1)!.accepted).toBe(true);
    await view.unmount();
  });

  it.each([
    ['installed', { ok: true, reason: 'documento reemplazado' }, 'Cambio aplicado al documento.', 'true'],
    [
      'refused by the workspace',
      { ok: false, reason: 'documento editorial inválido: blocks[1].id duplicado: x' },
      'No se pudo aplicar el patch: documento editorial inválido: blocks[1].id duplicado: x.',
      'pending',
    ],
  ] as const)('a compiled document %s is reported as such', async (_name, outcome: ApplyResult, status, state) => {
    const handed: DocumentAction[] = [];
    const { view, streams } = await mount({ onDocumentAction: (action) => (handed.push(action), outcome) });
    await typePrompt(view.host, 'Reescribe el documento');
    await click(button(view.host, 'Enviar'));
    const compiledDocument = { schemaVersion: 2, kind: 'document', metadata: { title: 'Doc' }, layout: {}, blocks: [] };
    await act(async () =>
      streams[0].settle({ response: { content: 'raw', parsed: true, action: { mode: 'replaceDocument', content: '<p>Nuevo</p>', compiledDocument } }, durationMs: 10 }),
    );
    await settle();
    await click(button(view.host, 'Aceptar'));
    expect(handed).toHaveLength(1);
    expect(view.host.querySelector('[data-testid="ai-status"]')!.textContent).toBe(status);
    const message = view.host.querySelector('.nuvra-ai__message[data-role="assistant"]')!;
    expect(message.getAttribute('data-accepted')).toBe(state);
    // A refused proposal can still be accepted or rejected.
    expect(!!message.querySelector('.nuvra-ai__decision')).toBe(!outcome.ok);
    expect(!!message.querySelector('[data-state="applied"]')).toBe(outcome.ok);
    await view.unmount();
  });

  it('a second submit cancels the running stream and the sent text comes back', async () => {
    const { view, streams } = await mount();
    await typePrompt(view.host, 'Hola');
    await click(button(view.host, 'Enviar'));
    await click(button(view.host, 'Cancelar'));
    expect(streams[0].cancelled).toBe(true);
    await act(async () => streams[0].fail(new Error('Solicitud cancelada.')));
    await settle();
    expect(view.host.querySelector('[data-testid="ai-status"]')!.textContent).toBe('Solicitud cancelada.');
    expect(view.host.querySelector('textarea')!.value).toBe('Hola');
    await view.unmount();
  });
});
