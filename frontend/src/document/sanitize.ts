// The one sanitiser for model HTML, on DOMPurify: the assistant panel's and
// the study tutor's message bubbles (`sanitizeMessageHtml`) and content
// about to enter the editor (`sanitizeContentHtml`). Both keep a short list
// of elements and attributes; other elements become their plain text, a few
// are dropped with their content, links keep only safe addresses and styles
// keep only colour declarations with safe values.
import DOMPurify, { type Config, type DOMPurify as Purifier, type UponSanitizeAttributeHookEvent, type UponSanitizeElementHookEvent } from 'dompurify';

const MESSAGE_TAGS = [
  'p', 'br', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'strong', 'em', 'u', 's', 'code', 'mark',
  'ul', 'ol', 'li', 'blockquote', 'pre', 'a', 'span', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
];
const MESSAGE_ATTRIBUTES = ['href', 'style', 'alt', 'title', 'colspan', 'rowspan', 'class', 'src'];
// Content for the editor keeps images and page breaks as well.
const CONTENT_TAGS = [...MESSAGE_TAGS, 'img'];
const CONTENT_ATTRIBUTES = [...MESSAGE_ATTRIBUTES, 'data-page-break'];
// Containers whose cleaned children stay in the editor content.
const UNWRAPPED = new Set(['div', 'section', 'article', 'main', 'header', 'footer']);
// Gone with everything inside them.
const REMOVED = ['script', 'style', 'iframe', 'object', 'embed', 'template'];

const SAFE_HREF = /^(?:http:|https:|mailto:|#|\/|\.)/i;
const NAMED_COLORS = new Set([
  'black', 'white', 'red', 'green', 'blue', 'yellow', 'orange', 'purple', 'pink', 'gray', 'grey', 'cyan', 'magenta',
  'brown', 'silver', 'gold', 'navy', 'teal', 'lime', 'olive', 'maroon', 'transparent', 'currentcolor', 'inherit',
]);
const HEX_COLOR = /^#[0-9a-f]{3,8}$/i;
const ALPHA = String.raw`(?:0|1|0?\.\d+|1\.0+)`;
const CHANNEL = String.raw`\s*\d{1,3}%?\s*`;
const FUNCTION_COLOR = new RegExp(String.raw`^(?:rgb|hsl)a?\(${CHANNEL},${CHANNEL},${CHANNEL}(?:,\s*${ALPHA}\s*)?\)$`, 'i');

export function isSafeColor(value: string): boolean {
  const v = value.trim();
  return NAMED_COLORS.has(v.toLowerCase()) || HEX_COLOR.test(v) || FUNCTION_COLOR.test(v);
}

// Only `color` and `background-color` with a safe value; empty when none is left.
export function safeStyle(style: string): string {
  return style
    .split(';')
    .map((declaration) => {
      const colon = declaration.indexOf(':');
      if (colon < 0) return '';
      const name = declaration.slice(0, colon).trim().toLowerCase();
      const value = declaration.slice(colon + 1).trim();
      return (name === 'color' || name === 'background-color') && isSafeColor(value) ? `${name}: ${value}` : '';
    })
    .filter(Boolean)
    .join('; ');
}

export const isPageBreakElement = (node: Node): node is Element =>
  node.nodeType === 1 && (node as Element).getAttribute('data-page-break') === 'true';

type Profile = 'message' | 'content' | 'content-breaks';

interface Configured {
  purifier: Purifier;
  config: Config;
}

function configure(profile: Profile): Configured {
  const purifier = DOMPurify(window);
  const content = profile !== 'message';
  const breaks = profile === 'content-breaks';
  const tags = new Set(content ? CONTENT_TAGS : MESSAGE_TAGS);
  const config: Config = {
    ALLOWED_TAGS: [...tags, ...(breaks ? ['div'] : [])],
    ALLOWED_ATTR: content ? CONTENT_ATTRIBUTES : MESSAGE_ATTRIBUTES,
    // Only `href` is checked as an address; these keep their values as they are.
    ADD_URI_SAFE_ATTR: ['src', 'colspan', 'rowspan', 'data-page-break'],
    ALLOWED_URI_REGEXP: SAFE_HREF,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    FORBID_CONTENTS: REMOVED,
    KEEP_CONTENT: true,
    WHOLE_DOCUMENT: false,
  };
  purifier.addHook('uponSanitizeElement', (node: Node, data: UponSanitizeElementHookEvent) => {
    if (node.nodeType !== 1) return;
    const tag = data.tagName;
    if (tag === 'body' || tags.has(tag) || REMOVED.includes(tag)) return;
    if (tag === 'div' && breaks) {
      // A page break stays, empty; any other div is unwrapped like a section.
      if (isPageBreakElement(node)) {
        (node as Element).replaceChildren();
        data.allowedTags.div = true;
        return;
      }
      data.allowedTags.div = false;
    }
    if (content && UNWRAPPED.has(tag)) return; // not allowed: DOMPurify keeps its children
    // Any other element leaves only its text behind.
    node.textContent = node.textContent ?? '';
  });
  purifier.addHook('uponSanitizeAttribute', (_node: Element, data: UponSanitizeAttributeHookEvent) => {
    if (data.attrName === 'href') {
      if (!SAFE_HREF.test(data.attrValue)) data.keepAttr = false;
    } else if (data.attrName === 'style') {
      const style = safeStyle(data.attrValue);
      if (style) data.attrValue = style;
      else data.keepAttr = false;
    }
  });
  return { purifier, config };
}

const purifiers = new Map<Profile, Configured>();
function purifier(profile: Profile): Configured {
  let p = purifiers.get(profile);
  if (!p) {
    p = configure(profile);
    purifiers.set(profile, p);
  }
  return p;
}

// The message bubbles' HTML: what a chat history may show.
export function sanitizeMessageHtml(html: string): string {
  const { purifier: p, config } = purifier('message');
  return p.sanitize(html, { ...config, RETURN_TRUSTED_TYPE: false }) as string;
}

// Model content for the editor, as a body element to tidy further.
export function sanitizeContentHtml(html: string, allowPageBreaks: boolean): HTMLElement {
  const { purifier: p, config } = purifier(allowPageBreaks ? 'content-breaks' : 'content');
  return p.sanitize(html, { ...config, RETURN_DOM: true }) as HTMLElement;
}

// Whether the sanitiser can run here: it needs a document tree.
export const canSanitize = () => typeof window !== 'undefined' && typeof DOMParser !== 'undefined' && DOMPurify.isSupported;
