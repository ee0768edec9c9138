// A small element tree over htmlparser2's XML mode. No DTD is read and no entity
// is expanded: a DOCTYPE refuses the part, and only the five XML entities and
// character references are decoded.
import { Parser } from 'htmlparser2';
import { malformed, resourceLimit } from './errors';
import type { Limits } from './limits';

export interface XElement {
  name: string; // local name
  qname: string;
  attrs: Record<string, string>;
  children: XNode[];
}
export type XNode = XElement | string;

export interface ParseResult {
  root: XElement;
  recovered: boolean;
}

const localName = (qname: string) => {
  const i = qname.indexOf(':');
  return i < 0 ? qname : qname.slice(i + 1);
};

export function parseXml(source: string, part: string, limits: Limits, html = false): ParseResult {
  const root: XElement = { name: '#document', qname: '#document', attrs: {}, children: [] };
  const stack: XElement[] = [root];
  let nodes = 0;
  let recovered = false;
  let lastOpened: XElement | undefined;
  const parser = new Parser(
    {
      onopentag(qname, attribs) {
        if (++nodes > limits.max_xml_nodes) throw resourceLimit('max_xml_nodes', `too many XML elements in ${part}`);
        if (stack.length > limits.max_xml_depth) throw resourceLimit('max_xml_depth', `XML nesting too deep in ${part}`);
        const el: XElement = { name: localName(qname), qname, attrs: attribs, children: [] };
        stack[stack.length - 1].children.push(el);
        stack.push(el);
        lastOpened = el;
      },
      ontext(data) {
        lastOpened = undefined;
        const children = stack[stack.length - 1].children;
        const last = children.length - 1;
        if (last >= 0 && typeof children[last] === 'string') children[last] += data;
        else children.push(data);
      },
      onclosetag(_name, implied) {
        // Self-closing elements also arrive as implied closes, right after their opening.
        if (stack.length <= 1) return;
        const el = stack.pop();
        if (implied && !html && el !== lastOpened) recovered = true;
        lastOpened = undefined;
      },
      onprocessinginstruction(name) {
        if (!html && name.toLowerCase() === '!doctype') throw malformed(part, 'document type declarations are not allowed');
        if (!html && name.toLowerCase().startsWith('!entity')) throw malformed(part, 'entity declarations are not allowed');
      },
    },
    html
      ? { xmlMode: false, decodeEntities: true, recognizeSelfClosing: true, lowerCaseTags: true, lowerCaseAttributeNames: true }
      : { xmlMode: true, decodeEntities: true, recognizeSelfClosing: true },
  );
  parser.write(source);
  if (stack.length > 1) recovered = true;
  parser.end();
  return { root, recovered };
}

export function elements(node: XElement, name?: string): XElement[] {
  const out: XElement[] = [];
  for (const c of node.children) if (typeof c !== 'string' && (name === undefined || c.name === name)) out.push(c);
  return out;
}

export function child(node: XElement | undefined, name: string): XElement | undefined {
  if (!node) return undefined;
  for (const c of node.children) if (typeof c !== 'string' && c.name === name) return c;
  return undefined;
}

export function path(node: XElement | undefined, ...names: string[]): XElement | undefined {
  let cur = node;
  for (const n of names) cur = child(cur, n);
  return cur;
}

// All descendants with the local name, in document order (iterative: no deep recursion).
export function descendants(node: XElement, name: string): XElement[] {
  const out: XElement[] = [];
  const stack: XNode[] = [...node.children].reverse();
  while (stack.length) {
    const n = stack.pop()!;
    if (typeof n === 'string') continue;
    if (n.name === name) out.push(n);
    for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i]);
  }
  return out;
}

// An attribute by exact qualified name, else by local name.
export function attr(node: XElement | undefined, name: string): string | undefined {
  if (!node) return undefined;
  const exact = node.attrs[name];
  if (exact !== undefined) return exact;
  const local = localName(name);
  for (const key in node.attrs) if (localName(key) === local) return node.attrs[key];
  return undefined;
}

export function textOf(node: XElement): string {
  let out = '';
  const stack: XNode[] = [node];
  while (stack.length) {
    const n = stack.pop()!;
    if (typeof n === 'string') out += n;
    else for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i]);
  }
  return out;
}
