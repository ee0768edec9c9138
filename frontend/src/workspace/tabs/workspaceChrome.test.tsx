import { act, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { click, render, settle } from '../../shell/account/testHarness';
import { DocumentTabStrip, type DocumentTabItem } from './DocumentTabStrip';
import type { OpenDocument } from '../flows/openDocuments';
import { UnsavedChangesDialog } from '../flows/UnsavedChangesDialog';
import { ColorInput, WorkspaceComboBox } from '../../ui/toolbarControls';
import { useTabClosing, type TabClosing } from './useTabClosing';
import { WorkspaceAppBar } from '../../ui/WorkspaceAppBar';

const q = <T extends Element = HTMLElement>(host: ParentNode, selector: string) => {
  const found = host.querySelector<T>(selector);
  if (!found) throw new Error(`missing ${selector}`);
  return found;
};

function key(target: Element, keyName: string, init: KeyboardEventInit = {}) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: keyName, bubbles: true, ...init }));
  });
}

function setInput(input: HTMLInputElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('WorkspaceAppBar', () => {
  it('shows identity and save state, and disables buttons without their action', async () => {
    const save = vi.fn();
    const undo = vi.fn();
    const view = await render(
      <WorkspaceAppBar kind="spreadsheet" title="Ventas 2025" theme="dark" dirty saveLabel="Guardar (Ctrl+S)" onSave={save} onUndo={undo} redoDisabled onFind={() => {}} findActive />,
    );
    const { host } = view;
    expect(q(host, '.nuvra-appbar__kind').textContent).toBe('Hoja de cálculo');
    expect(q<HTMLImageElement>(host, '.nuvra-appbar__kind-icon').getAttribute('src')).toBe('/icons/nv-sheets.svg');
    expect(q(host, '.nuvra-appbar__title').getAttribute('title')).toBe('Ventas 2025');
    expect(q<HTMLButtonElement>(host, '[aria-label="Ir a inicio"]').disabled).toBe(true);
    expect(q<HTMLButtonElement>(host, '[aria-label="Rehacer"]').disabled).toBe(true);
    expect(q<HTMLButtonElement>(host, '[aria-label="Abrir documento"]').disabled).toBe(true);
    expect(q(host, '[aria-label="Buscar"]').getAttribute('aria-pressed')).toBe('true');
    expect(q(host, '[role="status"]').textContent).toBe('Cambios pendientes');
    await click(q(host, '[aria-label="Deshacer"]'));
    await click(q(host, '[aria-label="Guardar (Ctrl+S)"]'));
    expect([undo.mock.calls.length, save.mock.calls.length]).toEqual([1, 1]);
    await view.unmount();

    const clean = await render(<WorkspaceAppBar kind="note" title="x" theme="light" dirty={false} saveLabel="Guardar" saveDisabled onSave={save} />);
    expect(clean.host.querySelector('[aria-label="Historial"]')).toBeNull();
    expect(clean.host.querySelector('[aria-label="Archivo y vista"]')).toBeNull();
    expect(q(clean.host, '[role="status"]').textContent).toBe('Guardado');
    expect(q<HTMLButtonElement>(clean.host, '[aria-label="Guardar"]').disabled).toBe(true);
    await clean.unmount();
  });
});

describe('DocumentTabStrip', () => {
  const tabs: DocumentTabItem[] = [
    { value: 'a', label: 'Uno', kind: 'document', dirty: false },
    { value: 'b', label: 'Dos', title: '/docs/dos.nuvradoc', kind: 'spreadsheet', dirty: true },
    { value: 'c', label: 'Tres', kind: 'pdf', dirty: false },
  ];

  function Harness({ onClose, onRename }: { onClose(value: string): void; onRename(commit: boolean, draft: string): void }) {
    const [active, setActive] = useState('a');
    const [renaming, setRenaming] = useState<string | null>(null);
    const [draft, setDraft] = useState('');
    return (
      <DocumentTabStrip
        tabs={tabs}
        controlsPanel={tabs.find((tab) => tab.value === active)?.kind === 'document'}
        activeValue={active}
        renamingValue={renaming}
        renameDraft={draft}
        onSelect={setActive}
        onClose={onClose}
        onRenameStart={(value, label) => {
          setRenaming(value);
          setDraft(label);
        }}
        onRenameDraftChange={setDraft}
        onRenameFinish={(commit) => {
          onRename(commit, draft);
          setRenaming(null);
        }}
      />
    );
  }

  it('moves with the keyboard, closes without selecting and renames in place', async () => {
    const onClose = vi.fn();
    const onRename = vi.fn();
    const view = await render(<Harness onClose={onClose} onRename={onRename} />);
    const tabEls = () => Array.from(view.host.querySelectorAll<HTMLElement>('[role="tab"]'));
    expect(tabEls().map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    expect(tabEls()[1].title).toBe('/docs/dos.nuvradoc');
    expect(tabEls()[1].querySelector('[aria-label="Cambios pendientes"]')).not.toBeNull();
    expect(tabEls()[0].getAttribute('aria-controls')).toBe('document-workspace-panel');

    tabEls()[0].focus();
    key(tabEls()[0], 'ArrowLeft');
    expect(tabEls()[2].getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tabEls()[2]);
    // A PDF draws its own surface: no panel to name.
    expect(tabEls().map((t) => t.getAttribute('aria-controls'))).toEqual([null, null, null]);

    await click(q(view.host, '[aria-label="Cerrar Uno"]'));
    expect(onClose).toHaveBeenCalledWith('a');
    expect(tabEls()[2].getAttribute('aria-selected')).toBe('true');

    act(() => {
      tabEls()[1].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    });
    const input = q<HTMLInputElement>(view.host, '[aria-label="Renombrar Dos"]');
    expect(tabEls()[1].getAttribute('draggable')).toBe('false');
    setInput(input, 'Dos bis');
    key(input, 'Escape');
    expect(onRename.mock.calls).toEqual([[false, 'Dos bis']]);
    expect(view.host.querySelector('[aria-label="Renombrar Dos"]')).toBeNull();
    await view.unmount();
    expect((await render(<DocumentTabStrip tabs={[]} activeValue={null} onSelect={() => {}} onClose={() => {}} />)).host.innerHTML).toBe('');
  });
});

describe('toolbar controls', () => {
  it('commits a combo box value on an option, on leaving (trimmed) and restores on Escape or blank', async () => {
    const onCommit = vi.fn();
    const view = await render(
      <>
        <WorkspaceComboBox value="12" options={['10', '12', '14']} label="Tamaño" onCommit={onCommit} />
        <ColorInput value="#ff0000" label="Color de texto" variant="text" onChange={() => {}} />
      </>,
    );
    const input = q<HTMLInputElement>(view.host, 'input[aria-label="Tamaño"]');
    expect(input.getAttribute('list')).toMatch(/^workspace-combo-/);
    expect(view.host.querySelectorAll('datalist option')).toHaveLength(3);
    setInput(input, '14');
    expect(onCommit).toHaveBeenLastCalledWith('14');
    // Typed, a listed size waits for Enter.
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '10');
      input.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: '0' }));
    });
    expect(onCommit).toHaveBeenCalledTimes(1);
    key(input, 'Enter');
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(onCommit).toHaveBeenLastCalledWith('10');
    setInput(input, ' 15 ');
    act(() => input.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(onCommit).toHaveBeenLastCalledWith('15');
    setInput(input, '   ');
    act(() => input.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(input.value).toBe('12');
    setInput(input, '9');
    key(input, 'Escape');
    expect(input.value).toBe('12');
    expect(onCommit).toHaveBeenCalledTimes(3);
    expect(q(view.host, 'input[type="color"]').getAttribute('aria-label')).toBe('Color de texto');
    await view.unmount();
  });

  it('applies once when applying moves the focus away at once', async () => {
    let input: HTMLInputElement | null = null;
    // As the editor's command does in WebKit: the field loses the focus inside the commit.
    const onCommit = vi.fn(() => void input!.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    const view = await render(<WorkspaceComboBox value="12" options={['10', '12', '14']} label="Tamaño" onCommit={onCommit} />);
    input = q<HTMLInputElement>(view.host, 'input[aria-label="Tamaño"]');
    setInput(input, '14');
    setInput(input, '16');
    key(input, 'Enter');
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(onCommit.mock.calls).toEqual([['14'], ['16']]);
    await view.unmount();
  });
});

