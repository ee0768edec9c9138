import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { newDocument } from '../document/nativeDocument';
import type { Block, NativeDocument } from '../document/types';
import {
  buildDefinitions,
  createComponentBlock,
  listComponentDefinitions,
  normalizeDocumentComponents,
  readComponentTextStyle,
  toolbarCommandToProps,
  type ComponentDraft,
} from './componentDefinitions';
import { countValue, formatStat } from './componentMotion';
import { renderComponentFallback, SlideComponentView, type SlideComponentViewProps } from './componentRegistry';
import { barHeightPercent, carouselDirection } from './componentViews';
import { MotionContext } from './motionContext';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const hosts: { host: HTMLElement; unmount: () => void }[] = [];
afterEach(() => {
  for (const { host, unmount } of hosts.splice(0)) {
    act(() => unmount());
    host.remove();
  }
});

async function draw(view: SlideComponentViewProps, motion?: { active: boolean; reducedMotion: boolean }): Promise<HTMLElement> {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  const element = <SlideComponentView {...view} />;
  await act(async () => root.render(motion ? <MotionContext.Provider value={{ ...motion, registerBeats: () => () => {} }}>{element}</MotionContext.Provider> : element));
  hosts.push({ host, unmount: () => root.unmount() });
  return host;
}

const component = (componentId: string, props: Record<string, unknown> = {}, extra: Partial<Block> = {}): Block => ({ id: 'c1', type: 'component', componentId, version: 1, props, ...extra });

describe('component registry', () => {
  it('lists the six components in order with their frames and purposes', () => {
    const list = listComponentDefinitions();
    expect(list.map((c) => [c.id, c.version, c.category, c.preferredFrame.width, c.preferredFrame.height])).toEqual([
      ['animated-text', 1, 'text', 38, 16],
      ['callout', 1, 'text', 36, 16],
      ['carousel', 1, 'media', 46, 30],
      ['chart', 1, 'data', 42, 28],
      ['image-slot', 1, 'media', 34, 30],
      ['stat-highlight', 1, 'data', 28, 15],
    ]);
    expect(list.every((c) => c.purpose.endsWith('.'))).toBe(true);
    const draft = { ...list[0] } as ComponentDraft;
    expect(() => buildDefinitions([draft, draft])).toThrow('Componente duplicado en el registro: animated-text');
  });

  it.each([
    ['carousel', { slides: [] }, 'slides', [{ title: 'Primero', body: 'Describe el primer punto.' }]],
    ['carousel', { slides: Array.from({ length: 15 }, (_, i) => ({ title: `t${i}` })) }, 'slides', Array.from({ length: 12 }, (_, i) => ({ title: `t${i}`, body: '' }))],
    ['carousel', { autoplayMs: 99999 }, 'autoplayMs', 15000],
    ['chart', { data: [{ label: 'x', value: -5 }] }, 'data', [{ label: 'x', value: 0 }]],
    ['stat-highlight', { value: '42' }, 'value', 42],
    ['animated-text', { align: 'justify' }, 'align', 'left'],
    ['animated-text', { fontSize: 0.2 }, 'fontSize', 1],
    ['image-slot', { radius: 80, fit: 'stretch' }, 'radius', 48],
  ])('cleans %s props %j', (id, props, key, expected) => {
    const doc: NativeDocument = { ...newDocument('d', new Date(0)), blocks: [{ id: 'c', type: 'component', componentId: id, props }] };
    expect(normalizeDocumentComponents(doc).blocks[0].props![key]).toEqual(expected);
  });

  it('creates component blocks with merged defaults and refuses unknown ids', () => {
    const made = createComponentBlock('stat-highlight', undefined, { props: { value: 7, extra: 1 }, animation: { preset: 'fade' } });
    expect(made.id).toMatch(/^component-\d+$/);
    expect(made).toMatchObject({ type: 'component', componentId: 'stat-highlight', version: 1, animation: { preset: 'fade' } });
    expect(made.props).toEqual({ value: 7, prefix: '', suffix: '%', label: 'de satisfacción', accent: '#6366f1', align: 'center', fontFamily: '' });
    expect(createComponentBlock('chart', 'b9').id).toBe('b9');
    expect(() => createComponentBlock('gauge')).toThrow('Componente desconocido: gauge');
  });

  it('normalises component blocks of a document, in the flow, in tables and among extra blocks', () => {
    const doc: NativeDocument = {
      schemaVersion: 2,
      kind: 'presentation',
      metadata: { title: 'x' },
      layout: { pageSize: 'letter', orientation: 'landscape', marginPreset: 'normal' },
      blocks: [
        component('mystery', { a: 1 }, { id: 'm', attrs: { textAlign: 'center' } }),
        { id: 't', type: 'table', rows: [{ cells: [{ blocks: [component('chart', { title: 3 }, { id: 'tc', version: 9 })] }] }] },
      ],
      extensions: {
        presentation: {
          autoSplit: 'heading1',
          extraBlocks: [
            { id: 'x', slideIndex: 1, block: component('gone', {}, { id: 'x' }) },
            { id: 'y', slideIndex: 1, block: component('callout', { icon: '!' }, { id: 'y' }) },
            { id: 'z', slideIndex: 1, block: { id: 'z', type: 'paragraph' } },
          ],
        },
      },
    };
    const out = normalizeDocumentComponents(doc);
    expect(out.blocks[0]).toEqual({ id: 'm', type: 'paragraph', attrs: { textAlign: 'center' } });
    expect(out.blocks[1].rows![0].cells[0].blocks[0]).toMatchObject({ id: 'tc', version: 1, props: { title: 'Resultados', accent: '#6366f1' } });
    const presentation = out.extensions!.presentation as { autoSplit: string; extraBlocks: { id: string; block: Block }[] };
    expect(presentation.autoSplit).toBe('heading1');
    expect(presentation.extraBlocks.map((e) => e.id)).toEqual(['y', 'z']);
    expect(presentation.extraBlocks[0].block.props).toMatchObject({ icon: '!', title: 'Idea clave' });
  });
});

