import { describe, expect, it } from 'vitest';
import table from '../../../internal/bridge/method_table.json';
import { METHOD_IDS } from './methodIds';

// Written apart from the backend's hash so a slip in either shows here.
function fnv1a32(text: string): number {
  let hash = 0x811c9dc5;
  for (const byte of new TextEncoder().encode(text)) {
    hash ^= byte;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash >>> 0;
}

describe('method ids', () => {
  it('the hash matches known FNV-1a values', () => {
    expect(fnv1a32('')).toBe(0x811c9dc5);
    expect(fnv1a32('a')).toBe(0xe40c292c);
    expect(fnv1a32('foobar')).toBe(0xbf9cf968);
  });

  it('every id in the name table is the hash of its qualified name', () => {
    expect(table.methods).toHaveLength(66);
    for (const m of table.methods) expect(fnv1a32(`${table.package}.${m.service}.${m.method}`), m.method).toBe(m.id);
  });

  it('every id the page uses is the table entry of that method', () => {
    for (const [method, id] of Object.entries(METHOD_IDS)) {
      const entries = table.methods.filter((m) => m.method === method);
      expect(entries, method).toHaveLength(1);
      expect(id, method).toBe(entries[0].id);
      expect(id, method).toBe(fnv1a32(`Nuvra/internal/bridge.${entries[0].service}.${method}`));
    }
  });
});
