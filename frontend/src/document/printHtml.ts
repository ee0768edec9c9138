// The self-contained HTML the backend prints to PDF: inlined font faces, a
// page rule for paper and margins, and either one continuous flow or one
// fixed-size box per editor page.
import { captionHtml, groupPages, imageInnerStyle, imgTag, polygonCss, serializeBlocks } from './blockHtml';
import { escapeHtml } from './converters';
import { assetSource } from './editorMapping';
import { imageAttrsFromRecord, normalizeImageRecord } from './imageRecord';
import type { Exclusion, ResolvedDrawing } from './layoutModel';
import { fillPageNumber, marginsInPoints, paperSize, TYPOGRAPHY } from './pageGeometry';
import type { Block, DocumentLayout, NativeDocument, PageMargins } from './types';
import { userFailure } from '../platform/userErrors';

export interface PrintPageBox {
  index: number;
  top: number;
  width: number;
  height: number;
  margins: PageMargins;
}

export interface ResolvedDrawings {
  drawings: Record<string, ResolvedDrawing>;
  pages: PrintPageBox[];
}

// What the builder needs from the page; tests pass their own.
export interface PrintEnvironment {
  fontsReady?: () => Promise<unknown>;
  styleSheets?: () => Iterable<CSSStyleSheet>;
  baseUrl?: () => string;
  fetch?: (url: string) => Promise<Response>;
}

const counterStyle = (format: string | undefined) =>
  format === 'upperRoman' ? 'upper-roman' : format === 'lowerRoman' ? 'lower-roman' : 'decimal';

function runningText(text: string, format: string | undefined): string {
  return text
    .split('{PAGE}')
    .map(escapeHtml)
    .join(`<span class="nuvra-page-number" data-format="${counterStyle(format)}">\n</span>`);
}

export function pageRule(layout: DocumentLayout, perPage: boolean): string {
  const paper = paperSize(layout);
  const m = marginsInPoints(layout);
  const margin = perPage ? '0' : `${m.top}pt ${m.right}pt ${m.bottom}pt ${m.left}pt`;
  return `@page { size: ${paper.cssName} ${layout.orientation === 'landscape' ? 'landscape' : 'portrait'}; margin: ${margin}; }`;
}

function typographyRules(selector: string): string {
  const t = TYPOGRAPHY;
  const s = selector;
  return [
    `${s} { color: ${t.color}; font-family: ${t.fontFamily}; font-size: ${t.fontSize}; line-height: ${t.lineHeight}; text-align: left; direction: ltr; white-space: pre-wrap; overflow-wrap: normal; word-break: normal; }`,
    `${s} * { max-width: 100%; }`,
    `${s} h1, ${s} h2, ${s} h3 { line-height: 1.75; margin: 0 0 1em; }`,
    `${s} h1 { font-size: ${t.h1}; }`,
    `${s} h2 { font-size: ${t.h2}; }`,
    `${s} h3 { font-size: ${t.h3}; }`,
    `${s} p { margin: 0 0 1em; }`,
    `${s} p:last-child, ${s} h1:last-child, ${s} h2:last-child, ${s} h3:last-child { margin-bottom: 0; }`,
    `${s} ul, ${s} ol { margin: 0 0 1em; padding-left: ${t.listPaddingLeft}; }`,
    `${s} li { margin: 0; padding: 0; }`,
    `${s} blockquote { margin: 1.1rem 0; padding: 0.8rem 1rem; border-left: 4px solid #6b8fc4; border-radius: 0 10px 10px 0; background: rgba(107, 143, 196, .1); color: #42516a; }`,
    `${s} pre { margin: 1rem 0; padding: 1rem 1.1rem; border-radius: 12px; background: #202633; color: #e9eef8; font-family: ${t.monospace}; line-height: 1.55; }`,
    `${s} mark { padding: 0 0.16em; border-radius: 4px; background: #fde68a; }`,
  ].join('\n');
}

function tableRules(s: string): string {
  return [
    `${s} table { width: 100%; margin: 1em 0; border-collapse: collapse; table-layout: fixed; }`,
    `${s} thead { display: table-header-group; }`,
    `${s} tr[data-allow-break-across-pages="false"] { break-inside: avoid; }`,
    `${s} th, ${s} td { padding: 6pt 9pt; border: 1px solid rgba(19, 19, 19, .18); text-align: left; vertical-align: top; overflow-wrap: break-word; word-break: normal; }`,
  ].join('\n');
}

