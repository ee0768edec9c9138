import { Editor } from '@tiptap/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import { findHighlightKey } from '../../editor/extensions/decorations';
import { FindReplaceBar } from './FindReplaceBar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const cleanups: (() => void)[] = [];
afterEach(() => cleanups.splice(0).forEach((f) => f()));

async function mount(html: string, replacing = true) {
  const place = document.createElement('div');
  document.body.appendChild(place);
  const editor = new Editor({ element: place, extensions: editorExtensions(), content: html });
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  let closed = 0;
  await act(async () => root.render(<FindReplaceBar editor={editor} replacing={replacing} onClose={() => closed++} />));
  cleanups.push(() => {
    act(() => root.unmount());
    editor.destroy();
    host.remove();
    place.remove();
  });
  const input = (placeholder: string) => host.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`)!;
  const type = async (placeholder: string, value: string) =>
    act(async () => {
      const el = input(placeholder);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, value);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
  const button = (text: string) => Array.from(host.querySelectorAll('button')).find((b) => b.textContent === text || b.getAttribute('aria-label') === text)!;
  const click = (text: string) => act(async () => button(text).click());
  const counter = () => host.querySelector('.nuvra-find-counter')!.textContent;
  const highlights = () => findHighlightKey.getState(editor.state)!.find().length;
  return { editor, type, click, counter, button, highlights, input, closed: () => closed };
}

describe('find and replace bar', () => {
  it('counts, steps cyclically and selects the current match', async () => {
    const bar = await mount('<p>uno dos Uno <strong>u</strong>no</p>');
    expect(document.activeElement).toBe(bar.input('Buscar'));
    expect(bar.counter()).toBe('');
    await bar.type('Buscar', 'uno');
    expect(bar.counter()).toBe('1 / 2');
    expect(bar.highlights()).toBe(2);
    await bar.click('Coincidencia anterior');
    expect(bar.counter()).toBe('2 / 2');
    const { from, to } = bar.editor.state.selection;
    expect(bar.editor.state.doc.textBetween(from, to)).toBe('Uno');
    await bar.click('Distinguir mayúsculas');
    expect(bar.counter()).toBe('1 / 1');
    await bar.type('Buscar', 'zzz');
    expect(bar.counter()).toBe('0 / 0');
    expect(bar.highlights()).toBe(0);
    expect(bar.button('Todo').disabled).toBe(true);
  });

  it('replaces the current match, then all the rest', async () => {
    const bar = await mount('<p>a-a-a</p>');
    await bar.type('Buscar', 'a');
    await bar.type('Reemplazar con', 'bb');
    await bar.click('Reemplazar');
    expect(bar.editor.getText()).toBe('bb-a-a');
    expect(bar.counter()).toBe('1 / 2');
    await bar.click('Todo');
    expect(bar.editor.getText()).toBe('bb-bb-bb');
    expect(bar.counter()).toBe('0 / 0');
  });
});