describe('toolbar mapping', () => {
  it('reads the mapped style', () => {
    expect(readComponentTextStyle(component('animated-text', { bold: true, fontSize: 2.26, align: 'center', color: '#111' }))).toEqual({
      bold: true,
      italic: false,
      underline: false,
      align: 'center',
      color: '#111',
      fontFamily: '',
      fontSizePx: 36,
    });
    expect(readComponentTextStyle(component('chart'))).toEqual({ bold: false, italic: false, underline: false });
  });

  it.each([
    ['animated-text', { kind: 'fontSize', px: 37 }, { fontSize: 2.3 }],
    ['animated-text', { kind: 'bold' }, { bold: true }],
    ['animated-text', { kind: 'underline' }, undefined],
    ['animated-text', { kind: 'align', value: 'justify' }, undefined],
    ['stat-highlight', { kind: 'align', value: 'right' }, { align: 'right' }],
    ['stat-highlight', { kind: 'color', value: '#f00' }, { accent: '#f00' }],
    ['callout', { kind: 'textCase', transform: (s: string) => s.toUpperCase() }, { body: 'ESCRIBE AQUÍ EL MENSAJE QUE QUIERES DESTACAR.' }],
    ['callout', { kind: 'fontSize', px: 20 }, undefined],
    ['chart', { kind: 'color', value: '#f00' }, undefined],
  ] as const)('%s %j', (id, command, expected) => {
    expect(toolbarCommandToProps(component(id), command as never)).toEqual(expected);
  });
});

