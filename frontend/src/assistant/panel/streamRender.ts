// Draws a reply while it streams without redoing the whole answer on every
// chunk: top-level blocks that are complete are sanitised and appended once;
// only the block still being written is sanitised and drawn again.
import { markdownToHtml, plainTextToParagraphHtml } from '../../document/converters';
import { sanitizeMessageHtml } from '../../document/sanitize';
import { streamingContent } from './answer';

const VOID = new Set(['br', 'hr', 'img', 'wbr', 'input', 'meta', 'link', 'col', 'area', 'source']);
const HAS_TAG = /<\/?[a-z][a-z0-9-]*(?:\s[^<>]*)?\/?>/i;

// Where the complete top-level HTML elements of a text end, scanned
// incrementally as the text grows.
export class BlockScanner {
  private text = '';
  private at = 0;
  private depth = 0;
  boundary = 0;

  // False when `text` does not continue what was scanned before.
  advance(text: string): boolean {
    if (!text.startsWith(this.text.slice(0, this.at))) return false;
    this.text = text;
    while (this.at < text.length) {
      const open = text.indexOf('<', this.at);
      if (open < 0) {
        this.at = text.length;
        break;
      }
      const close = text.indexOf('>', open);
      if (close < 0) break; // the tag is still arriving
      const tag = text.slice(open + 1, close);
      this.at = close + 1;
      const name = /^\/?([a-z][a-z0-9-]*)/i.exec(tag)?.[1]?.toLowerCase();
      if (!name) continue;
      if (tag.startsWith('/')) this.depth = Math.max(0, this.depth - 1);
      else if (!VOID.has(name) && !tag.endsWith('/')) this.depth += 1;
      if (this.depth === 0) this.boundary = this.at;
    }
    return true;
  }
}

export interface StreamView {
  settled: HTMLElement;
  tail: HTMLElement;
}

export class StreamRenderer {
  private scanner = new BlockScanner();
  private drawn = 0;
  private content = '';

  constructor(
    private readonly view: StreamView,
    private readonly note: boolean,
  ) {}

  private reset(): void {
    this.scanner = new BlockScanner();
    this.drawn = 0;
    this.view.settled.replaceChildren();
  }

  private html(text: string): string {
    if (!text.trim()) return '';
    if (this.note) return markdownToHtml(text);
    return HAS_TAG.test(text) ? text : plainTextToParagraphHtml(text.replace(/^\n+|\n+$/g, ''));
  }

  // Draws the reply received so far.
  update(raw: string): void {
    const content = streamingContent(raw);
    if (!content.startsWith(this.content.slice(0, this.drawn))) this.reset();
    this.content = content;
    let boundary: number;
    if (this.note || !HAS_TAG.test(content)) {
      // Paragraphs end at a blank line (outside a code fence in notes).
      const cut = content.lastIndexOf('\n\n');
      const fences = (content.slice(0, Math.max(cut, 0)).match(/```/g) ?? []).length;
      boundary = cut > this.drawn && fences % 2 === 0 ? cut : this.drawn;
    } else {
      if (!this.scanner.advance(content)) {
        this.reset();
        this.scanner.advance(content);
      }
      boundary = this.scanner.boundary;
    }
    if (boundary > this.drawn) {
      this.view.settled.insertAdjacentHTML('beforeend', sanitizeMessageHtml(this.html(content.slice(this.drawn, boundary))));
      this.drawn = boundary;
    }
    this.view.tail.innerHTML = sanitizeMessageHtml(this.html(content.slice(this.drawn)));
  }
}
