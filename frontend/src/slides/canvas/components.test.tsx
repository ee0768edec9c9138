import { act, type ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { Block, NativeDocument } from '../../document/types';
import { createComponentBlock } from '../componentDefinitions';
import { DEFAULT_THEME, SLIDE_THEMES, writePresentationState } from '../presentationState';
import { deriveSlides } from '../slideModel';
import { ComponentInspector, InsertPalette } from './ComponentPropertiesPanel';
import { SlideCanvas } from './SlideCanvas';
import { SlideNavigator } from './SlideNavigator';
import { SlidePresenter } from './SlidePresenter';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const mounted: (() => void)[] = [];
afterEach(() => mounted.splice(0).forEach((unmount) => unmount()));

async function draw(element: ReactElement): Promise<HTMLElement> {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(element));
  mounted.push(() => {
    act(() => root.unmount());
    host.remove();
  });
  return host;
}

const text = (id: string, type: string, value: string, level?: number): Block => ({ id, type, content: [{ text: value }], ...(level ? { level } : {}) });
const deck = (): NativeDocument =>
  writePresentationState(
    { ...newDocument('Deck', new Date(0)), kind: 'presentation', blocks: [text('h', 'heading', 'Hola', 1), text('p', 'paragraph', 'Cuerpo'), { id: 'k', type: 'pageBreak' }, text('q', 'paragraph', 'Dos')] },
    { extraBlocks: [{ id: 'x', slideIndex: 1, block: text('x', 'paragraph', 'Libre'), frame: { x: 10, y: 60, width: 30, height: 10, zIndex: 30 } }], slideTransitions: { '2': 'none' } },
  );

describe('slide canvas', () => {
  it('draws blocks at their frames with the theme look and offers chrome on the selected block', async () => {
    const slides = deriveSlides(deck());
    const onDelete = vi.fn();
    const theme = SLIDE_THEMES.find((t) => t.id === 'midnight')!;
    const host = await draw(<SlideCanvas slide={slides[0]} theme={theme} editable selectedBlockId="x" selectedBlockIds={['x']} slideCount={2} onDeleteBlock={onDelete} />);
    const slide = host.querySelector<HTMLElement>('.nuvra-slide')!;
    expect(slide.dataset.template).toBe('midnight');
    expect(slide.dataset.layout).toBe('contentOnly');
    expect(slide.style.getPropertyValue('--slide-title-color')).toBe('#f8fafc');
    const free = host.querySelector<HTMLElement>('[data-block-id="x"]')!;
    expect([free.style.left, free.style.top, free.style.width]).toEqual(['10%', '60%', '30%']);
    expect(free.style.zIndex).toBe('100000');
    // The title sits at the template's frame.
    const title = host.querySelector<HTMLElement>('[data-block-id="h"]')!;
    expect([title.dataset.role, title.style.left, title.style.top]).toEqual(['title', '9%', '19%']);
    expect(host.querySelector<HTMLTextAreaElement>('[data-block-id="h"] textarea')!.value).toBe('Hola');
    const remove = host.querySelector<HTMLButtonElement>('[aria-label="Eliminar bloque"]')!;
    await act(async () => remove.click());
    expect(onDelete).toHaveBeenCalledWith('x');
  });
});

describe('slide navigator', () => {
  it('lists slides, selects with the keyboard and refuses to delete the last slide', async () => {
    const onSelect = vi.fn();
    const slides = deriveSlides(deck());
    const host = await draw(<SlideNavigator slides={slides} selectedIndex={0} theme={DEFAULT_THEME} onSelect={onSelect} onAdd={() => {}} onDelete={() => {}} onMove={() => {}} />);
    const items = host.querySelectorAll<HTMLElement>('[role="option"]');
    expect([...items].map((item) => item.querySelector('.nuvra-navigator-title')!.textContent)).toEqual(['Hola', 'Diapositiva 2']);
    await act(async () => items[1].dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(onSelect).toHaveBeenCalledWith(1);
    const single = await draw(<SlideNavigator slides={slides.slice(0, 1)} selectedIndex={0} theme={DEFAULT_THEME} onSelect={() => {}} onAdd={() => {}} onDelete={() => {}} onMove={() => {}} />);
    const button = single.querySelector<HTMLButtonElement>('[aria-label="Eliminar diapositiva 1"]')!;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe('Debe existir al menos una diapositiva');
  });
});

describe('slide presenter', () => {
  it('moves with keys and buttons and exits on Escape', async () => {
    const onExit = vi.fn();
    const host = await draw(<SlidePresenter slides={deriveSlides(deck())} theme={DEFAULT_THEME} onExit={onExit} />);
    const counter = () => host.querySelector('.nuvra-presenter-counter')!.textContent;
    const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === label)!;
    expect(counter()).toBe('1 / 2');
    expect(button('Anterior').disabled).toBe(true);
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' })));
    expect(counter()).toBe('2 / 2');
    expect(button('Siguiente').disabled).toBe(true);
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Home' })));
    expect(counter()).toBe('1 / 2');
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onExit).toHaveBeenCalled();
  });
});

