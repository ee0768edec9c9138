import { describe, expect, it } from 'vitest';
import {
  htmlToEditorPages,
  htmlToMarkdown,
  looksLikeHtml,
  markdownToHtml,
  noteTextToEditor,
  plainTextToParagraphHtml,
} from './converters';
import type { EditorNode } from './types';

function texts(node: EditorNode): string {
  if (node.type === 'text') return node.text ?? '';
  if (node.type === 'hardBreak') return '\n';
  return (node.content ?? []).map(texts).join('');
}

describe('plain text to paragraph HTML', () => {
  it('splits at blank lines and keeps single line feeds as breaks', () => {
    expect(plainTextToParagraphHtml('uno\r\n\r\ndos\ntres')).toBe('<p>uno</p><p>dos<br />tres</p>');
    expect(plainTextToParagraphHtml('a < b & "c"\u200b')).toBe('<p>a &lt; b &amp; "c"</p>');
    expect(plainTextToParagraphHtml('')).toBe('<p><br /></p>');
  });
});

describe('HTML to editor pages', () => {
  it('reads sections with their page attributes and splits loose content at breaks', () => {
    const doc = htmlToEditorPages(
      '<p>suelto</p><div data-page-break="true"></div>' +
        '<section data-page="true" data-page-size="a4" data-columns="3" data-header-text="H {PAGE}">' +
        '<header data-page-header="true">H 1</header><div data-page-content="true"><h2>Título</h2><h4>menor</h4></div></section>',
    );
    expect(doc.content!.map((p) => p.attrs)).toEqual([
      { marginPreset: 'normal', orientation: 'portrait', pageSize: 'letter', columns: 1, headerText: '', footerText: '' },
      { marginPreset: 'normal', orientation: 'portrait', pageSize: 'a4', columns: 3, headerText: 'H {PAGE}', footerText: '' },
    ]);
    expect(doc.content![1].content!.map((n) => `${n.type}:${texts(n)}`)).toEqual(['heading:Título', 'heading:menor']);
    expect(htmlToEditorPages('<p>a</p><div data-page-break="true"></div>').content!.map((p) => p.content)).toEqual([
      [{ type: 'paragraph', content: [{ type: 'text', text: 'a' }] }],
      [{ type: 'paragraph' }],
    ]);
  });

  it('reads marks including links, strike-through, code and highlight', () => {
    const doc = htmlToEditorPages(
      '<p><strong>b</strong><a href="https://x.org">l</a><a href="javascript:alert(1)">j</a><s>s</s><code>c</code><mark>m</mark>' +
        '<span style="color: red; font-family: \'Georgia\'">t</span></p>',
    );
    const para = doc.content![0].content![0];
    expect(para.content!.map((n) => [n.text, n.marks])).toEqual([
      ['b', [{ type: 'bold' }]],
      ['l', [{ type: 'link', attrs: { href: 'https://x.org' } }]],
      ['j', undefined],
      ['s', [{ type: 'strike' }]],
      ['c', [{ type: 'code' }]],
      ['m', [{ type: 'highlight' }]],
      ['t', [{ type: 'textStyle', attrs: { color: 'red', fontFamily: 'Georgia' } }]],
    ]);
  });

  it('reads tables with widths, spans, heights and header rows', () => {
    const doc = htmlToEditorPages(
      '<table data-column-widths="[100,null,-5]"><tr data-row-height="40.6"><th colspan="2">a</th><th>b</th></tr>' +
        '<tr data-allow-break-across-pages="false"><td>c</td><td></td><td>d</td></tr><tr></tr></table>',
    );
    const table = doc.content![0].content![0];
    expect(table.content).toHaveLength(2);
    expect(table.content![0].attrs).toEqual({ rowheight: 41, allowBreakAcrossPages: true, repeatHeader: true });
    expect(table.content![0].content![0]).toMatchObject({ type: 'tableHeader', attrs: { colspan: 2, rowspan: 1, colwidth: [100, null] } });
    expect(table.content![0].content![1].attrs).toEqual({ colspan: 1, rowspan: 1 });
    expect(table.content![1].attrs).toMatchObject({ allowBreakAcrossPages: false, repeatHeader: false });
    expect(table.content![1].content![1].content).toEqual([{ type: 'paragraph' }]);
  });

  it('reads images as inline or block by their wrap and folds nested lists into the item', () => {
    const doc = htmlToEditorPages('<img src="a.png"><img src="b.png" data-wrap="square" data-x="5"><ul><li>uno<ul><li>dos</li></ul></li></ul>');
    const [inline, block, list] = doc.content![0].content!;
    expect(inline.content![0]).toMatchObject({ type: 'inlineImage', attrs: { src: 'a.png', wrap: 'inline' } });
    expect(block).toMatchObject({ type: 'image', attrs: { src: 'b.png', wrap: 'square', x: 5, distanceRightPt: 7.2, captionLabel: 'Figura' } });
    expect(list.content).toHaveLength(1);
    expect(texts(list)).toBe('unodos');
  });
});

