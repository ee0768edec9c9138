import { Editor } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { newDocument, validateDocument } from '../document/nativeDocument';
import type { Block, NativeDocument } from '../document/types';
import { editorExtensions } from '../editor/schema';
import { deriveSlides } from '../slides/slideModel';
import type { DocumentAction } from './types';
import { runWorkspaceApply } from './useAssistantApply';
import { applyActionToWorkspace, type ApplicableDocument, type WorkspaceState } from './workspaceApply';

const NOW = new Date('2025-03-04T05:06:07.000Z');
const PREFIX = `ai-${NOW.getTime().toString(36)}-`;
const PNG = { mime: 'image/png', storage: 'embedded', data: 'iVBORw0KGgo=' };
const text = (id: string, t: string, extra: Partial<Block> = {}): Block => ({ id, type: 'paragraph', content: [{ text: t }], ...extra });

function baseDocument(): NativeDocument {
  const doc = newDocument('Informe', new Date(0));
  doc.blocks = [text('b1', 'Texto existente'), { id: 'b2', type: 'image', image: { assetId: 'img1', alt: 'foto' } }];
  doc.assets = { img1: PNG };
  doc.extensions = { keep: 1, shared: 'base' };
  return doc;
}

function compiledDocument(): NativeDocument {
  const doc = newDocument('Compilado', new Date(0));
  doc.blocks = [
    { id: 'b1', type: 'heading', level: 1, content: [{ text: 'Indice' }] },
    text('b2', 'Capitulo', { attrs: { styleRole: 'toc-entry', tocTargetId: 'h2' } }),
    { id: 'b3', type: 'pageBreak' },
    { id: 'h2', type: 'heading', level: 1, content: [{ text: 'Capitulo' }] },
    { id: 'b5', type: 'image', image: { assetId: 'img1', alt: 'grafica' } },
  ];
  doc.assets = { img1: { ...PNG, data: 'AAAA' } };
  doc.extensions = { ai: { skillId: 'research-report' }, shared: 'compiled' };
  return doc;
}

function presentationDocument(): NativeDocument {
  const doc = newDocument('Deck', new Date(0));
  doc.kind = 'presentation';
  doc.blocks = [
    { id: 's1', type: 'heading', level: 1, content: [{ text: 'Portada' }] },
    { id: 'c1', type: 'component', componentId: 'callout', version: 99, props: { title: 'Clave', bogus: true }, fallbackAssetId: 'fb1' },
    { id: 'c2', type: 'component', componentId: 'no-such-component', version: 1 },
  ];
  doc.assets = { fb1: PNG };
  doc.extensions = { presentation: { blockOverrides: { s1: { hidden: false } } } };
  return doc;
}

interface Tab extends ApplicableDocument {
  path: string;
}

function state(over: Partial<WorkspaceState<Tab>> = {}, tab: Partial<Tab> = {}): WorkspaceState<Tab> {
  const record: Tab = { id: 'doc-1', title: 'Mi informe', path: '/tmp/a.nuvradoc', nativeDocument: baseDocument(), contentKind: 'document', pageCount: 1, version: 3, ...tab };
  return { openDocuments: [record], activeId: 'doc-1', title: 'Nuvra', viewMode: 'document', editorAlive: false, ...over };
}

const ids = (blocks: Block[]) => blocks.map((b) => b.id);

