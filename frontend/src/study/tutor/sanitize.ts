// The last guard before a model's answer becomes HTML in the page: a short
// list of elements and attributes, colours and links checked by value.
import DOMPurify from 'dompurify';
import { isSafeColor } from '../../assistant/contentCleaner';

const ALLOWED_TAGS = [
  'p', 'br', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'strong', 'em', 'u', 's', 'code', 'mark',
  'ul', 'ol', 'li', 'blockquote', 'pre', 'a', 'span', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
];
const ALLOWED_ATTR = ['href', 'style', 'alt', 'title', 'colspan', 'rowspan', 'class', 'src'];
const SAFE_HREF = /^(http:|https:|mailto:|#|\/|\.)/i;

function safeStyle(style: string): string {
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

let purifier: ReturnType<typeof DOMPurify> | null = null;

function instance(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const made = DOMPurify(window);
  made.addHook('uponSanitizeAttribute', (_node, data) => {
    if (data.attrName === 'href') {
      data.keepAttr = SAFE_HREF.test(data.attrValue.trim());
    } else if (data.attrName === 'style') {
      const kept = safeStyle(data.attrValue);
      data.attrValue = kept;
      data.keepAttr = kept !== '';
    }
  });
  purifier = made;
  return made;
}

export function sanitizeMessageHtml(html: string): string {
  if (!html.trim()) return '';
  // Elements outside the list give way to their text.
  return instance().sanitize(html, { ALLOWED_TAGS, ALLOWED_ATTR, KEEP_CONTENT: true, ALLOW_DATA_ATTR: false });
}