describe('Markdown to HTML', () => {
  it.each([
    ['- [x] hecho', '<ul><li>☑ hecho</li></ul>'],
    ['* [ ] pendiente', '<ul><li>☐ pendiente</li></ul>'],
    ['1. a\n- b', '<ol><li>a</li></ol><ul><li>b</li></ul>'],
    ['```js\nlet a = 1 < 2;', '<pre><code data-language="js">let a = 1 &lt; 2;</code></pre>'],
    ['| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |', '<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td></td></tr><tr><td>1</td><td>2</td></tr></tbody></table>'],
    ['# T\n\n---\n> cita', '<h1>T</h1><hr><blockquote><p>cita</p></blockquote>'],
    ['uno\ndos', '<p>uno<br>dos</p>'],
    ['![alt "x"](a.png)', '<img src="a.png" alt="alt &quot;x&quot;">'],
    ['', '<p></p>'],
    ['**b** __b__ ~~s~~ ==m== *i* _i_ `c*`', '<p><strong>b</strong> <strong>b</strong> <s>s</s> <mark>m</mark> <em>i</em> <em>i</em> <code>c*</code></p>'],
  ])('%j', (markdown, html) => {
    expect(markdownToHtml(markdown)).toBe(html);
  });

  it('keeps only http, https, mailto and # links', () => {
    expect(markdownToHtml('[a](https://x.org) [b](mailto:y@z.org) [c](#sec) [d](javascript:void) [e](file:///etc)')).toBe(
      '<p><a href="https://x.org">a</a> <a href="mailto:y@z.org">b</a> <a href="#sec">c</a> d e</p>',
    );
  });

  it('undoes the writer escapes', () => {
    expect(markdownToHtml('snake\\_case y \\*no\\* y C:\\\\dir')).toBe('<p>snake_case y *no* y C:\\dir</p>');
  });
});

describe('HTML to Markdown', () => {
  it('writes the block constructs', () => {
    expect(
      htmlToMarkdown(
        '<h2>T</h2><p>a<strong>b</strong><em>c</em><u>d</u><s>e</s><code>f</code><mark>g</mark><a href="https://x">h</a>_*</p>' +
          '<ul><li>x</li><li>y</li></ul><ol><li>z</li></ol><hr><pre><code>k</code></pre><img src="i.png" alt="I">' +
          '<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table><blockquote><p>q</p></blockquote>',
      ),
    ).toBe(
      '## T\n\na**b**_c_<u>d</u>~~e~~`f`<mark>g</mark>[h](https://x)\\_\\*\n\n- x\n- y\n\n1. z\n\n---\n\n```\nk\n```\n\n![I](i.png)\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n> q\n',
    );
  });

  it('recognises HTML text', () => {
    expect(looksLikeHtml('  <P class="x">a</p>')).toBe(true);
    expect(looksLikeHtml('<pre>')).toBe(true);
    expect(looksLikeHtml('<span>a</span>')).toBe(false);
    expect(looksLikeHtml('<pretty>')).toBe(false);
  });
});

describe('note text to editor content', () => {
  it('reads Markdown and HTML notes without pages', () => {
    expect(noteTextToEditor('# Hola\n\ntexto').content!.map((n) => n.type)).toEqual(['heading', 'paragraph']);
    expect(noteTextToEditor('<p>hola</p>').content!.map((n) => n.type)).toEqual(['paragraph']);
    expect(noteTextToEditor('').content).toEqual([{ type: 'paragraph' }]);
  });

  // Empty quotes and items that open with no paragraph get a paragraph made
  // up for them; each must be its own, with its own id, and none may leak
  // into a later note.
  it('gives every made-up paragraph its own id', () => {
    const ids: string[] = [];
    const collect = (n: EditorNode) => {
      if (n.type === 'paragraph') ids.push(n.attrs?.blockId as string);
      n.content?.forEach(collect);
    };
    collect(noteTextToEditor('>\n\nuno\n\n>\n\n- ```\n  a\n  ```\n- ```\n  b\n  ```\n'));
    expect(ids).toHaveLength(5);
    expect(ids.every(Boolean)).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
    expect(noteTextToEditor('').content).toEqual([{ type: 'paragraph' }]);
  });
});