describe('refusals and no-op outcomes', () => {
  const compiled = compiledDocument();
  const broken = { ...compiled, blocks: [text('x', 'a'), text('x', 'b')] };
  it.each<[string, WorkspaceState<Tab>, DocumentAction, boolean, string]>([
    ['blank content', state(), { mode: 'insertAfterSelection', content: ' ' }, false, 'contenido vacio'],
    ['answer', state(), { mode: 'answer', content: 'hola' }, true, 'respuesta conversacional'],
    ['no active document', state({ activeId: null }), { mode: 'replaceDocument', content: 'x' }, false, 'no hay documento activo'],
    ['active id not open', state({ activeId: 'doc-9' }), { mode: 'replaceDocument', content: 'x' }, false, 'no encontre la sesion activa doc-9'],
    [
      'preflight error',
      state(),
      { mode: 'replaceDocument', content: '', compiledDocument: compiled, preflight: { status: 'error', estimatedPageCount: 2, issues: [{ code: 'x', severity: 'error', message: 'faltan fuentes' }] } },
      false,
      'faltan fuentes',
    ],
    ['invalid compiled document', state(), { mode: 'replaceDocument', content: '', compiledDocument: broken }, false, 'documento editorial inválido: blocks[1].id duplicado: x'],
    ['editor already holds the change', state({ editorAlive: true }), { mode: 'replaceSelection', content: 'x' }, true, 'documento sincronizado por el editor activo'],
    ['a note in the editor', state({ editorAlive: true }, { contentKind: 'note' }), { mode: 'deleteSelection', content: '' }, true, 'apunte sincronizado por el editor activo'],
    ['fallback with nothing to insert', state(), { mode: 'insertAfterSelection', content: '<script>x()</script>' }, false, 'no se generaron bloques para insertar'],
  ])('%s', (_name, input, action, okExpected, reason) => {
    const before = JSON.stringify(input);
    const outcome = applyActionToWorkspace(input, action, NOW);
    expect({ ok: outcome.ok, reason: outcome.reason }).toEqual({ ok: okExpected, reason });
    expect(outcome.change).toBeUndefined();
    expect(JSON.stringify(input)).toBe(before);
  });
});

describe('compiled documents', () => {
  it('appends after a non-empty base without losing or clashing anything', () => {
    const input = state();
    const outcome = applyActionToWorkspace(input, { mode: 'insertAfterSelection', content: '', compiledDocument: compiledDocument() }, NOW);
    expect(outcome).toMatchObject({ ok: true, reason: 'documento editorial compilado y aplicado' });
    const result = outcome.change!.document.nativeDocument!;
    const base = baseDocument();
    expect(result.blocks.slice(0, 2)).toEqual(base.blocks);
    const added = result.blocks.slice(2);
    expect(ids(added)).toEqual(['b1', 'b2', 'b3', 'h2', 'b5'].map((id) => PREFIX + id));
    expect(result.assets).toEqual({ img1: PNG, [`${PREFIX}img1`]: { ...PNG, data: 'AAAA' } });
    expect(added[4].image?.assetId).toBe(`${PREFIX}img1`);
    expect(added[1].attrs).toMatchObject({ tocTargetId: `${PREFIX}h2`, tocPageNumber: 2 });
    expect(result.extensions).toEqual({ keep: 1, shared: 'compiled', ai: { skillId: 'research-report' } });
    expect(result.metadata).toMatchObject({ title: 'Informe', updatedAt: NOW.toISOString() });
    expect(validateDocument(result)).toEqual([]);
    expect(outcome.change).toMatchObject({ pageCount: 2, documentVersion: 4, viewMode: 'document' });
    expect(outcome.change!.document).toMatchObject({ id: 'doc-1', path: '/tmp/a.nuvradoc', version: 4, pageCount: 2 });
    expect(outcome.change!.html).toContain('Texto existente');
    expect(outcome.change!.editorContent).toBeUndefined();
  });

  it.each<[string, DocumentAction['mode'], NativeDocument | null]>([
    ['replaces the document', 'replaceDocument', baseDocument()],
    ['replaces an empty base even when inserting', 'insertAfterSelection', newDocument('x', new Date(0))],
    ['replaces when the tab has no native document yet', 'insertAfterSelection', null],
  ])('%s', (_name, mode, nativeDocument) => {
    const outcome = applyActionToWorkspace(state({ editorAlive: true }, { nativeDocument }), { mode, content: '', compiledDocument: compiledDocument() }, NOW);
    const result = outcome.change!.document.nativeDocument!;
    expect(ids(result.blocks)).toEqual(['b1', 'b2', 'b3', 'h2', 'b5']);
    expect(result.metadata.title).toBe('Mi informe');
    expect(result.metadata.updatedAt).toBe(NOW.toISOString());
    expect(result.blocks[1].attrs?.tocPageNumber).toBe(2);
    expect(outcome.change!.editorContent?.type).toBe('doc');
  });

  it.each([
    ['document', 'presentation'],
    ['index', 'presentation'],
    ['split', 'split'],
  ] as const)('adopts a compiled presentation from the %s view', (viewMode, expected) => {
    const outcome = applyActionToWorkspace(state({ viewMode }), { mode: 'replaceDocument', content: 'Resumen', compiledDocument: presentationDocument() }, NOW);
    expect(outcome.reason).toBe('presentación compilada y aplicada');
    const deck = outcome.change!.document.nativeDocument!;
    expect(outcome.change!.viewMode).toBe(expected);
    expect(deck.kind).toBe('presentation');
    expect(deck.blocks[1]).toMatchObject({ type: 'component', componentId: 'callout', version: 1, props: { title: 'Clave' } });
    expect(deck.blocks[1].props).not.toHaveProperty('bogus');
    expect(deck.blocks[2]).toMatchObject({ id: 'c2', type: 'paragraph' });
    expect(deriveSlides(deck).length).toBeGreaterThan(0);
  });

  it('keeps a presentation appended to a document pointing at its own assets and blocks', () => {
    const outcome = applyActionToWorkspace(state(), { mode: 'insertAfterSelection', content: '', compiledDocument: presentationDocument() }, NOW);
    const result = outcome.change!.document.nativeDocument!;
    expect(validateDocument(result)).toEqual([]);
    expect(result.blocks[3]).toMatchObject({ id: `${PREFIX}c1`, fallbackAssetId: `${PREFIX}fb1` });
    expect(result.extensions?.presentation).toEqual({ blockOverrides: { [`${PREFIX}s1`]: { hidden: false } } });
    expect(new Set(ids(result.blocks)).size).toBe(result.blocks.length);
  });
});

