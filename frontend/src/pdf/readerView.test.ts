import { describe, expect, it } from 'vitest';
import { base64ToBytes, drawnRange, readerKeyAction, readerScale, readerTitle, stepZoom, zoomPercent } from './readerView';

describe('zoom', () => {
  it('steps by 1.15 in whole percent within 25..320', () => {
    expect(stepZoom(100, 'in')).toBe(115);
    expect(stepZoom(100, 'out')).toBe(87);
    expect(stepZoom(300, 'in')).toBe(320);
    expect(stepZoom(27, 'out')).toBe(25);
  });

  it('fits the page width, or uses 96/72 × zoom in manual mode', () => {
    expect(readerScale('fit', 100, 918, 612)).toBe(1.5);
    expect(zoomPercent('fit', 100, 1.5)).toBe(113);
    expect(readerScale('manual', 150, 918, 612)).toBe(2);
    expect(zoomPercent('manual', 150, 2)).toBe(150);
  });
});

it('draws one page beyond the visible ones on each side', () => {
  expect(drawnRange(new Set(), 10)).toBeNull();
  expect(drawnRange(new Set([0]), 10)).toEqual({ from: 0, to: 1 });
  expect(drawnRange(new Set([4, 5]), 10)).toEqual({ from: 3, to: 6 });
  expect(drawnRange(new Set([9]), 10)).toEqual({ from: 8, to: 9 });
});

it.each([
  [{ title: 'Contrato', path: '/x/y.pdf' }, 'Contrato'],
  [{ title: '', path: '/x/Informe.final.pdf' }, 'Informe.final'],
  [{ title: '', path: 'C:\\docs\\plan.pdf' }, 'plan'],
  [{ title: '', path: '' }, 'PDF'],
])('titles %o as %s', (payload, title) => {
  expect(readerTitle(payload)).toBe(title);
});

it('maps keys to reader actions except while typing', () => {
  expect(['Escape', 'h', 'H', 'Delete', 'Backspace', 'ArrowRight', 'PageDown', ' ', 'ArrowLeft', 'PageUp', 'x'].map((k) => readerKeyAction(k, false))).toEqual([
    'escape', 'toggleHighlight', 'toggleHighlight', 'removeSelection', 'removeSelection', 'next', 'next', 'next', 'previous', 'previous', null,
  ]);
  expect(readerKeyAction('Delete', true)).toBeNull();
});

it('decodes Base64 with or without padding', () => {
  expect([...base64ToBytes('JVBERi0=')]).toEqual([...Buffer.from('%PDF-')]);
  expect([...base64ToBytes('JVBERi0')]).toEqual([...Buffer.from('%PDF-')]);
});
