import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import { isUnfolding, stateForEntry } from '../../editor/extensions/unfolding';
import { formatTokensPerSecond, isIncomplete, messageHtml, phaseAt, streamingContent, tokensPerSecond, waitingText } from './answer';
import { deckModelMessage, providerLabel, type PanelModel } from '../../platform/modelCatalog';
import { catalogStatusText, keptSelection, modelClass, normaliseCatalog } from './catalog';
import { captureEditorContext } from './editorContext';
import { buildChatRequest, historySize, maxTokensFor, temperatureFor, writerChatRequest, writerQuickRequest, type TurnInput } from './request';
import { chatSessions, deckTopics, forgetDocumentChats, setDeckTopic, emptySession, type ChatMessage } from './session';
import { offeredSkill, skillsFor } from './skills';

const model = (fields: Partial<PanelModel>): PanelModel => ({
  id: 'm',
  name: 'M',
  provider: 'openai',
  ready: true,
  availability: 'available',
  parameters: '',
  supports: [],
  contextWindow: 0,
  ...fields,
});

const LOCAL_SMALL = model({ id: 'qwen-1.5b', provider: 'ollama', parameters: '1.5B', contextWindow: 8192 });
const LOCAL_7B = model({ id: 'qwen-7b', provider: 'lmstudio', parameters: '7B', contextWindow: 8192 });

describe('model classes and skills', () => {
  it.each([
    [LOCAL_SMALL, 'local', 'local-assist'],
    [LOCAL_7B, 'focus', 'focus-assist'],
    [model({ id: 'nuvra-focus-v1', provider: 'nuvra' }), 'focus', 'focus-assist'],
    [model({ id: 'tiny', provider: 'ollama', supports: ['research'] }), 'focus', 'focus-assist'],
    [model({ id: 'gpt-5', provider: 'openai' }), 'api', 'auto'],
  ])('%o is %s with %s first', (m, kind, first) => {
    expect(modelClass(m)).toBe(kind);
    expect(skillsFor('document', m)[0].id).toBe(first);
  });

  it('offers the deck skill in the presentation modes and falls back to the first row', () => {
    expect(skillsFor('split', LOCAL_SMALL).map((s) => s.id)).toEqual(['presentation-deck']);
    expect(offeredSkill('document', LOCAL_SMALL, 'academic-essay')).toBe('local-assist');
    expect(offeredSkill('document', null, 'academic-essay')).toBe('academic-essay');
  });

  it.each([
    [null, 'Configura un modelo de alta capacidad por API para diseñar presentaciones.'],
    [LOCAL_7B, 'Las presentaciones usan modelos de alta capacidad por API (OpenAI, DeepSeek u OpenCode Go), no modelos locales.'],
    [model({ id: 'glm-flash', provider: 'opencode-go' }), '“glm-flash” prioriza velocidad. Para presentaciones, Flash sólo está habilitado con DeepSeek.'],
    [model({ id: 'deepseek-v4-flash', provider: 'deepseek' }), ''],
    [model({ id: 'gpt-5-mini', provider: 'openai' }), '“gpt-5-mini” prioriza velocidad o una tarea especializada. Elige un modelo general o de razonamiento de alta capacidad.'],
    [model({ id: 'gpt-5', provider: ' OpenAI ' }), ''],
  ])('deck test of %o', (m, message) => {
    expect(deckModelMessage(m)).toBe(message);
  });

  it('labels providers', () => {
    expect(['nuvra-writer', 'lmstudio', 'mistral'].map(providerLabel)).toEqual(['Nuvra Cloud', 'LM Studio', 'mistral']);
  });
});