function frameRules(s: string, frameMaxWidth: boolean): string {
  return [
    `${s} .nuvra-print-image-frame { position: relative; display: block;${frameMaxWidth ? ' max-width: 100%;' : ''} overflow: hidden; border-radius: 4px; line-height: 0; }`,
    `${s} .nuvra-print-image-frame img { display: block; max-width: none; }`,
    `${s} .nuvra-print-image-caption { display: block; max-width: 100%; padding: 7pt 4pt 3pt; color: #3d4654; font-size: 9pt; font-style: italic; line-height: 1.35; text-align: center; white-space: normal; }`,
  ].join('\n');
}

export function printCss(layout: DocumentLayout, perPage: boolean): string {
  const C = '.nuvra-print-content';
  const I = `${C} .nuvra-print-image`;
  const columns = layout.columns && layout.columns > 1 ? Math.floor(layout.columns) : 1;
  const rules: string[] = [
    pageRule(layout, perPage),
    'html, body { margin: 0; padding: 0; width: auto; height: auto; min-height: 0; max-height: none; overflow: visible; background: #fff; -webkit-print-color-adjust: exact; print-color-adjust: exact; }',
    `${C} { widows: 2; orphans: 2; }`,
    typographyRules(C),
    '.nuvra-print-document { position: relative; }',
  ];
  if (columns > 1) {
    rules.push(`${perPage ? '.nuvra-print-page-content' : C} { column-count: ${columns}; column-gap: ${columns === 3 ? '21pt' : '27pt'}; }`);
  }
  rules.push(
    `${C} h1, ${C} h2, ${C} h3, ${C} h4, ${C} h5, ${C} h6 { break-after: avoid-page; }`,
    `${C} li { break-inside: avoid; }`,
    `${C} img { max-width: 100%; height: auto; }`,
    `${I} { position: relative; display: block; width: fit-content; max-width: 100%; margin: 1em auto; line-height: 0; break-inside: avoid; }`,
    `${I}[data-wrap="inline"] { float: none; clear: none; margin: 1em auto; }`,
    `${I}[data-wrap="square"] { float: left; clear: none; margin: 0 22px 14px 0; shape-outside: inset(0 round 4px); shape-margin: 14px; }`,
    `${I}[data-wrap="square"][data-float="right"] { float: right; margin: 0 0 14px 22px; }`,
    `${I}[data-wrap="tight"] { float: left; clear: none; margin: 0 10px 8px 0; shape-outside: inset(10px round 22px); shape-margin: 4px; }`,
    `${I}[data-wrap="tight"][data-float="right"] { float: right; margin: 0 0 8px 10px; }`,
    `${I}[data-wrap="through"] { float: left; clear: none; margin: 0 2px 4px 0; shape-outside: polygon(9% 0, 91% 0, 100% 18%, 96% 82%, 84% 100%, 12% 100%, 0 82%, 4% 16%); shape-margin: 0; }`,
    `${I}[data-wrap="through"][data-float="right"] { float: right; margin: 0 0 4px 2px; }`,
    `${I}[data-wrap="top-bottom"] { display: block; float: none; clear: both; margin: 18px auto; }`,
    `${I}[data-wrap="behind"] { position: absolute; float: none; clear: none; margin: 0; opacity: .86; mix-blend-mode: multiply; }`,
    `${I}[data-wrap="in-front"] { position: absolute; float: none; clear: none; margin: 0; filter: drop-shadow(0 8px 18px rgba(0, 0, 0, .16)); }`,
    ['square', 'tight', 'through']
      .map((w) => `${C} span.nuvra-print-image[data-placement-kind="anchored"][data-wrap="${w}"]`)
      .join(', ') + ' { position: absolute; float: none; clear: none; margin: 0; }',
    frameRules(C, true),
    tableRules(C),
    `${C} [data-page-break="true"] { height: 0; column-span: all; break-before: page; page-break-before: always; }`,
    '.nuvra-running-header, .nuvra-running-footer { position: fixed; right: 0; left: 0; color: rgba(23, 23, 23, .58); font-size: 9pt; line-height: 1.3; text-align: center; }',
    '.nuvra-running-header { top: -54pt; }',
    '.nuvra-running-footer { bottom: -54pt; }',
    '.nuvra-page-number::after { content: counter(page, decimal); }',
    '.nuvra-page-number[data-format="upper-roman"]::after { content: counter(page, upper-roman); }',
    '.nuvra-page-number[data-format="lower-roman"]::after { content: counter(page, lower-roman); }',
  );
  if (perPage) {
    const P = '.nuvra-print-page-content';
    rules.push(
      '.nuvra-print-page { position: relative; background: #fff; }',
      `${P} { box-sizing: border-box; width: 100%; height: 100%; widows: 2; orphans: 2; }`,
      typographyRules(P),
      `${P} img { max-width: 100%; height: auto; }`,
      '.nuvra-print-page .nuvra-print-image { break-inside: avoid; }',
      frameRules('.nuvra-print-page', false),
      tableRules(P),
      '.nuvra-section-page-header, .nuvra-section-page-footer { position: absolute; z-index: 4; color: rgba(31, 36, 45, .42); font-size: .72rem; font-weight: 500; line-height: 1.3; text-align: center; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; letter-spacing: .015em; }',
    );
  }
  return rules.join('\n');
}