describe('component inspector and insert palette', () => {
  it('edits a chart through its fields and list items', async () => {
    const onChange = vi.fn();
    const onAnimation = vi.fn();
    const block = createComponentBlock('chart', 'c1', { props: { data: [{ label: 'A', value: 1 }] } });
    const host = await draw(<ComponentInspector block={block} onChangeProps={onChange} onChangeAnimation={onAnimation} onBack={() => {}} />);
    expect(host.textContent).toContain('Gráfica');
    const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === label)!;
    // One item is the minimum: it cannot be removed.
    expect(button('Quitar').disabled).toBe(true);
    await act(async () => button('+ Añadir').click());
    expect(onChange).toHaveBeenCalledWith({ data: [{ label: 'A', value: 1 }, { label: 'A', value: 10 }] });
    const select = host.querySelector<HTMLSelectElement>('#nuvra-field-animation')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Automática', 'fade', 'fadeUp', 'fadeDown', 'scaleIn', 'slideLeft', 'slideRight', 'blurIn']);
    const unknown = await draw(<ComponentInspector block={{ id: 'u', type: 'component', componentId: 'nope' }} onChangeProps={() => {}} onChangeAnimation={() => {}} onBack={() => {}} />);
    expect(unknown.textContent).toContain('Componente no disponible.');
  });

  it('lists the basic blocks and the six components by their labels alone, with their purposes', async () => {
    const onComponent = vi.fn();
    const host = await draw(<InsertPalette onInsertBasic={() => {}} onInsertComponent={onComponent} />);
    const buttons = [...host.querySelectorAll('button')];
    // The whole visible text is the label: no internal category tag beside it.
    expect(buttons.map((b) => b.textContent!.trim())).toEqual(['Texto', 'Imagen', 'Tabla', 'Texto animado', 'Aviso', 'Carrusel', 'Gráfica', 'Hueco de imagen', 'Dato destacado']);
    expect(buttons[6].title).toBe('Compara valores numéricos con barras animadas e interactivas.');
    // Every component draws the glyph its registry entry names, not the stand-in.
    const glyphs = buttons.slice(3).map((b) => b.querySelector('.nuvra-icon svg')?.getAttribute('class'));
    expect(glyphs.every((c) => !!c && !c.includes('lucide-shapes'))).toBe(true);
    expect(new Set(glyphs).size).toBe(6);
    await act(async () => buttons[4].click());
    expect(onComponent).toHaveBeenCalledWith('callout');
  });

  it('picks a component colour with the page colour picker, also by sampling the page', async () => {
    const onChange = vi.fn();
    const block = createComponentBlock('callout', 'c2');
    const host = await draw(<ComponentInspector block={block} onChangeProps={onChange} onChangeAnimation={() => {}} onBack={() => {}} />);
    const swatch = host.querySelector<HTMLButtonElement>('button[aria-label="Color de acento: Color del componente"]')!;
    expect(swatch.getAttribute('data-colour')).toBe('#6366f1');
    await act(async () => swatch.click());
    const picker = host.querySelector('[role="dialog"][aria-label="Color del componente"]')!;
    expect(picker.querySelectorAll('[aria-label="Paleta"] button')).toHaveLength(78);
    await act(async () => picker.querySelector<HTMLButtonElement>('[aria-label="Paleta"] button')!.click());
    expect(onChange).toHaveBeenLastCalledWith({ accent: '#ffffff' });
    // Red to its maximum from the current colour.
    const red = picker.querySelector<HTMLInputElement>('input[aria-label="Rojo"]')!;
    expect(red.value).toBe('99');
    // Without a system eye-dropper the page's own sampler asks for a click.
    const sampleButton = [...picker.querySelectorAll('button')].find((b) => b.textContent === 'Tomar color de la pantalla')!;
    await act(async () => sampleButton.click());
    expect(host.textContent).toContain('Haz clic sobre un color');
    await act(async () => [...picker.querySelectorAll('button')].find((b) => b.textContent === 'Guardar en recientes')!.click());
    expect(picker.querySelector('[aria-label="Colores recientes"] button')!.getAttribute('title')).toBe('#6366f1');
  });
});
