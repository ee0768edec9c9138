import { describe, expect, it } from 'vitest';
import { sanitizeContentHtml, sanitizeMessageHtml } from './sanitize';

describe('message HTML', () => {
  it.each([
    ['keeps the listed elements', '<h2>T</h2><p><strong>a</strong> <em>b</em> <code>c</code></p><ul><li>x</li></ul>', '<h2>T</h2><p><strong>a</strong> <em>b</em> <code>c</code></p><ul><li>x</li></ul>'],
    ['replaces other elements, markup inside included, by their text', '<div><p>a</p></div><b><em>x</em></b><img src="i.png" alt="y">', 'ax'],
    ['drops scripts, styles and frames with their content', '<p>a</p><script>alert(1)</script><style>p{}</style><iframe src="x">f</iframe>', '<p>a</p>'],
    ['keeps safe addresses only', '<a href="javascript:alert(1)">x</a><a href="mailto:a@b.mx">m</a><a href=" data:text/html,x">d</a><a href="#n">n</a>', '<a>x</a><a href="mailto:a@b.mx">m</a><a>d</a><a href="#n">n</a>'],
    ['keeps colour styles with safe values only', '<span style="color: #abc; position: fixed">a</span><span style="background-color: url(x)">b</span>', '<span style="color: #abc">a</span><span>b</span>'],
    ['removes handlers, ids and data attributes, keeps table spans', '<table><tbody><tr><td colspan="2" onclick="x()" id="i" data-x="1" class="c">t</td></tr></tbody></table>', '<table><tbody><tr><td colspan="2" class="c">t</td></tr></tbody></table>'],
  ])('%s', (_name, input, expected) => {
    expect(sanitizeMessageHtml(input)).toBe(expected);
  });
});

describe('editor content HTML', () => {
  it('keeps images, unwraps containers and keeps page breaks only when allowed', () => {
    const input = '<section><p>a</p><img src="data:image/png;base64,AA" alt="x"></section><div data-page-break="true"><b>in</b></div><p>b</p>';
    expect(sanitizeContentHtml(input, true).innerHTML).toBe('<p>a</p><img src="data:image/png;base64,AA" alt="x"><div data-page-break="true"></div><p>b</p>');
    expect(sanitizeContentHtml(input, false).innerHTML).toBe('<p>a</p><img src="data:image/png;base64,AA" alt="x">in<p>b</p>');
  });
});
