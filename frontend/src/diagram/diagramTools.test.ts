import { describe, expect, it } from 'vitest';
import { DEFAULT_DIAGRAM_SCENE } from './diagramPayload';
import { initialBackground, isLibraryControl, opensHelp, parseScene } from './diagramTools';

describe('diagram scene start', () => {
  it.each<[string, string, unknown]>([
    ['the default scene', DEFAULT_DIAGRAM_SCENE, { elements: [], appState: { viewBackgroundColor: '#f8fafc' }, files: {} }],
    ['a scene with elements and files', '{"elements":[{"id":"a"}],"files":{"f":{}}}', { elements: [{ id: 'a' }], appState: {}, files: { f: {} } }],
    ['fields of the wrong kind', '{"elements":{},"appState":[],"files":"x"}', { elements: [], appState: {}, files: {} }],
    ['broken JSON', '{"elements":', null],
    ['an empty text', '', null],
    ['an array', '[]', null],
    ['a number', '7', null],
  ])('reads %s', (_name, text, expected) => {
    expect(parseScene(text)).toEqual(expected);
  });

  it.each<[unknown, 'light' | 'dark', string]>([
    [{ appState: { viewBackgroundColor: '#FFF7F5' } }, 'dark', '#FFF7F5'],
    [{ appState: { viewBackgroundColor: 12 } }, 'light', '#ffffff'],
    [{ appState: {} }, 'dark', '#121417'],
    [null, 'light', '#ffffff'],
  ])('starts the background of %j in the %s theme as %s', (scene, theme, colour) => {
    expect(initialBackground(scene, theme)).toBe(colour);
  });
});

describe('help key and library button', () => {
  it('opens help on F1 or "?" outside text fields only', () => {
    document.body.innerHTML = '<canvas></canvas><textarea></textarea><input><div contenteditable="true"><span></span></div>';
    const [canvas, textarea, input, editable] = Array.from(document.body.children);
    expect(opensHelp('?', canvas)).toBe(true);
    expect(opensHelp('F1', document.body)).toBe(true);
    expect(opensHelp('F1', null)).toBe(true);
    expect(opensHelp('h', canvas)).toBe(false);
    expect(opensHelp('?', textarea)).toBe(false);
    expect(opensHelp('?', input)).toBe(false);
    expect(opensHelp('?', editable.firstElementChild)).toBe(false);
  });

  it.each<[string, boolean]>([
    ['<button aria-label="Biblioteca"></button>', true],
    ['<button>  library </button>', true],
    ['<label title="Biblioteca">Biblioteca</label>', true],
    ['<button aria-label="Abrir">Biblioteca de formas</button>', false],
    ['<button>Seleccionar</button>', false],
  ])('%s is the library button: %s', (html, expected) => {
    document.body.innerHTML = html;
    expect(isLibraryControl(document.body.firstElementChild!)).toBe(expected);
  });
});