describe('catalog', () => {
  const raw = {
    status: 'partial',
    suggestedModelId: 'gone',
    providers: [{ id: 'nuvra-writer', name: 'X' }, { id: 'ollama', name: 'Ollama', error: 'sin conexión' }],
    models: [
      { id: 'nuvra-writer-v1', name: 'Nuvra Writer', provider: 'nuvra', availability: 'available', ready: false },
      { id: 'glm-flash', name: 'GLM', provider: 'opencode-go', ready: true },
      { id: 'gpt-5', name: 'GPT', provider: 'openai', ready: true },
    ],
  };

  it('makes the cloud writer ready and keeps only deck-capable models for slides', () => {
    const doc = normaliseCatalog(raw, 'document');
    expect(doc.models[0]).toMatchObject({ provider: 'nuvra-writer', ready: true, state: 'ready' });
    expect(doc.providers.at(-1)).toMatchObject({ id: 'nuvra-writer', name: 'Nuvra Writer' });
    expect(doc.providers.filter((p) => p.id === 'nuvra-writer')).toHaveLength(1);
    expect(doc.status).toBe('ready');
    expect(doc.suggestedModelId).toBe('nuvra-writer-v1');
    const deck = normaliseCatalog(raw, 'presentation');
    expect(deck.models.map((m) => m.id)).toEqual(['gpt-5']);
    expect(keptSelection(deck, 'glm-flash')).toBe('gpt-5');
    expect(keptSelection(doc, 'glm-flash')).toBe('glm-flash');
  });

  it.each([
    [{ status: 'unavailable', providers: [], models: [] }, 'document', 'No se encontraron modelos. Toca "Actualizar" o revisa Ollama / API key.'],
    [{ status: 'unavailable', providers: [], models: [] }, 'split', 'Configura OpenAI o DeepSeek para diseñar presentaciones con calidad alta.'],
    [{ status: 'x', providers: [{ id: 'ollama', name: 'Ollama', error: 'caído', errorCode: 'user-message' }, { id: 'openai', name: 'OpenAI', error: 'sin clave', errorCode: 'user-message' }], models: [{ id: 'a', ready: false }] }, 'document', 'Modelos sin estado listo. Ollama: caído | OpenAI: sin clave'],
    [{ status: 'x', providers: [], models: [{ id: 'a', ready: false }] }, 'document', 'Hay modelos detectados pero ninguno esta listo para usar.'],
    [
      { status: 'x', providers: [{ id: 'lmstudio', name: 'lmstudio', error: 'context deadline exceeded', errorCode: 'deadline' }], models: [{ id: 'a', ready: false }] },
      'document',
      'Modelos sin estado listo. LM Studio: El servicio tardó demasiado en responder. Inténtalo de nuevo en unos segundos.',
    ],
    [{ status: 'x', providers: [], models: [{ id: 'a', ready: true }] }, 'document', ''],
  ])('status line of %o in %s', (catalog, mode, text) => {
    expect(catalogStatusText(normaliseCatalog(catalog, mode), mode)).toBe(text);
  });
});

