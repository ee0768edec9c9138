import { describe, expect, it } from 'vitest';
import { saveEachUnsaved } from './windowDuties';

// Open documents by id, each saved or not; a save of the shown one succeeds
// unless its id is listed as refused (a cancelled dialog).
function workspace(unsaved: string[], refused: string[] = []) {
  const left = new Set(unsaved);
  const shown: string[] = [];
  let current = '';
  return {
    shown,
    left,
    steps: {
      unsaved: () => unsaved.filter((id) => left.has(id)),
      show: (id: string) => {
        current = id;
        shown.push(id);
      },
      save: async () => {
        if (!refused.includes(current)) left.delete(current);
      },
    },
  };
}

describe('saving before the window closes', () => {
  it.each([
    { name: 'saves each unsaved document in turn', unsaved: ['a', 'b', 'c'], refused: [], done: true, shown: ['a', 'b', 'c'], left: [] },
    { name: 'has nothing to save', unsaved: [], refused: [], done: true, shown: [], left: [] },
    { name: 'stops at a cancelled save and keeps the rest', unsaved: ['a', 'b', 'c'], refused: ['b'], done: false, shown: ['a', 'b'], left: ['b', 'c'] },
  ])('$name', async ({ unsaved, refused, done, shown, left }) => {
    const w = workspace(unsaved, refused);
    expect(await saveEachUnsaved(w.steps)).toBe(done);
    expect(w.shown).toEqual(shown);
    expect([...w.left]).toEqual(left);
  });
});