function flowBody(document: NativeDocument): string {
  // Page breaks only between written blocks, one at most.
  const kept: Block[] = [];
  let wroteSinceBreak = false;
  const blocks = document.blocks;
  blocks.forEach((block, i) => {
    if (block.type === 'pageBreak') {
      const more = blocks.slice(i + 1).some((b) => b.type !== 'pageBreak');
      if (wroteSinceBreak && more) {
        kept.push(block);
        wroteSinceBreak = false;
      }
      return;
    }
    kept.push(block);
    wroteSinceBreak = true;
  });
  return serializeBlocks(kept, document.assets) || '<p><br /></p>';
}

function anchoredImageOf(block: Block) {
  if (block.type !== 'image' || !block.image) return undefined;
  const record = normalizeImageRecord(block.image, block.id);
  const wrap = record.wrapping?.type ?? record.wrap ?? 'inline';
  return record.placement?.kind === 'anchored' && wrap !== 'inline' ? record : undefined;
}

function figureHtml(document: NativeDocument, block: Block, drawing: ResolvedDrawing, pageTop: number): string {
  const record = normalizeImageRecord(block.image!, block.id);
  const attrs = imageAttrsFromRecord(record, assetSource(document.assets?.[record.assetId]));
  const style = ['position: absolute', `left: ${drawing.x}px`, `top: ${drawing.y - pageTop}px`, `width: ${drawing.width}px`, `z-index: ${drawing.zIndex}`];
  if (drawing.behindText) style.push('opacity: 0.86', 'mix-blend-mode: multiply');
  else if (attrs.wrap === 'in-front') style.push('filter: drop-shadow(0 8px 18px rgba(0, 0, 0, .16))');
  const caption = captionHtml(attrs);
  const above = attrs.captionPosition === 'above';
  return (
    `<div class="nuvra-print-image" style="${escapeHtml(style.join('; '))}">` +
    (above ? caption : '') +
    `<span class="nuvra-print-image-frame" style="width: ${drawing.width}px; height: ${drawing.height}px;">` +
    imgTag(attrs, imageInnerStyle(attrs, drawing.width, drawing.height)) +
    '</span>' +
    (above ? '' : caption) +
    '</div>'
  );
}

// Declarations of the invisible float that reserves a drawing's exclusion;
// `edges` are the horizontal limits (content box or table cell) the float's
// margin is measured from. The editor's wrap proxies use the same ones.
export function imageProxyStyle(ex: Exclusion, wrap: string, polygon: string, edges: { left: number; right: number }): string[] {
  const style = ['pointer-events: none', 'visibility: hidden', 'display: block'];
  const height = ex.bottom - ex.top;
  if (ex.fullWidth) style.push('float: none', 'clear: both', 'width: 100%', `height: ${height}px`);
  else {
    style.push('clear: none', `float: ${ex.float}`, `width: ${ex.right - ex.left}px`, `height: ${height}px`);
    if (ex.float === 'right') style.push(`margin-right: ${Math.max(0, edges.right - ex.right)}px`);
    else style.push(`margin-left: ${Math.max(0, ex.left - edges.left)}px`);
    if (wrap === 'tight' || wrap === 'through') {
      const shape = polygonCss(polygon);
      if (shape) style.push(`shape-outside: ${shape}`);
    }
  }
  style.push(wrap === 'through' ? 'shape-margin: 0px' : 'shape-margin: 5.3px');
  return style;
}