describe('chat request', () => {
  const context = { selection: { from: 1, to: 5, text: '  uno ' }, currentBlock: null, excerpt: 'E', outline: 'O', styleSummary: 'S', totalCharCount: 9 };
  const history: ChatMessage[] = Array.from({ length: 30 }, (_, i) => ({ id: `m${i}`, role: i % 2 ? 'assistant' : 'user', content: `c${i}`, timestamp: i }));
  const input = (m: PanelModel, skillId: string): TurnInput => ({ model: m, skillId, history, prompt: 'nuevo', context, title: 'T', mode: 'document', fileKind: 'nuvradoc', activeSlide: 1 });

  it.each([
    ['1.5B local rewrite', LOCAL_SMALL, 'local-rewrite', 1400, 0.2, 4],
    ['7B focus draft', LOCAL_7B, 'focus-draft', 2192, 0.45, 8],
    ['7B focus summary', LOCAL_7B, 'focus-summary', 2192, 0.2, 8],
    ['local study with a big window', model({ provider: 'ollama', contextWindow: 32768 }), 'local-study', 1800, 0.45, 4],
    ['API without a window', model({}), 'academic-essay', 12000, 0.2, 20],
    ['API with 128000', model({ contextWindow: 128000 }), 'auto', 16000, 0.2, 20],
    ['API with 4096', model({ contextWindow: 4096 }), 'auto', 4000, 0.2, 20],
  ])('%s', (_name, m, skill, tokens, temperature, size) => {
    expect(maxTokensFor(m, skill)).toBe(tokens);
    expect(temperatureFor(m, skill)).toBe(temperature);
    expect(historySize(m)).toBe(size);
    const request = buildChatRequest(input(m, skill));
    const messages = request.messages as { role: string; content: string }[];
    expect(messages).toHaveLength(size + 1);
    expect(messages.at(-1)).toEqual({ role: 'user', content: 'nuevo' });
    expect(request).toMatchObject({ provider: m.provider, model: m.id, topP: 0.9, maxTokens: tokens, temperature });
    expect(request.buildSystem).toMatchObject({ selection: 'uno', currentBlock: '', skillId: skill, compact: m.provider !== 'openai' });
  });

  it('gives the writer the recent conversation and the current request', () => {
    const request = writerChatRequest(
      [
        { role: 'user', content: 'hola' },
        { role: 'assistant', content: 'qué tal' },
        { role: 'user', content: 'escribe' },
      ],
      { ...context, selection: null, currentBlock: { from: 0, to: 3, text: 'bloque' } },
      '',
      'markdown',
      'id-1',
      'es-MX',
    );
    expect(request).toEqual({
      requestId: 'id-1',
      action: 'generate',
      instruction: 'CONVERSACIÓN RECIENTE:\nUsuario: hola\nAsistente: qué tal\n\nSOLICITUD ACTUAL:\nescribe',
      document: { title: 'Documento', kind: 'markdown' },
      selection: { text: 'bloque' },
      knowledgeScope: 'selection',
      locale: 'es-MX',
    });
  });

  it.each([
    ['spelling', 'fix_grammar', undefined, 'selection'],
    ['formal', 'custom', 'Reescribe el texto en un tono formal y profesional, sin cambiar su significado, datos ni idioma.', 'selection'],
    ['research', 'explain', 'Explica el texto con información actual y citas de fuentes web fiables.', 'web'],
    ['vault', 'explain', 'Explica el texto usando únicamente los fragmentos relevantes del Vault.', 'vault'],
  ] as const)('writer quick action %s', (kind, action, instruction, scope) => {
    const request = writerQuickRequest(kind, 'texto', 'T', true, 'r', 'es', kind === 'vault' ? [{ id: 'vault-n-0', kind: 'vault', title: 'N', excerpt: 'x' }] : []);
    expect(request).toMatchObject({ action, knowledgeScope: scope, document: { title: 'T', kind: 'markdown' }, selection: { text: 'texto' } });
    expect(request.instruction).toBe(instruction);
    expect('sources' in request).toBe(kind === 'vault');
  });
});

describe('answers', () => {
  it.each([
    ['<p>html válido.</p>', true],
    ['— Markdown puro:', true],
    ['CONTENIDO', true],
    ['<p>html válido y más palabras</p>', false],
  ])('content %s is incomplete: %s', (content, expected) => {
    expect(isIncomplete(true, { mode: 'insertAfterSelection', content })).toBe(expected);
    expect(isIncomplete(true, { mode: 'answer', content })).toBe(false);
    expect(isIncomplete(false, { mode: 'replaceDocument', content })).toBe(false);
  });

  it('measures tokens per second from the generation time, else the measured one', () => {
    expect(tokensPerSecond(60, 1500, 9000)).toBe(40);
    expect(tokensPerSecond(10, 0, 2000)).toBe(5);
    expect(tokensPerSecond(0, 1000, 1000)).toBeUndefined();
    expect([40, 9.96, 5].map(formatTokensPerSecond)).toEqual(['40 tok/s', '10.0 tok/s', '5.0 tok/s']);
  });

  it('tells the waiting phase by the clock', () => {
    expect([0, 2.9, 3, 8, 19, 20, 90].map(phaseAt)).toEqual(['sending', 'sending', 'loadingModel', 'thinking', 'thinking', 'elaborating', 'elaborating']);
    expect(waitingText('thinking', 12_400)).toBe('Pensando tu respuesta (12s)');
    expect(waitingText('sending', 100)).toBe('Enviando al modelo (1s)');
  });

  it.each([
    ['an envelope still open', '<nuvra-action mode="answer"><p>Hola</p><p>mun', '<p>Hola</p><p>mun'],
    ['a closed envelope with trailing text', '```html\n<nuvra-action mode="x">cuerpo</nuvra-action> fin', 'cuerpo'],
    ['a plan and content', '<nuvra-action mode="x"><nuvra-plan>{"a":1}</nuvra-plan><nuvra-content><h1>T</h1></nuvra-content>', '<h1>T</h1>'],
    ['the opening tag arriving', '<nuvra-act', ''],
    ['a half-written closing tag', '<nuvra-action mode="x">texto</nuvra-ac', 'texto'],
    ['a JSON action', '{"mode":"answer","content":"línea\\nuno \\"dos\\"', 'línea\nuno "dos"'],
    ['plain text', 'solo texto', 'solo texto'],
  ])('streaming preview of %s', (_name, raw, expected) => {
    expect(streamingContent(raw)).toBe(expected);
  });

  it('renders message HTML by format', () => {
    expect(messageHtml('uno\n\ndos\ntres <3', false)).toBe('<p>uno</p><p>dos<br>tres &lt;3</p>');
    expect(messageHtml('# T\n\n- a', true)).toBe('<h1>T</h1><ul><li>a</li></ul>');
    expect(messageHtml('<p onclick="x()">a</p><img src="x">', false)).toBe('<p>a</p>');
    expect(messageHtml('  ', false)).toBe('');
  });
});

