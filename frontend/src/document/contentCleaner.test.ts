import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanAssistantContent, cleanAssistantInlineContent, isSafeColor } from './contentCleaner';
import { DOCUMENT_OPTIONS, NOTE_OPTIONS } from '../assistant/types';

const BREAK = '<div data-page-break="true"></div>';
const html = (text: string) => cleanAssistantContent(text, DOCUMENT_OPTIONS);

describe('content cleaning of model HTML', () => {
  it.each([
    ['drops a script with its content', '<p>a</p><script>alert(1)</script><p>b</p>', '<p>a</p><p>b</p>'],
    ['unwraps a section and keeps its paragraph', '<section><p>dentro</p></section>', '<p>dentro</p>'],
    ['drops a scripting href, keeps a web one', '<p><a href="javascript:alert(1)">x</a> <a href="HTTPS://e.com">y</a></p>', '<p><a>x</a> <a href="HTTPS://e.com">y</a></p>'],
    ['drops event handlers and unknown attributes', '<p onclick="x()" id="i" class="c">t</p>', '<p class="c">t</p>'],
    [
      'keeps only safe colour declarations',
      '<p><span style="color: red; font-size: 40px; background-color: rgba(1, 2, 3, 0.5)">a</span><span style="color: url(x)">b</span></p>',
      '<p><span style="color: red; background-color: rgba(1, 2, 3, 0.5)">a</span><span>b</span></p>',
    ],
    ['turns an unknown element into its text', '<p><font color="red">rojo</font> <b>x</b></p>', '<p>rojo x</p>'],
    ['removes empty paragraphs beside real ones', '<p>\u200b</p><p>texto</p><p> </p><p><img src="a.png"></p>', '<p>texto</p><p><img src="a.png"></p>'],
    ['keeps a lone empty paragraph', '<p> </p>', '<p> </p>'],
    ['wraps loose inline content in one paragraph', 'hola <strong>mundo</strong>', '<p>hola <strong>mundo</strong></p>'],
    ['decodes escaped tags', '&lt;h2&gt;Título&lt;/h2&gt;&lt;p&gt;a &amp;amp; b&lt;/p&gt;', '<h2>Título</h2><p>a &amp; b</p>'],
    ['leaves escaped text without tags as text', '1 &lt; 2 y 3 &gt; 2', '<p>1 &amp;lt; 2 y 3 &amp;gt; 2</p>'],
    ['turns plain text into paragraphs', 'uno\r\n\r\ndos\nlinea <3', '<p>uno</p><p>dos<br>linea &lt;3</p>'],
    ['gives empty for blank text', '  \n ', ''],
  ])('%s', (_name, input, expected) => {
    expect(html(input)).toBe(expected);
  });

  it.each([
    ['breaks at both edges go, the paragraph stays', `${BREAK} <p>solo</p>\n${BREAK}`, '<p>solo</p>'],
    ['adjacent breaks collapse into one', `<p>a</p>${BREAK} ${BREAK}<p>b</p>`, `<p>a</p>${BREAK} <p>b</p>`],
    ['only breaks leave nothing', `${BREAK}${BREAK}`, ''],
  ])('page breaks allowed: %s', (_name, input, expected) => {
    expect(html(input)).toBe(expected);
  });

  it('removes every page break in note mode', () => {
    expect(cleanAssistantContent(`<p>a</p>${BREAK}<p>b</p>`, { ...NOTE_OPTIONS, contentFormat: 'html' })).toBe('<p>a</p><p>b</p>');
  });

  it.each([
    ['#fff', true],
    ['#12345678', true],
    ['hsl(120, 50%, 40%)', true],
    ['rgba(0,0,0,1)', true],
    ['CurrentColor', true],
    ['#12', false],
    ['rgb(1.5, 2, 3)', false],
    ['rgba(0,0,0,2)', false],
    ['expression(alert(1))', false],
  ])('colour %s is safe: %s', (value, expected) => {
    expect(isSafeColor(value)).toBe(expected);
  });
});

describe('content cleaning of Markdown', () => {
  const md = (text: string) => cleanAssistantContent(text, NOTE_OPTIONS);

  it('converts Markdown and keeps HTML tags written inside it', () => {
    expect(md('# Título\n\n- uno\n- **dos** con <mark>marca</mark>')).toBe('<h1>Título</h1><ul><li>uno</li><li><strong>dos</strong> con <mark>marca</mark></li></ul>');
  });

  it('still filters HTML that came through Markdown', () => {
    expect(md('**a** <script>x()</script><a href="vbscript:x">b</a>')).toBe('<p><strong>a</strong> <a>b</a></p>');
  });

  it('reads text without Markdown signs as HTML, keeping its paragraphs', () => {
    expect(md('<p>ya es html</p>')).toBe('<p>ya es html</p>');
    expect(md('primer parrafo\n\nsegundo')).toBe('<p>primer parrafo</p><p>segundo</p>');
  });
});

describe('inline cleaning', () => {
  it.each([
    ['one paragraph gives its inner HTML', '<p>hola <em>x</em></p>', 'hola <em>x</em>'],
    ['plain words stay plain', 'nuevas palabras', 'nuevas palabras'],
    ['two paragraphs stay blocks', '<p>a</p><p>b</p>', '<p>a</p><p>b</p>'],
  ])('%s', (_name, input, expected) => {
    expect(cleanAssistantInlineContent(input, DOCUMENT_OPTIONS)).toBe(expected);
  });
});

describe('without an HTML parser', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('filters coarsely: script blocks, embeds, handlers and unsafe styles go', () => {
    vi.stubGlobal('DOMParser', undefined);
    const out = html('<p onclick="x()" style="color: red; position: fixed">a</p><script>bad()</script><embed src="x"><iframe src="y"></iframe>');
    expect(out).toBe('<p style="color: red">a</p>');
    expect(cleanAssistantInlineContent('<p>b</p>', DOCUMENT_OPTIONS)).toBe('b');
  });
});
