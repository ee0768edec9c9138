// Opening ZIP-based packages and reading their XML parts under the limits.
import { refuseCompoundAsPackage } from './compound';
import { isFatal, malformed, asConverterError } from './errors';
import type { ReadContext } from './context';
import { attr, elements, parseXml, type XElement } from './xml';
import { isZip, ZipPackage } from './zip';

export function openPackage(bytes: Uint8Array, ctx: ReadContext): ZipPackage {
  refuseCompoundAsPackage(bytes);
  if (!isZip(bytes)) throw malformed('', 'not a ZIP package');
  return new ZipPackage(bytes, ctx.budget.limits);
}

export function xmlPart(zip: ZipPackage, name: string, ctx: ReadContext, html = false): XElement | undefined {
  const text = zip.readText(name);
  if (text === undefined) return undefined;
  return parseSource(text, name, ctx, html);
}

export function parseSource(text: string, name: string, ctx: ReadContext, html = false): XElement {
  const { root, recovered } = parseXml(text, name, ctx.budget.limits, html);
  if (recovered) ctx.warn(`recovered malformed xml (unclosed or mismatched elements): ${name}`);
  return root;
}

// Runs a reader over an optional part: damage is recorded and skipped; limits and encryption stop everything.
export function skippable<T>(ctx: ReadContext, part: string, what: string, read: () => T): T | undefined {
  try {
    return read();
  } catch (error) {
    if (isFatal(error)) throw error;
    const e = asConverterError(error, part);
    ctx.warn(`${what}: ${part} (${e.message})`);
    return undefined;
  }
}

export interface Relationship {
  type: string;
  target: string;
  external: boolean;
}

export function dirname(part: string): string {
  const i = part.lastIndexOf('/');
  return i < 0 ? '' : part.slice(0, i);
}

export function resolvePart(base: string, target: string): string {
  let clean = target.split('#')[0];
  try {
    clean = decodeURIComponent(clean);
  } catch {
    // keep the raw text
  }
  const parts = clean.startsWith('/') ? [] : dirname(base).split('/').filter(Boolean);
  for (const seg of clean.split('/')) {
    if (seg === '' || seg === '.') continue;
    if (seg === '..') parts.pop();
    else parts.push(seg);
  }
  return parts.join('/');
}

export function relsPath(part: string): string {
  const dir = dirname(part);
  const base = part.slice(dir.length ? dir.length + 1 : 0);
  return `${dir ? dir + '/' : ''}_rels/${base}.rels`;
}

export function relationships(zip: ZipPackage, part: string, ctx: ReadContext): Map<string, Relationship> {
  const map = new Map<string, Relationship>();
  const root = skippable(ctx, relsPath(part), 'skipping corrupt part', () => xmlPart(zip, relsPath(part), ctx));
  const rels = root && elements(root, 'Relationships')[0];
  if (!rels) return map;
  for (const rel of elements(rels, 'Relationship')) {
    const id = attr(rel, 'Id');
    const target = attr(rel, 'Target') ?? '';
    if (!id) continue;
    const external = (attr(rel, 'TargetMode') ?? '').toLowerCase() === 'external';
    map.set(id, { type: attr(rel, 'Type') ?? '', target: external ? target : resolvePart(part, target), external });
  }
  return map;
}

export const relType = (rel: Relationship | undefined, suffix: string) => !!rel && rel.type.endsWith('/' + suffix);

export function findRel(rels: Map<string, Relationship>, suffix: string): Relationship | undefined {
  for (const rel of rels.values()) if (relType(rel, suffix)) return rel;
  return undefined;
}
