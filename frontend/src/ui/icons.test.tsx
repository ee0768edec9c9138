import type { ComponentType } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import * as shell from './icons';
import * as chrome from './workspaceIcons';

const parse = (markup: string) => new DOMParser().parseFromString(markup, 'image/svg+xml').documentElement;

describe('interface icons', () => {
  const table = [
    ...Object.entries(shell)
      .filter(([name]) => name.endsWith('Icon'))
      .map(([name, Icon]) => ({ name, Icon: Icon as ComponentType<shell.IconProps>, size: '20' })),
    ...Object.entries(chrome).map(([name, Icon]) => ({ name, Icon: Icon as ComponentType<shell.IconProps>, size: '18' })),
  ];

  it('draws a distinct decorative glyph of the set at the chrome size', () => {
    const glyphs = new Set<string>();
    for (const { name, Icon, size } of table) {
      const svg = parse(renderToStaticMarkup(<Icon />));
      expect(svg.tagName, name).toBe('svg');
      expect(svg.getAttribute('aria-hidden'), name).toBe('true');
      expect([svg.getAttribute('width'), svg.getAttribute('stroke-width')], name).toEqual([size, '1.8']);
      expect(svg.querySelector('path, circle, line, rect, polyline'), name).not.toBeNull();
      glyphs.add(svg.getAttribute('class') ?? '');
    }
    expect(glyphs.size).toBe(table.length);
  });

  it('lets a caller size, style and label an icon', () => {
    const svg = parse(renderToStaticMarkup(<shell.SearchIcon size={12} className="hint" aria-label="Buscar" />));
    expect(svg.getAttribute('width')).toBe('12');
    expect(svg.getAttribute('class')).toContain('hint');
    expect(svg.getAttribute('aria-label')).toBe('Buscar');
    expect(svg.hasAttribute('aria-hidden')).toBe(false);
  });
});
