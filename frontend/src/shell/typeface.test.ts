import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

const fontPackage = (file: string) => createRequire(import.meta.url).resolve(`@fontsource-variable/nunito-sans/${file}`);

// [file, style, unicode-range] of every face a style sheet declares.
function declaredFaces(css: string): string[][] {
  return [...css.matchAll(/@font-face \{([^}]*)\}/g)]
    .map((m) => {
      const body = m[1];
      const file = /url\('?(?:[^)']*\/)?([^/)']+\.woff2)'?\)/.exec(body)?.[1] ?? '';
      const style = /font-style: (\w+)/.exec(body)?.[1] ?? '';
      const range = /unicode-range: ([^;]+);/.exec(body)?.[1] ?? '';
      return [file, style, range];
    })
    .sort();
}

describe('interface typeface', () => {
  it('declares Nunito Sans with every subset and style of the font package', () => {
    const ours = readFileSync(path.join(__dirname, 'typeface.css'), 'utf8');
    const upstream = ['wght.css', 'wght-italic.css'].map((css) => readFileSync(fontPackage(css), 'utf8')).join('\n');
    expect(declaredFaces(ours)).toEqual(declaredFaces(upstream));
    expect(declaredFaces(ours)).toHaveLength(10);
    // Under the family name the font list and the document typography use.
    const families = [...ours.matchAll(/@font-face \{[^}]*font-family: ([^;]+);/g)].map((m) => m[1]);
    expect(new Set(families)).toEqual(new Set(["'Nunito Sans'"]));
  });
});