describe('closing tabs with the unsaved-changes dialog', () => {
  const docs: OpenDocument[] = [
    { id: 'a', title: 'A', path: '', lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, version: 1 },
    { id: 'b', title: 'B', path: '/b.nuvradoc', lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, version: 1, revision: 2, savedRevision: 1 },
    { id: 'c', title: 'C', path: '', lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, version: 1 },
  ];

  it('closes clean tabs at once and asks first for dirty ones', async () => {
    let api!: TabClosing;
    const saveNativeDocumentAt = vi.fn(async () => ({ path: '', title: '', document: '' }));
    const statuses: string[] = [];
    const loaded: string[] = [];
    function Shell() {
      const [documents, setDocuments] = useState(docs);
      const [activeId, setActiveId] = useState<string | null>('b');
      const [saving, setSaving] = useState(false);
      api = useTabClosing({
        documents,
        activeId,
        live: { title: 'B vivo', path: '/b.nuvradoc', pageCount: 1, version: 1 },
        saving,
        isDirty: (r) => (r.revision ?? 0) !== (r.savedRevision ?? 0),
        setDocuments,
        setActiveId,
        loadDocument: (r) => {
          loaded.push(r.id);
          setActiveId(r.id);
        },
        buildNativeDocument: () => ({ schemaVersion: 2, kind: 'document', metadata: { title: 'B' }, layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' }, blocks: [], assets: {}, extensions: {} }) as never,
        onLastTabClosed: () => {},
        addRecent: () => {},
        setSaving,
        setStatus: (s) => statuses.push(s),
        adapterDocuments: { saveNativeDocumentAt } as never,
      });
      return (
        <>
          <p id="ids">{documents.map((d) => d.id).join(',')}</p>
          {api.promptRecord ? (
            <UnsavedChangesDialog open title={api.promptRecord.title} saving={saving} canSave onCancel={api.cancelClose} onDiscard={api.discardAndClose} onSave={() => void api.saveAndClose()} />
          ) : null}
        </>
      );
    }
    const view = await render(<Shell />);
    const ids = () => q(view.host, '#ids').textContent;

    act(() => api.requestClose('b'));
    expect(q(view.host, 'h2').textContent).toBe('¿Qué quieres hacer con “B vivo”?');
    await click(Array.from(view.host.querySelectorAll('button')).find((b) => b.textContent === 'Guardar')!);
    await settle();
    expect(saveNativeDocumentAt).toHaveBeenCalledTimes(1);
    expect(statuses.at(-1)).toBe('Guardado cancelado');
    expect(ids()).toBe('a,b,c');
    expect(view.host.querySelector('[role="dialog"]')).not.toBeNull();

    await click(Array.from(view.host.querySelectorAll('button')).find((b) => b.textContent === 'Eliminar cambios')!);
    expect(ids()).toBe('a,c');
    expect(loaded).toEqual(['c']);
    expect(view.host.querySelector('[role="dialog"]')).toBeNull();

    act(() => api.requestClose('c'));
    expect([ids(), loaded.at(-1)]).toEqual(['a', 'a']);
    await view.unmount();
  });
});
