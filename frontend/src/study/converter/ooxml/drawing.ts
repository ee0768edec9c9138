// DrawingML pieces shared by the Word and PowerPoint readers: pictures, charts,
// diagrams and text bodies.
import type { ReadContext } from '../context';
import { heading, paragraph, text, type Block, type Inline, type InlineStyle, type MarkerKind } from '../model';
import { skippable, xmlPart, type Relationship } from '../package';
import { attr, child, descendants, elements, textOf, type XElement } from '../xml';
import type { ZipPackage } from '../zip';
import { mediaTypeFromName } from '../model';
import { malformed } from '../errors';

export function pictureInline(zip: ZipPackage, rel: Relationship | undefined, alt: string, ctx: ReadContext): Inline | undefined {
  if (!rel) return undefined;
  if (rel.external) return { kind: 'image', alt, source: { kind: 'unavailable', url: rel.target }, style: {} };
  const bytes = skippable(ctx, rel.target, 'skipping corrupt part', () => zip.read(rel.target));
  return ctx.image(bytes, mediaTypeFromName(rel.target), rel.target, alt);
}

// Text of a chart part: its title and series names as paragraphs.
export function chartBlocks(zip: ZipPackage, part: string, ctx: ReadContext): Block[] {
  return (
    skippable(ctx, part, 'skipping corrupt chart part', () => {
      const root = xmlPart(zip, part, ctx);
      if (!root) throw malformed(part, 'chart part is missing');
      const out: Block[] = [];
      const title = descendants(root, 'title')[0];
      if (title) {
        const t = descendants(title, 't').map(textOf).join('');
        if (t.trim()) out.push(paragraph([text(t.trim(), { bold: true })]));
      }
      const series = descendants(root, 'ser')
        .map((s) => descendants(child(s, 'tx') ?? s, 'v')[0])
        .filter((v): v is XElement => !!v)
        .map((v) => textOf(v).trim())
        .filter(Boolean);
      if (series.length) out.push(paragraph([text(series.join(', '))]));
      return out;
    }) ?? []
  );
}

// Text of a diagram's data model, one paragraph per point.
export function diagramBlocks(zip: ZipPackage, part: string, ctx: ReadContext): Block[] {
  return (
    skippable(ctx, part, 'skipping corrupt diagram part', () => {
      const root = xmlPart(zip, part, ctx);
      if (!root) throw malformed(part, 'diagram part is missing');
      const out: Block[] = [];
      for (const pt of descendants(root, 'pt')) {
        const type = attr(pt, 'type');
        if (type && type !== 'node') continue;
        const body = child(pt, 't');
        if (!body) continue;
        for (const p of elements(body, 'p')) {
          const t = descendants(p, 't').map(textOf).join('');
          if (t.trim()) out.push(paragraph([text(t.trim())]));
        }
      }
      return out;
    }) ?? []
  );
}

export function graphicBlocks(zip: ZipPackage, graphicData: XElement, partRels: Map<string, Relationship>, ctx: ReadContext): Block[] {
  const chart = descendants(graphicData, 'chart')[0];
  if (chart) {
    const rel = partRels.get(attr(chart, 'r:id') ?? '');
    return rel && !rel.external ? chartBlocks(zip, rel.target, ctx) : [];
  }
  const relIds = descendants(graphicData, 'relIds')[0];
  if (relIds) {
    const rel = partRels.get(attr(relIds, 'r:dm') ?? '');
    return rel && !rel.external ? diagramBlocks(zip, rel.target, ctx) : [];
  }
  return [];
}

export function runStyle(rPr: XElement | undefined): InlineStyle {
  const style: InlineStyle = {};
  if (!rPr) return style;
  const b = attr(rPr, 'b');
  const i = attr(rPr, 'i');
  const strike = attr(rPr, 'strike');
  if (b === '1' || b === 'true') style.bold = true;
  if (i === '1' || i === 'true') style.italic = true;
  if (strike && strike !== 'noStrike') style.strike = true;
  return style;
}

// A DrawingML text body (a:txBody): paragraphs, with bullets and levels kept for lists.
export interface DrawingParagraph {
  content: Inline[];
  level: number;
  bullet?: MarkerKind;
  start: number;
}

const AUTO_NUMBERS: Record<string, MarkerKind> = {
  arabicPeriod: 'decimal', arabicParenR: 'decimal', arabicParenBoth: 'decimal', arabicPlain: 'decimal',
  alphaLcPeriod: 'lowerAlpha', alphaLcParenR: 'lowerAlpha', alphaLcParenBoth: 'lowerAlpha',
  alphaUcPeriod: 'upperAlpha', alphaUcParenR: 'upperAlpha', alphaUcParenBoth: 'upperAlpha',
  romanLcPeriod: 'lowerRoman', romanLcParenR: 'lowerRoman', romanLcParenBoth: 'lowerRoman',
  romanUcPeriod: 'upperRoman', romanUcParenR: 'upperRoman', romanUcParenBoth: 'upperRoman',
};

export function textBodyParagraphs(body: XElement, rels: Map<string, Relationship>, defaultBullets: boolean): DrawingParagraph[] {
  const out: DrawingParagraph[] = [];
  for (const p of elements(body, 'p')) {
    const pPr = child(p, 'pPr');
    const content: Inline[] = [];
    for (const r of p.children) {
      if (typeof r === 'string') continue;
      if (r.name === 'r' || r.name === 'fld') {
        const t = child(r, 't');
        if (!t) continue;
        const rPr = child(r, 'rPr');
        const value = textOf(t);
        const link = rPr && child(rPr, 'hlinkClick');
        const target = link && rels.get(attr(link, 'r:id') ?? '');
        const inline: Inline = { kind: 'text', text: value, style: runStyle(rPr) };
        if (target && target.external) content.push({ kind: 'link', target: { kind: 'external', value: target.target }, content: [inline], style: {} });
        else content.push(inline);
      } else if (r.name === 'br') content.push({ kind: 'lineBreak', style: {} });
    }
    const level = Number(attr(pPr, 'lvl') ?? 0) || 0;
    let bullet: MarkerKind | undefined;
    let start = 1;
    if (pPr && child(pPr, 'buNone')) bullet = undefined;
    else if (pPr && child(pPr, 'buAutoNum')) {
      const auto = child(pPr, 'buAutoNum')!;
      bullet = AUTO_NUMBERS[attr(auto, 'type') ?? ''] ?? 'decimal';
      start = Number(attr(auto, 'startAt') ?? 1) || 1;
    } else if ((pPr && child(pPr, 'buChar')) || (defaultBullets && content.length)) bullet = 'bullet';
    out.push({ content, level, bullet, start });
  }
  return out;
}

export { heading };