function proxyHtml(ex: Exclusion, wrap: string, polygon: string, page: PrintPageBox): string {
  const style = imageProxyStyle(ex, wrap, polygon, { left: page.margins.left, right: page.width - page.margins.right });
  return `<span class="nuvra-print-image-proxy" style="${escapeHtml(style.join('; '))}"></span>`;
}

function perPageBody(document: NativeDocument, resolved: ResolvedDrawings): string {
  const layout = document.layout;
  const groups = groupPages(document.blocks).filter((g) => g.length);
  return groups
    .map((group, i) => {
      const box = resolved.pages[i];
      const serialized = (blocks: string) => blocks || '<p><br /></p>';
      if (!box) return `<section class="nuvra-print-page">${serialized(serializeBlocks(group, document.assets))}</section>`;
      const m = box.margins;
      let figures = '';
      // A drawing leaves the flow; where it wraps text its proxy holds its place.
      const content = serializeBlocks(group, document.assets, (block) => {
        const record = anchoredImageOf(block);
        const drawing = record ? resolved.drawings[record.objectId ?? ''] : undefined;
        if (!record || !drawing || drawing.pageIndex !== box.index) return undefined;
        figures += figureHtml(document, block, drawing, box.top);
        if (!drawing.exclusion) return '';
        const wrap = record.wrapping?.type ?? record.wrap ?? 'square';
        return proxyHtml(drawing.exclusion, wrap, record.wrapping?.polygon ? JSON.stringify(record.wrapping.polygon) : '', box);
      });
      const n = Math.max(1, (layout.pageNumberStart ?? 1) + i);
      const headerText = fillPageNumber(layout.headerText ?? '', n, layout.pageNumberFormat);
      const footerText = fillPageNumber(layout.footerText ?? '', n, layout.pageNumberFormat);
      const headerTop = Math.max(20, Math.round(m.top * 0.45) - 14);
      const footerBottom = Math.max(20, Math.round(m.bottom * 0.45) - 14);
      const header = headerText
        ? `<header class="nuvra-section-page-header" style="left: ${m.left}px; right: ${m.right}px; top: ${headerTop}px;">${escapeHtml(headerText)}</header>`
        : '';
      const footer = footerText
        ? `<footer class="nuvra-section-page-footer" style="left: ${m.left}px; right: ${m.right}px; bottom: ${footerBottom}px;">${escapeHtml(footerText)}</footer>`
        : '';
      const style = `width: ${box.width}px; height: ${box.height}px;${i < groups.length - 1 ? ' break-after: page;' : ''}`;
      return (
        `<section class="nuvra-print-page" style="${style}">` +
        header +
        `<div class="nuvra-print-page-content" style="padding: ${m.top}px ${m.right}px ${m.bottom}px ${m.left}px;">${serialized(content)}</div>` +
        figures +
        footer +
        '</section>'
      );
    })
    .join('');
}

const FONT_URL = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"]*))\s*\)/g;

async function toDataUrl(response: Response): Promise<string> {
  try {
    const bytes = new Uint8Array(await response.arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    const type = (response.headers.get('content-type') ?? '').split(';')[0].trim();
    return `data:${type || 'application/octet-stream'};base64,${btoa(binary)}`;
  } catch {
    throw userFailure('No se pudo incluir un recurso en el PDF.');
  }
}

const FONT_FAMILY = /font-family\s*:\s*(?:"([^"]*)"|'([^']*)'|([^;}]*))/i;

// The family a @font-face rule declares, in lower case ('' when none).
function declaredFamily(rule: string): string {
  const match = FONT_FAMILY.exec(rule);
  return (match?.[1] ?? match?.[2] ?? match?.[3] ?? '').trim().toLowerCase();
}

