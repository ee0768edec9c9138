import { describe, expect, it } from 'vitest';
import { assistantHtml } from './TutorScreen';
import { sanitizeMessageHtml } from '../../document/sanitize';

describe('sanitizeMessageHtml', () => {
  it.each([
    ['scripts and handlers', '<p onclick="x()">Hola<script>alert(1)</script></p>', '<p>Hola</p>'],
    ['elements outside the list give their text', '<div><img src="x" onerror="y()"><button>Texto</button></div>', 'Texto'],
    ['unsafe links', '<a href="javascript:alert(1)">a</a><a href="https://ok.example/x">b</a>', '<a>a</a><a href="https://ok.example/x">b</a>'],
    ['styles beyond the two colours', '<span style="color: red; position: fixed; background-color: url(x)">c</span>', '<span style="color: red">c</span>'],
    ['a style with nothing safe', '<span style="position: fixed">d</span>', '<span>d</span>'],
    ['kept table attributes and classes', '<table><tbody><tr><td colspan="2" class="k" id="z">e</td></tr></tbody></table>', '<table><tbody><tr><td colspan="2" class="k">e</td></tr></tbody></table>'],
  ])('removes %s', (_name, html, expected) => {
    expect(sanitizeMessageHtml(html)).toBe(expected);
  });

  it('renders an answer in Markdown as safe HTML', () => {
    const html = assistantHtml('## Idea\n\nLa **célula** <img src=x onerror="alert(1)"> vive.');
    expect(html).toContain('<h2>Idea</h2>');
    expect(html).toContain('<strong>célula</strong>');
    expect(html).not.toMatch(/onerror|<img/);
  });
});