describe('sessions', () => {
  it('forgets every mode of a closed document', () => {
    chatSessions.set('doc-1::document', emptySession('auto'));
    chatSessions.set('doc-1::presentation', emptySession('presentation-deck'));
    chatSessions.set('doc-10::document', emptySession('auto'));
    setDeckTopic('doc-1::presentation', 'Tema');
    forgetDocumentChats('doc-1');
    expect([...chatSessions.keys()]).toEqual(['doc-10::document']);
    expect(deckTopics.size).toBe(0);
  });
});

describe('editor context', () => {
  let editor: Editor | undefined;
  afterEach(() => editor?.destroy());

  it('captures excerpt, outline, style summary and the current block', () => {
    editor = new Editor({
      extensions: editorExtensions(),
      content:
        '<h1>Título</h1><p>Primer <span style="font-family: Lora; color: #ff0000">párrafo</span></p><h2> </h2><ul><li><p>punto</p></li></ul>' +
        '<div data-page-break="true"></div><h2>Segundo</h2><img src="a.png"><table><tbody><tr><td><p>c</p></td></tr><tr><td><p>d</p></td></tr></tbody></table>',
    });
    editor.commands.setTextSelection(10);
    const context = captureEditorContext(editor);
    expect(context.selection).toBeNull();
    expect(context.currentBlock).toMatchObject({ text: 'Primer párrafo' });
    expect(context.outline).toBe('- H1: Título\n- Salto de página 1\n  - H2: Segundo\n- Imagen 1: sin alt\n- Tabla 1: 2 filas');
    expect(context.excerpt).toContain('punto\n\n\n[SALTO_DE_PAGINA]\n\n\nSegundo');
    expect(context.styleSummary).toMatch(/^3 títulos, \d+ párrafos, 1 listas; fuentes: Lora; colores: #ff0000/);
    editor.commands.setTextSelection({ from: 1, to: 7 });
    expect(captureEditorContext(editor).selection).toEqual({ from: 1, to: 7, text: 'Título' });
  });

  it('reads a long document whole while it is still entering the editor', () => {
    editor = new Editor({ extensions: editorExtensions(), content: null });
    const blocks = Array.from({ length: 300 }, (_, i) => ({ type: 'paragraph', content: [{ type: 'text', text: `Bloque ${i}. ${'texto '.repeat(80)}` }] }));
    editor.view.updateState(stateForEntry({ type: 'doc', content: [...blocks, { type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: 'Anexo' }] }] }, editor.state));
    expect(isUnfolding(editor.state)).toBe(true);
    const context = captureEditorContext(editor);
    expect(context.outline).toBe('- H1: Anexo');
    expect(context.totalCharCount).toBe(blocks.reduce((sum, b) => sum + b.content[0].text.length + 1, 0) + 'Anexo'.length);
  });
});