describe('fallback without an editor', () => {
  const apply = (mode: DocumentAction['mode'], content: string, tab: Partial<Tab> = {}) =>
    applyActionToWorkspace(state({}, tab), { mode, content }, NOW).change!.document.nativeDocument!;

  it('appends the content as new blocks after the old ones', () => {
    const result = apply('insertAfterSelection', '<h2>Nuevo</h2><p>uno <strong>dos</strong></p>');
    expect(result.blocks.slice(0, 2)).toEqual(baseDocument().blocks);
    expect(result.blocks.slice(2).map((b) => [b.id, b.type, b.content?.map((r) => r.text).join('')])).toEqual([
      [`${PREFIX}1`, 'heading', 'Nuevo'],
      [`${PREFIX}2`, 'paragraph', 'uno dos'],
    ]);
    expect(result.assets).toEqual({ img1: PNG });
  });

  it.each<[string, DocumentAction['mode'], string, Partial<Tab>, string[]]>([
    ['replaces for replaceDocument', 'replaceDocument', 'solo\n\nesto', {}, ['solo', 'esto']],
    ['keeps the old blocks for deleteSelection', 'deleteSelection', '', {}, ['Texto existente', '']],
    ['starts a new document when the tab has none', 'replaceSelection', 'hola', { nativeDocument: null }, ['hola']],
    ['reads a note as Markdown', 'insertAfterSelection', '- punto', { contentKind: 'note', nativeDocument: null }, ['punto']],
  ])('%s', (_name, mode, content, tab, texts) => {
    const result = apply(mode, content, tab);
    expect(result.blocks.map((b) => (b.content ?? []).map((r) => r.text ?? '').join(''))).toEqual(texts);
    expect(result.metadata).toMatchObject({ title: 'Mi informe', updatedAt: NOW.toISOString() });
  });
});

describe('applying through the host', () => {
  it('loads an installed document into the live editor as an edit and hands the change over', () => {
    const editor = new Editor({ extensions: editorExtensions(), content: '<p>viejo</p>' });
    let updates = 0;
    editor.on('update', () => updates++);
    const committed: unknown[] = [];
    const input = state();
    const result = runWorkspaceApply(
      { editor, readWorkspace: () => input, commit: (change) => committed.push(change), now: () => NOW },
      { mode: 'replaceDocument', content: '', compiledDocument: compiledDocument() },
    );
    expect(result).toEqual({ ok: true, reason: 'documento editorial compilado y aplicado' });
    expect(editor.getText()).toContain('Capitulo');
    expect(editor.getText()).not.toContain('viejo');
    expect(updates).toBeGreaterThan(0);
    expect(committed).toHaveLength(1);
    editor.destroy();
  });
});
