import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import { click, render } from '../../platform/testHarness';
import { DocumentHeader, type DocumentHeaderProps } from './DocumentHeader';
import { PopoverPanel } from '../../ui/Popover';

let editor: Editor | undefined;
afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

function props(overrides: Partial<DocumentHeaderProps> = {}): DocumentHeaderProps {
  return {
    kind: 'document',
    contentKind: 'document',
    title: 'Informe',
    theme: 'light',
    viewMode: 'document',
    dirty: false,
    saveLabel: 'Guardar',
    saveDisabled: false,
    editor: null,
    layout: null,
    fonts: ['Nunito Sans', 'Georgia'],
    defaults: { fontFamily: 'Nunito Sans', fontSize: '12px', color: '#1f1f1f' },
    chromeTarget: null,
    findActive: false,
    onHome: vi.fn(),
    onNewDocument: vi.fn(),
    onOpen: vi.fn(),
    onFind: vi.fn(),
    onToggleTheme: vi.fn(),
    onSave: vi.fn(),
    onViewModeChange: vi.fn(),
    onPageSetup: vi.fn(),
    onChromeTargetChange: vi.fn(),
    ...overrides,
  };
}

const byLabel = (host: ParentNode, label: string) => host.querySelector<HTMLElement>(`[aria-label="${label}"]`);
const tabs = (host: ParentNode) => [...host.querySelectorAll('[aria-label="Cinta de opciones"] [role="tab"]')].map((tab) => tab.textContent);

describe('document header', () => {
  it('offers the export formats of the view and runs the chosen one', async () => {
    for (const [viewMode, names] of [
      ['document', ['Guardar', 'Guardar como Nuvra', 'Exportar DOCX', 'Exportar PDF']],
      ['split', ['Guardar', 'Guardar como Nuvra', 'Exportar PPTX', 'Exportar PDF']],
    ] as const) {
      const onSave = vi.fn();
      const view = await render(<DocumentHeader {...props({ viewMode, onSave })} />);
      await click(byLabel(view.host, 'Guardar y exportar'));
      const menu = byLabel(view.host, 'Elige el formato')!;
      expect([...menu.querySelectorAll('[role="menuitem"]')].map((entry) => entry.getAttribute('aria-label'))).toEqual(names);
      await click(byLabel(menu, names[2]));
      expect(onSave).toHaveBeenCalledWith(viewMode === 'split' ? 'pptx-as' : 'docx-as');
      expect(byLabel(view.host, 'Elige el formato')).toBeNull();
      // The primary button saves at once.
      await click(view.host.querySelector('button.nuvra-appbar__save[aria-label="Guardar"]'));
      expect(onSave).toHaveBeenLastCalledWith('native');
      await view.unmount();
    }
  });

  it('drops the Disposición tab for notes and falls back to Inicio', async () => {
    const view = await render(<DocumentHeader {...props()} />);
    expect(tabs(view.host)).toEqual(['Inicio', 'Insertar', 'Disposición']);
    await click(byLabel(view.host, 'Cinta de opciones')!.querySelectorAll('[role="tab"]')[2]);
    expect(view.host.querySelector('[data-ribbon]')?.getAttribute('data-ribbon')).toBe('disposicion');
    await act(async () => view.root.render(<DocumentHeader {...props({ contentKind: 'note', kind: 'note' })} />));
    expect(tabs(view.host)).toEqual(['Inicio', 'Insertar']);
    expect(view.host.querySelector('[data-ribbon]')?.getAttribute('data-ribbon')).toBe('inicio');
    await view.unmount();
  });

  it('changes the view and opens page setup from the settings popover', async () => {
    const onViewModeChange = vi.fn();
    const onPageSetup = vi.fn();
    const view = await render(<DocumentHeader {...props({ onViewModeChange, onPageSetup })} />);
    await click(byLabel(view.host, 'Configuración del documento'));
    const panel = byLabel(view.host, 'Vista y preferencias')!;
    expect(panel.textContent).toContain('Claro');
    await click([...panel.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Índice'))!);
    expect(onViewModeChange).toHaveBeenCalledWith('index');
    expect(byLabel(view.host, 'Vista y preferencias')).toBeNull();
    await click(byLabel(view.host, 'Configuración del documento'));
    await click([...byLabel(view.host, 'Vista y preferencias')!.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Configurar página'))!);
    expect(onPageSetup).toHaveBeenCalledWith('page');
    await view.unmount();
  });

  it('follows the editor: marks shown active, undo enabled after a change, controls off without an editor', async () => {
    const idle = await render(<DocumentHeader {...props()} />);
    expect((byLabel(idle.host, 'Negrita') as HTMLButtonElement).disabled).toBe(true);
    // There already, so that the bar does not move when the editor comes.
    expect((byLabel(idle.host, 'Deshacer') as HTMLButtonElement).disabled).toBe(true);
    await idle.unmount();

    editor = new Editor({ extensions: editorExtensions(), content: '<p>Hola</p>' });
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1, 5)));
    const view = await render(<DocumentHeader {...props({ editor })} />);
    expect((byLabel(view.host, 'Deshacer') as HTMLButtonElement).disabled).toBe(true);
    await click(byLabel(view.host, 'Negrita'));
    expect(editor.getHTML()).toContain('<strong>Hola</strong>');
    expect(byLabel(view.host, 'Negrita')?.getAttribute('aria-pressed')).toBe('true');
    expect((byLabel(view.host, 'Deshacer') as HTMLButtonElement).disabled).toBe(false);
    expect((byLabel(view.host, 'Reducir sangría') as HTMLButtonElement).disabled).toBe(true);
    await view.unmount();
  });

  it('refuses a popover panel outside a popover', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(render(<PopoverPanel />)).rejects.toThrow('PopoverPanel debe utilizarse dentro de Popover.');
    error.mockRestore();
  });
});