function fontFaceRules(rules: CSSRuleList, out: string[]): void {
  for (const rule of Array.from(rules)) {
    if (rule.constructor.name === 'CSSFontFaceRule' || rule.cssText.startsWith('@font-face')) out.push(rule.cssText);
    else if ('cssRules' in rule && (rule as CSSGroupingRule).cssRules) fontFaceRules((rule as CSSGroupingRule).cssRules, out);
  }
}

// The page's @font-face rules with their files inlined. Families in `skip`
// (lower case) are left out: the print brings its own faces for them.
export async function collectFontFaces(env: PrintEnvironment = {}, skip: ReadonlySet<string> = new Set()): Promise<string[]> {
  const sheets = env.styleSheets?.() ?? (typeof document !== 'undefined' ? Array.from(document.styleSheets) : []);
  const baseUrl = env.baseUrl?.() ?? (typeof document !== 'undefined' ? document.baseURI : '');
  const doFetch = env.fetch ?? ((url: string) => fetch(url));
  const cache = new Map<string, Promise<string>>();
  const inline = (address: string) => {
    let pending = cache.get(address);
    if (!pending) {
      pending = doFetch(address).then((response) => {
        if (!response.ok) throw new Error(`No se pudo cargar ${address}`);
        return toDataUrl(response);
      });
      cache.set(address, pending);
    }
    return pending;
  };
  const faces: string[] = [];
  for (const sheet of sheets) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    const texts: string[] = [];
    fontFaceRules(rules, texts);
    const base = sheet.href ?? baseUrl;
    const rewritten: string[] = [];
    for (const text of texts) {
      if (skip.has(declaredFamily(text))) continue;
      const parts: (string | Promise<string>)[] = [];
      let last = 0;
      for (const match of text.matchAll(FONT_URL)) {
        const raw = (match[1] ?? match[2] ?? match[3] ?? '').trim();
        parts.push(text.slice(last, match.index));
        last = match.index! + match[0].length;
        if (raw.startsWith('data:') || raw.startsWith('#')) {
          parts.push(`url("${raw}")`);
          continue;
        }
        let address = raw;
        try {
          address = new URL(raw, base || undefined).href;
        } catch {
          /* keep as written */
        }
        parts.push(inline(address).then((data) => `url("${data}")`, () => `url("${raw}")`));
      }
      parts.push(text.slice(last));
      rewritten.push((await Promise.all(parts)).join(''));
    }
    if (rewritten.length) faces.push(rewritten.join('\n'));
  }
  return faces;
}

export async function buildPrintHtml(document: NativeDocument, resolved?: ResolvedDrawings, env: PrintEnvironment = {}): Promise<string> {
  const ready = env.fontsReady ?? (() => (typeof globalThis.document !== 'undefined' && globalThis.document.fonts ? globalThis.document.fonts.ready : Promise.resolve()));
  await ready();
  const { PRINT_TYPEFACE_FAMILY, printTypefaceRules } = await import('./printTypeface');
  const family = PRINT_TYPEFACE_FAMILY.toLowerCase();
  const faces = await collectFontFaces(env, new Set([family]));
  const perPage = !!resolved && resolved.pages.length > 0;
  const layout = document.layout;
  const header = !perPage && layout.headerText ? `<header class="nuvra-running-header">${runningText(layout.headerText, layout.pageNumberFormat)}</header>` : '';
  const footer = !perPage && layout.footerText ? `<footer class="nuvra-running-footer">${runningText(layout.footerText, layout.pageNumberFormat)}</footer>` : '';
  const body = perPage ? perPageBody(document, resolved!) : flowBody(document);
  const main =
    `<main class="nuvra-print-document">\n${header}\n<article class="nuvra-print-content">${body}</article>\n${footer}\n    </main>`;
  // The bundled typeface goes in when it is the default family or the text names it.
  const usesTypeface = TYPOGRAPHY.fontFamily.toLowerCase().includes(family) || body.toLowerCase().includes(family);
  const italic = body.includes('<em>') || body.includes('nuvra-print-image-caption');
  const css = [...(usesTypeface ? printTypefaceRules(italic) : []), ...faces, printCss(layout, perPage)].join('\n');
  return (
    '<!doctype html><html lang="es"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    `<style>${css}</style></head><body>${main}</body></html>`
  );
}