describe('component drawing', () => {
  const assets = { pic: { mime: 'image/png', storage: 'embedded', data: 'QUJD' } };

  it.each([
    ['animated-text', { text: 'Hola  mundo', bold: true }, (el: HTMLElement) => {
      expect([...el.querySelectorAll('.nuvra-word')].map((w) => w.textContent)).toEqual(['Hola', 'mundo']);
      const box = el.querySelector<HTMLElement>('.nuvra-animated-text')!;
      expect(box.textContent).toBe('Hola  mundo');
      expect([box.style.fontSize, box.style.fontWeight, box.style.color]).toEqual(['3em', '700', 'rgb(15, 23, 42)']);
    }],
    ['callout', { body: '', accent: '#ff0000' }, (el: HTMLElement) => {
      expect(el.querySelector('.nuvra-callout-title')!.textContent).toBe('Idea clave');
      expect(el.querySelector('.nuvra-callout-body')).toBeNull();
      expect(el.querySelector<HTMLElement>('.nuvra-callout')!.style.background).toBe('rgba(255, 0, 0, 0.12)');
    }],
    ['callout', { accent: 'red' }, (el: HTMLElement) => {
      expect(el.querySelector<HTMLElement>('.nuvra-callout')!.style.background).toBe('rgba(99, 102, 241, 0.12)');
    }],
    ['carousel', {}, (el: HTMLElement) => {
      expect(el.querySelector('.nuvra-carousel-title')!.textContent).toBe('Primero');
      expect(el.querySelectorAll('[aria-label^="Ir al slide"]')).toHaveLength(3);
      expect(el.querySelector('[aria-label="Siguiente"]')).toBeNull();
    }],
    ['chart', { data: [{ label: 'A', value: 5 }, { label: 'B', value: 20 }] }, (el: HTMLElement) => {
      expect([...el.querySelectorAll<HTMLElement>('.nuvra-chart-bar')].map((b) => b.style.height)).toEqual(['25%', '100%']);
      expect([...el.querySelectorAll('.nuvra-chart-label')].map((l) => l.textContent)).toEqual(['A', 'B']);
    }],
    ['image-slot', { assetId: 'pic', purpose: 'Foto', radius: 8 }, (el: HTMLElement) => {
      const image = el.querySelector('img')!;
      expect([image.getAttribute('src'), image.getAttribute('alt'), image.style.borderRadius, image.style.objectFit]).toEqual(['data:image/png;base64,QUJD', 'Foto', '8px', 'cover']);
    }],
    ['image-slot', { assetId: 'missing' }, (el: HTMLElement) => {
      expect(el.querySelector('img')).toBeNull();
      expect(el.querySelector('.nuvra-image-slot-empty')!.textContent).toBe('');
    }],
    ['stat-highlight', { value: 87.25, prefix: '$' }, (el: HTMLElement) => {
      expect(el.querySelector('.nuvra-stat-value')!.textContent).toBe('$87.3%');
      expect(el.querySelector('.nuvra-stat-label')!.textContent).toBe('de satisfacción');
    }],
    ['mystery', {}, (el: HTMLElement) => expect(el.textContent).toBe('Componente no disponible: mystery')],
  ] as [string, Record<string, unknown>, (el: HTMLElement) => void][])('static %s %j', async (id, props, check) => {
    const el = await draw({ block: component(id, props), assets, variant: 'static' });
    check(el);
    expect(el.innerHTML).not.toContain('animation');
  });

  it('animates only while the scope is active and not in reduced motion', async () => {
    const block = component('chart', {}, { animation: { preset: 'slideLeft', speed: 2, delayMs: 100 } });
    const running = await draw({ block, position: 1 }, { active: true, reducedMotion: false });
    expect(running.querySelector<HTMLElement>('.nuvra-component-entrance')!.style.animation).toBe('nuvra-enter-slideLeft 0.275s cubic-bezier(0.22, 1, 0.36, 1) 0.18s both');
    expect(running.querySelectorAll<HTMLElement>('.nuvra-chart-bar')[1].style.animation).toContain('nuvra-bar 0.275s cubic-bezier(0.33, 1, 0.68, 1) 0.26s');
    const waiting = await draw({ block }, { active: false, reducedMotion: false });
    expect(waiting.querySelector<HTMLElement>('.nuvra-component-entrance')!.style.animationPlayState).toBe('paused');
    const reduced = await draw({ block }, { active: true, reducedMotion: true });
    expect(reduced.innerHTML).not.toContain('animation');
    expect(document.getElementById('nuvra-slide-motion')!.textContent).toContain('@keyframes nuvra-enter-slideLeft');
  });

  it('steps the carousel with wrap-around and requests an image for an empty slot', async () => {
    const carousel = await draw({ block: component('carousel') });
    const title = () => carousel.querySelector('.nuvra-carousel-title')!.textContent;
    await act(async () => carousel.querySelector<HTMLElement>('[aria-label="Anterior"]')!.click());
    expect(title()).toBe('Tercero');
    await act(async () => carousel.querySelector<HTMLElement>('[aria-label="Siguiente"]')!.click());
    expect(title()).toBe('Primero');
    await act(async () => carousel.querySelector<HTMLElement>('[aria-label="Ir al slide 2"]')!.click());
    expect(title()).toBe('Segundo');

    const request = vi.fn();
    const slot = await draw({ block: component('image-slot', { purpose: 'Mapa' }), editable: true, onRequestAsset: request });
    const button = slot.querySelector<HTMLElement>('button[title="Elegir imagen"]')!;
    expect(button.getAttribute('aria-label')).toBe('Elegir imagen: Mapa');
    expect(button.textContent).toBe('MapaHaz clic para elegir');
    await act(async () => button.click());
    expect(request).toHaveBeenCalledWith('assetId');
    const readOnly = await draw({ block: component('image-slot', { purpose: 'Mapa' }) });
    expect(readOnly.querySelector('button')).toBeNull();
  });

  it('draws a capture into a host element', () => {
    const host = document.createElement('div');
    expect(renderComponentFallback('callout', { title: 'Capturado' }, {}, host)).toBe(true);
    expect(host.querySelector('.nuvra-callout-title')!.textContent).toBe('Capturado');
    expect(renderComponentFallback('mystery', {}, {}, host)).toBe(false);
  });
});

describe('motion helpers', () => {
  it('counts up with a quadratic ease-out and formats by the target', () => {
    expect(countValue(100, 0.5, 1)).toBe(75);
    expect(countValue(100, 2, 1)).toBe(100);
    expect(formatStat(87.25, countValue(87.25, 0.3, 1))).toBe('44.5');
    expect(formatStat(42, 41.6)).toBe('42');
  });

  it.each([
    [0, 1, 3, 'forward'],
    [2, 0, 3, 'forward'],
    [2, 1, 3, 'backward'],
  ])('carousel %i → %i of %i goes %s', (from, to, count, expected) => {
    expect(carouselDirection(from, to, count)).toBe(expected);
  });

  it('scales bars by the largest value, at least 1', () => {
    expect(barHeightPercent(-3, [{ label: 'a', value: -3 }])).toBe(0);
    expect(barHeightPercent(0.5, [{ label: 'a', value: 0.5 }])).toBe(50);
  });
});
