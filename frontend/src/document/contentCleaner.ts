// Makes model HTML or Markdown safe and tidy before it reaches the editor:
// the shared sanitiser's list of elements and attributes, page breaks only
// where allowed, no stray empty paragraphs.
import { markdownToHtml, plainTextToParagraphHtml } from './converters';
import { canSanitize, isPageBreakElement, safeStyle, sanitizeContentHtml } from './sanitize';

// What the cleaner reads of the place the content goes.
export interface CleanOptions {
  allowPageBreaks: boolean;
  contentFormat: 'html' | 'markdown';
}

export { isSafeColor } from './sanitize';

const BLOCK_SELECTOR = 'p, h1, h2, h3, h4, h5, h6, ul, ol, blockquote, pre, table, hr, img, div';
const RICH_CONTENT = 'img, table, ul, ol, blockquote, pre';
const ESCAPED_TAG = /&lt;\/?[a-z][a-z0-9-]*(?:\s[^]*?)?\/?&gt;/i;
const REAL_TAG = /<\/?[a-z][a-z0-9-]*(?:\s[^<>]*)?\/?>/i;
const REAL_TAGS = /<\/?[a-z][a-z0-9-]*(?:\s[^<>]*)?\/?>/gi;
const MARKDOWN_SIGN = /^(?:#{1,6} |[-*+] |\d+[.)] )|\*\*|__|~~|`/m;
// The Markdown converter keeps its own escapes in U+E000-U+E8FF, so tags set
// aside during conversion use markers outside that range.
const TAG_OPEN = '\uF8F0';
const TAG_CLOSE = '\uF8F1';
const ZERO_WIDTH = /\u200b/g;

function decodeEntities(text: string): string {
  return text
    .replace(/&lt;/gi, '<')
    .replace(/&gt;/gi, '>')
    .replace(/&quot;/gi, '"')
    .replace(/&#0*39;|&apos;/gi, "'")
    .replace(/&amp;/gi, '&');
}

const isPageBreak = isPageBreakElement;
const isBlankText = (node: Node) => node.nodeType === 3 && !(node.textContent ?? '').replace(ZERO_WIDTH, '').trim();

function tidyPageBreaks(body: HTMLElement, allowPageBreaks: boolean): void {
  if (!allowPageBreaks) {
    body.querySelectorAll('[data-page-break="true"]').forEach((el) => el.remove());
    return;
  }
  const nodes = Array.from(body.childNodes);
  // Breaks (and blank text) at either edge go; a run of breaks keeps one.
  const firstContent = nodes.findIndex((n) => !isPageBreak(n) && !isBlankText(n));
  const lastContent = nodes.length - 1 - [...nodes].reverse().findIndex((n) => !isPageBreak(n) && !isBlankText(n));
  if (firstContent < 0) {
    nodes.forEach((n) => n.remove());
    return;
  }
  nodes.forEach((n, i) => {
    if ((i < firstContent || i > lastContent) && (isPageBreak(n) || isBlankText(n))) n.remove();
  });
  let previousBreak = false;
  for (const n of Array.from(body.childNodes)) {
    if (isBlankText(n)) continue;
    if (isPageBreak(n)) {
      if (previousBreak) n.remove();
      previousBreak = true;
    } else {
      previousBreak = false;
    }
  }
}

// Headings and lists count as content too: a heading and a list with blank
// paragraphs between them keep only the heading and the list.
function dropEmptyParagraphs(body: HTMLElement): void {
  const top = Array.from(body.children);
  const paragraphs = top.filter((el) => el.tagName === 'P');
  const hasSubstance = (el: Element) =>
    !!(el.textContent ?? '').replace(ZERO_WIDTH, '').trim() || el.matches(RICH_CONTENT) || !!el.querySelector(RICH_CONTENT);
  if (!top.some(hasSubstance)) return;
  for (const p of paragraphs) if (!hasSubstance(p)) p.remove();
}

function cleanHtmlTree(html: string, allowPageBreaks: boolean): string {
  const body = sanitizeContentHtml(html, allowPageBreaks);
  tidyPageBreaks(body, allowPageBreaks);
  dropEmptyParagraphs(body);
  if (!body.querySelector(BLOCK_SELECTOR) && body.innerHTML.trim()) return `<p>${body.innerHTML}</p>`;
  return body.innerHTML;
}

// Coarse form for places without an HTML parser.
function cleanHtmlText(html: string, allowPageBreaks: boolean): string {
  let out = html
    .replace(/<(script|style|iframe|object|template)\b[^]*?<\/\1\s*>/gi, '')
    .replace(/<embed\b[^>]*>/gi, '')
    .replace(/\s+on[a-z-]+\s*=\s*("[^"]*"|'[^']*')/gi, '')
    .replace(/\sstyle\s*=\s*("([^"]*)"|'([^']*)')/gi, (_m, _q, double?: string, single?: string) => {
      const style = safeStyle(double ?? single ?? '');
      return style ? ` style="${style}"` : '';
    });
  if (!allowPageBreaks) out = out.replace(/<div\b[^>]*data-page-break\s*=\s*["']true["'][^>]*>\s*<\/div>/gi, '');
  if (!new RegExp(`<(${BLOCK_SELECTOR.replace(/, /g, '|')})\\b`, 'i').test(out) && out.trim()) out = `<p>${out}</p>`;
  return out;
}

function cleanHtml(html: string, allowPageBreaks: boolean): string {
  return canSanitize() ? cleanHtmlTree(html, allowPageBreaks) : cleanHtmlText(html, allowPageBreaks);
}

function markdownWithTagsToHtml(text: string): string {
  const tags: string[] = [];
  const guarded = text.replace(REAL_TAGS, (tag) => `${TAG_OPEN}${tags.push(tag) - 1}${TAG_CLOSE}`);
  const html = markdownToHtml(guarded);
  return html.replace(new RegExp(`${TAG_OPEN}(\\d+)${TAG_CLOSE}`, 'g'), (_m, n: string) => tags[Number(n)] ?? '');
}

export function cleanAssistantContent(content: string, options: CleanOptions): string {
  let text = content.trim();
  if (ESCAPED_TAG.test(text)) {
    const decoded = decodeEntities(text);
    if (REAL_TAG.test(decoded)) text = decoded;
  }
  if (!text) return '';
  const hasTags = REAL_TAG.test(text);
  // Text without any tag keeps its paragraphs in either format.
  if (!hasTags && (options.contentFormat === 'html' || !MARKDOWN_SIGN.test(text))) {
    return cleanHtml(plainTextToParagraphHtml(text), options.allowPageBreaks);
  }
  if (options.contentFormat === 'markdown' && MARKDOWN_SIGN.test(text)) text = markdownWithTagsToHtml(text);
  return cleanHtml(text, options.allowPageBreaks);
}

// For replacing words inside a paragraph: one paragraph gives its inner HTML.
export function cleanAssistantInlineContent(content: string, options: CleanOptions): string {
  const html = cleanAssistantContent(content, options);
  if (typeof DOMParser === 'undefined') {
    const one = /^<p>([^]*)<\/p>$/.exec(html.trim());
    return one && !/<p[\s>]/i.test(one[1]) ? one[1] : html;
  }
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const nodes = Array.from(body.childNodes).filter((n) => !isBlankText(n));
  if (nodes.length === 1 && nodes[0].nodeType === 1 && (nodes[0] as Element).tagName === 'P') return (nodes[0] as Element).innerHTML;
  return html;
}
