import { describe, expect, it } from 'vitest';
import { createComponentProps, defaultProps, normalizeProps, type PropSchema } from './componentSchema';

const item: PropSchema = { label: { kind: 'string', default: 'Elemento' }, value: { kind: 'number', default: 1, min: 0 } };
const schema: PropSchema = {
  progress: { kind: 'number', default: 50, min: 0, max: 100 },
  open: { kind: 'boolean', default: false },
  tone: { kind: 'select', default: 'info', options: [{ value: 'info' }, { value: 'warning' }] },
  title: { kind: 'string', default: 'Título' },
  accent: { kind: 'color', default: '#2b5c9a' },
  image: { kind: 'asset', default: '' },
  items: { kind: 'list', default: [{ label: 'Uno', value: 3 }, { label: 'Dos' }], item, minItems: 1, maxItems: 12 },
  mystery: { kind: 'gradient', default: 'none' },
};

describe('component property schemas', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['clamps numbers read from text', { progress: '250' }, { progress: 100 }],
    ['uses the default for a text that is no number', { progress: 'mucho' }, { progress: 50 }],
    ['keeps only boolean booleans', { open: 'true' }, { open: false }],
    ['keeps known select values', { tone: 'warning' }, { tone: 'warning' }],
    ['refuses unknown select values', { tone: 'rojo' }, { tone: 'info' }],
    ['keeps strings for string, colour and asset kinds', { title: '', accent: 'red', image: 'a1' }, { title: '', accent: 'red', image: 'a1' }],
    ['gives unknown kinds their default', { mystery: 'linear' }, { mystery: 'none' }],
    ['fills an empty list with the first default item', { items: [] }, { items: [{ label: 'Uno', value: 3 }] }],
    ['normalises list items and non-object items', { items: [{ label: 5, value: -2 }, 'x'] }, { items: [{ label: 'Elemento', value: 0 }, { label: 'Elemento', value: 1 }] }],
  ])('%s', (_name, value, expected) => {
    expect(normalizeProps(schema, value)).toMatchObject(expected);
  });

  it('cuts long lists and drops unknown properties', () => {
    const out = normalizeProps(schema, { items: Array.from({ length: 15 }, (_, i) => ({ label: `n${i}` })), extra: 1 });
    expect((out.items as unknown[]).length).toBe(12);
    expect('extra' in out).toBe(false);
    expect(Object.keys(normalizeProps(schema, 'not an object'))).toEqual(Object.keys(schema));
  });

  it('builds defaults and merges the caller over them', () => {
    expect(defaultProps(schema).items).toEqual([{ label: 'Uno', value: 3 }, { label: 'Dos', value: 1 }]);
    expect(createComponentProps(schema, { title: 'Hola', progress: -4 })).toMatchObject({ title: 'Hola', progress: 0, tone: 'info' });
  });
});
