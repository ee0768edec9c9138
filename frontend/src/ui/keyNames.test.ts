import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// Shortcut hints name this platform's keys: the Command, Option and Shift
// glyphs of another system name keys this keyboard does not have.
const SOURCE = join(__dirname, '..');
const FOREIGN_KEYS = /[⌘⌥⇧]/u;

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe('key names in the interface', () => {
  it('no page text names a key of another platform', () => {
    const offending = sources(SOURCE).flatMap((path) =>
      readFileSync(path, 'utf8')
        .split('\n')
        .map((line, index) => ({ path: path.slice(SOURCE.length + 1), line: index + 1, text: line.trim() }))
        .filter(({ text }) => FOREIGN_KEYS.test(text)),
    );
    expect(offending).toEqual([]);
  });
});
