import { describe, expect, it } from 'vitest';
import { messageHtml } from './answer';
import { BlockScanner, StreamRenderer } from './streamRender';

function streamed(reply: string, size: number, note = false) {
  const settled = document.createElement('div');
  const tail = document.createElement('div');
  const renderer = new StreamRenderer({ settled, tail }, note);
  let text = '';
  const settledCounts: number[] = [];
  for (let at = 0; at < reply.length; at += size) {
    text += reply.slice(at, at + size);
    renderer.update(text);
    settledCounts.push(settled.childNodes.length);
  }
  return { html: settled.innerHTML + tail.innerHTML, settledCounts };
}

describe('drawing a streaming reply', () => {
  it.each([
    ['an HTML envelope', '<nuvra-action mode="answer"><h2>T</h2><p>Uno <strong>dos</strong><br>tres</p><ul><li>a</li><li>b</li></ul><script>x()</script><p>fin</p></nuvra-action>'],
    ['plain text in paragraphs', 'Primer párrafo\ncon salto.\n\nSegundo párrafo.\n\nTercero'],
  ])('ends as the whole reply rendered at once: %s', (_name, reply) => {
    for (const size of [1, 3, 7, 40]) {
      const out = streamed(reply, size);
      const body = reply.replace(/<\/?nuvra-action[^>]*>/g, '');
      expect(out.html).toBe(messageHtml(body, false));
      // Complete blocks were kept, not redrawn: their count only grows.
      expect(out.settledCounts).toEqual([...out.settledCounts].sort((a, b) => a - b));
    }
  });

  it('finds the end of complete top-level elements only', () => {
    const scanner = new BlockScanner();
    scanner.advance('<p>a<br>b</p><ul><li>x</li>');
    expect(scanner.boundary).toBe('<p>a<br>b</p>'.length);
    scanner.advance('<p>a<br>b</p><ul><li>x</li></ul><hr><p');
    expect(scanner.boundary).toBe('<p>a<br>b</p><ul><li>x</li></ul><hr>'.length);
    expect(scanner.advance('<p>otro')).toBe(false);
  });
});
