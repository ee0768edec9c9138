// One block serialiser for the print HTML and the paged HTML kept as the
// active document's content text.
import { escapeHtml } from './converters';
import { assetSource, listLevel } from './editorMapping';
import { imageAttrsFromRecord, normalizeImageRecord, type ImageAttrs } from './imageRecord';
import { fillPageNumber } from './pageGeometry';
import type { Asset, Block, BlockAttrs, ImageBlock, NativeDocument, TextRun } from './types';

type Assets = Record<string, Asset> | undefined;

function blockAttributes(attrs: BlockAttrs | undefined): string {
  if (!attrs) return '';
  let out = '';
  if (attrs.styleRole) out += ` data-style-role="${escapeHtml(attrs.styleRole)}"`;
  if (attrs.tocTargetId) out += ` data-toc-target-id="${escapeHtml(attrs.tocTargetId)}"`;
  if (attrs.tocLevel !== undefined && attrs.tocLevel !== null) out += ` data-toc-level="${escapeHtml(String(attrs.tocLevel))}"`;
  if (attrs.tocPageNumber !== undefined && attrs.tocPageNumber !== null) {
    out += ` data-toc-page-number="${escapeHtml(String(attrs.tocPageNumber))}"`;
  }
  const style: string[] = [];
  if (attrs.textAlign) style.push(`text-align: ${attrs.textAlign}`);
  if (attrs.lineHeight) style.push(`line-height: ${attrs.lineHeight}`);
  if (attrs.indent) style.push(`margin-left: ${attrs.indent * 24}px`);
  if (attrs.backgroundColor) style.push(`background-color: ${attrs.backgroundColor}`);
  if (typeof attrs.spacingBefore === 'number') style.push(`margin-top: ${attrs.spacingBefore}pt`);
  if (typeof attrs.spacingAfter === 'number') style.push(`margin-bottom: ${attrs.spacingAfter}pt`);
  if (attrs.keepTogether || attrs.avoidPageBreak) style.push('break-inside: avoid');
  if (attrs.keepWithNext) style.push('break-after: avoid');
  if (attrs.pageBreakBefore) style.push('break-before: page');
  if (style.length) out += ` style="${escapeHtml(style.join('; '))}"`;
  return out;
}

function hyphenate(name: string): string {
  return name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
}

function runHtml(run: TextRun, assets: Assets): string {
  if (run.image) return imageElement(imageAttrsFor(run.image, run.image.objectId ?? 'run', assets), 'span');
  let html = escapeHtml(run.text ?? '').replace(/\n/g, '<br />');
  for (const mark of run.marks ?? []) {
    switch (mark.type) {
      case 'bold':
        html = `<strong>${html}</strong>`;
        break;
      case 'italic':
        html = `<em>${html}</em>`;
        break;
      case 'underline':
        html = `<u>${html}</u>`;
        break;
      case 'strike':
        html = `<s>${html}</s>`;
        break;
      case 'code':
        html = `<code>${html}</code>`;
        break;
      case 'link':
        if (mark.attrs?.href) html = `<a href="${escapeHtml(mark.attrs.href)}">${html}</a>`;
        break;
      case 'highlight':
        html = mark.attrs?.color ? `<mark style="background-color: ${escapeHtml(mark.attrs.color)}">${html}</mark>` : `<mark>${html}</mark>`;
        break;
      case 'textStyle': {
        const decls = Object.entries(mark.attrs ?? {})
          .filter(([, v]) => v !== '' && v !== undefined && v !== null)
          .map(([k, v]) => `${hyphenate(k)}: ${v}`);
        if (decls.length) html = `<span style="${escapeHtml(decls.join('; '))}">${html}</span>`;
        break;
      }
    }
  }
  return html;
}

function runsHtml(runs: TextRun[] | undefined, assets: Assets): string {
  if (!runs?.length) return '<br />';
  return runs.map((run) => runHtml(run, assets)).join('');
}

function imageAttrsFor(image: ImageBlock, key: string, assets: Assets): ImageAttrs {
  const record = normalizeImageRecord(image, key);
  return imageAttrsFromRecord(record, assetSource(assets?.[record.assetId]));
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const fmt = (v: number) => String(Math.round(v * 10000) / 10000);

export function captionHtml(attrs: Pick<ImageAttrs, 'captionText' | 'captionLabel' | 'captionNumber'>): string {
  if (!attrs.captionText) return '';
  const number = attrs.captionNumber && attrs.captionNumber > 0 ? ` ${attrs.captionNumber}` : '';
  return `<span class="nuvra-print-image-caption">${escapeHtml(`${attrs.captionLabel || 'Figura'}${number}: ${attrs.captionText}`)}</span>`;
}

// The style of the img inside its frame: rotation, flips and crop offsets.
export function imageInnerStyle(attrs: ImageAttrs, width: number | null, height: number | null): string[] {
  const crop = {
    top: clamp(attrs.cropTop || 0, 0, 49),
    right: clamp(attrs.cropRight || 0, 0, 49),
    bottom: clamp(attrs.cropBottom || 0, 0, 49),
    left: clamp(attrs.cropLeft || 0, 0, 49),
  };
  const a = Math.max(0.02, 1 - (crop.left + crop.right) / 100);
  const s = Math.max(0.02, 1 - (crop.top + crop.bottom) / 100);
  const style = [`transform: rotate(${attrs.rotationDeg || 0}deg) scaleX(${attrs.flipHorizontal ? -1 : 1}) scaleY(${attrs.flipVertical ? -1 : 1})`];
  const wd = width && width > 0 ? width : 0;
  const ht = height && height > 0 ? height : 0;
  if (wd && ht) style.push('position: absolute');
  if (wd) style.push(`left: ${fmt((-wd * crop.left) / 100 / a)}px`, `width: ${fmt(wd / a)}px`);
  if (ht) style.push(`top: ${fmt((-ht * crop.top) / 100 / s)}px`, `height: ${fmt(ht / s)}px`);
  else style.push('height: auto');
  return style;
}

export function imgTag(attrs: ImageAttrs, style: string[]): string {
  let out = '<img';
  if (attrs.src) out += ` src="${escapeHtml(attrs.src)}"`;
  const alt = attrs.decorative ? '' : (attrs.alt ?? '');
  if (alt) out += ` alt="${escapeHtml(alt)}"`;
  if (attrs.title) out += ` title="${escapeHtml(attrs.title)}"`;
  if (attrs.decorative) out += ' aria-hidden="true"';
  return `${out} style="${escapeHtml(style.join('; '))}" />`;
}

export function polygonCss(polygon: string): string | undefined {
  try {
    const points: unknown = JSON.parse(polygon || '[]');
    if (!Array.isArray(points)) return undefined;
    const valid = points.filter((p) => p && Number.isFinite(p.x) && Number.isFinite(p.y));
    if (valid.length < 3) return undefined;
    return `polygon(${valid.map((p) => `${clamp(p.x, 0, 100)}% ${clamp(p.y, 0, 100)}%`).join(', ')})`;
  } catch {
    return undefined;
  }
}

export function imageElement(attrs: ImageAttrs, kind: 'div' | 'span'): string {
  const wrap = attrs.wrap || 'inline';
  const x = attrs.x || 0;
  const y = attrs.y || 0;
  const placementKind = attrs.placementKind || (wrap === 'inline' ? 'inline' : 'anchored');
  const anchored = placementKind === 'anchored' && wrap !== 'inline';
  const sideWrap = wrap === 'square' || wrap === 'tight' || wrap === 'through';
  const floatingProxy = kind === 'span' && anchored && sideWrap;
  const floated = (sideWrap || wrap === 'top-bottom') && !floatingProxy;
  const translated = anchored && !floated && !floatingProxy;
  const side = attrs.wrapSide === 'left' ? 'right' : attrs.wrapSide === 'right' ? 'left' : attrs.float || attrs.horizontalAlign || 'left';
  const k = 96 / 72;
  const style: string[] = [];
  if (translated) style.push(`transform: translate(${x}px, ${y}px)`);
  else if (floatingProxy) {
    style.push(`top: ${fmt(y + attrs.distanceTopPt * k)}px`);
    if (side === 'right') style.push(`right: ${fmt(-x + attrs.distanceRightPt * k)}px`);
    else style.push(`left: ${fmt(x + attrs.distanceLeftPt * k)}px`);
  } else if (floated) {
    style.push(`margin-top: ${fmt(y + attrs.distanceTopPt * k)}px`, `margin-bottom: ${fmt(attrs.distanceBottomPt * k)}px`);
    if (side === 'right') style.push(`margin-right: ${fmt(-x + attrs.distanceRightPt * k)}px`);
    else style.push(`margin-left: ${fmt(x + attrs.distanceLeftPt * k)}px`);
  }
  style.push(`z-index: ${attrs.zIndex || (wrap === 'in-front' ? 12 : wrap === 'behind' ? 0 : 1)}`);
  if ((wrap === 'tight' || wrap === 'through') && !floatingProxy) {
    const polygon = polygonCss(attrs.wrapPolygon);
    if (polygon) style.push(`shape-outside: ${polygon}`);
  }
  const frameStyle: string[] = [];
  if (attrs.width) frameStyle.push(`width: ${attrs.width}px`);
  if (attrs.height) frameStyle.push(`height: ${attrs.height}px`);
  const caption = captionHtml(attrs);
  const above = attrs.captionPosition === 'above';
  return (
    `<${kind} class="nuvra-print-image" data-wrap="${escapeHtml(wrap)}" data-float="${escapeHtml(side)}" ` +
    `data-placement-kind="${escapeHtml(placementKind)}" style="${escapeHtml(style.join('; '))}">` +
    (above ? caption : '') +
    `<span class="nuvra-print-image-frame"${frameStyle.length ? ` style="${frameStyle.join('; ')}"` : ''}>` +
    imgTag(attrs, imageInnerStyle(attrs, attrs.width, attrs.height)) +
    '</span>' +
    (above ? '' : caption) +
    `</${kind}>`
  );
}

function columnGroup(widths: (number | null)[] | undefined): string {
  if (!widths?.some((w) => typeof w === 'number' && w > 0)) return '';
  const positives = widths.filter((w): w is number => typeof w === 'number' && w > 0);
  const average = positives.reduce((a, b) => a + b, 0) / positives.length;
  const filled = widths.map((w) => (typeof w === 'number' && w > 0 ? w : average));
  const total = filled.reduce((a, b) => a + b, 0);
  return `<colgroup>${filled.map((w) => `<col style="width: ${((w / total) * 100).toFixed(4)}%">`).join('')}</colgroup>`;
}

function tableHtml(block: Block, assets: Assets): string {
  const rows = block.rows ?? [];
  const rowHtml = (index: number) => {
    const row = rows[index];
    let open = '<tr';
    if (row.rowHeight) open += ` data-row-height="${row.rowHeight}" style="height: ${row.rowHeight}px"`;
    if (row.allowBreakAcrossPages === false) open += ' data-allow-break-across-pages="false"';
    if (row.repeatHeader) open += ' data-repeat-header="true"';
    const tag = row.repeatHeader ? 'th' : 'td';
    const cells = row.cells
      .map((cell) => {
        let attrs = '';
        if (cell.colSpan && cell.colSpan > 1) attrs += ` colspan="${cell.colSpan}"`;
        if (cell.rowSpan && cell.rowSpan > 1) attrs += ` rowspan="${cell.rowSpan}"`;
        return `<${tag}${attrs}>${serializeBlocks(cell.blocks ?? [], assets)}</${tag}>`;
      })
      .join('');
    return `${open}>${cells}</tr>`;
  };
  let headerCount = 0;
  while (headerCount < rows.length && rows[headerCount].repeatHeader) headerCount++;
  const widths = block.attrs?.columnWidths;
  const widthsAttr = widths?.some((w) => typeof w === 'number') ? ` data-column-widths="${escapeHtml(JSON.stringify(widths))}"` : '';
  const head = headerCount ? `<thead>${rows.slice(0, headerCount).map((_, i) => rowHtml(i)).join('')}</thead>` : '';
  const body = `<tbody>${rows
    .slice(headerCount)
    .map((_, i) => rowHtml(headerCount + i))
    .join('')}</tbody>`;
  return `<table${widthsAttr}>${columnGroup(widths)}${head}${body}</table>`;
}

export function serializeBlock(block: Block, assets: Assets): string {
  switch (block.type) {
    case 'heading': {
      const n = Math.min(6, Math.max(1, Math.trunc(block.level ?? 1) || 1));
      return `<h${n}${blockAttributes(block.attrs)}>${runsHtml(block.content, assets)}</h${n}>`;
    }
    case 'listItem': {
      const tag = block.ordered ? 'ol' : 'ul';
      return `<${tag}><li>${runsHtml(block.content, assets)}</li></${tag}>`;
    }
    case 'image':
      if (!block.image) return `<p${blockAttributes(block.attrs)}><br /></p>`;
      return imageElement(imageAttrsFor(block.image, block.id, assets), 'div');
    case 'table':
      return tableHtml(block, assets);
    case 'pageBreak':
      return '<div data-page-break="true"></div>';
    case 'component':
      return `<p${blockAttributes(block.attrs)} data-component-id="${escapeHtml(block.componentId ?? '')}"></p>`;
    default:
      return `<p${blockAttributes(block.attrs)}>${runsHtml(block.content, assets)}</p>`;
  }
}

// Blocks in order, with consecutive list items joined into lists as the
// editor shows them (one list per kind and depth, deeper items inside the
// item before them). `replace` may stand in for a block without ending the
// list it sits in.
export function serializeBlocks(blocks: Block[], assets: Assets, replace?: (block: Block) => string | undefined): string {
  let out = '';
  const open: boolean[] = []; // per depth: the list is numbered; its last item is still open
  const close = (depth: number) => {
    while (open.length > depth) out += `</li></${open.pop() ? 'ol' : 'ul'}>`;
  };
  for (const block of blocks) {
    const replaced = replace?.(block);
    if (replaced !== undefined) {
      out += replaced;
      continue;
    }
    if (block.type !== 'listItem') {
      close(0);
      out += serializeBlock(block, assets);
      continue;
    }
    const ordered = !!block.ordered;
    const depth = Math.min(listLevel(block), open.length);
    close(depth + 1);
    if (open.length > depth) {
      if (open[depth] === ordered) out += '</li>';
      else close(depth);
    }
    if (open.length === depth) {
      out += ordered ? '<ol>' : '<ul>';
      open.push(ordered);
    }
    out += `<li>${runsHtml(block.content, assets)}`;
  }
  close(0);
  return out;
}

export function groupPages(blocks: Block[]): Block[][] {
  const groups: Block[][] = [[]];
  for (const block of blocks) {
    if (block.type === 'pageBreak') groups.push([]);
    else groups[groups.length - 1].push(block);
  }
  return groups;
}

export function pagedHtml(document: NativeDocument): string {
  const layout = document.layout;
  const start = layout.pageNumberStart || 1;
  const header = layout.headerText ?? '';
  const footer = layout.footerText ?? '';
  const columns = layout.columns && layout.columns >= 1 ? Math.floor(layout.columns) : 1;
  return groupPages(document.blocks)
    .map((group, r) => {
      const n = Math.max(1, start + r);
      const content = group.length ? serializeBlocks(group, document.assets) : '<p><br /></p>';
      return (
        `<section data-page="true" data-margin-preset="${escapeHtml(layout.marginPreset ?? '')}" ` +
        `data-orientation="${escapeHtml(layout.orientation ?? '')}" data-page-size="${escapeHtml(layout.pageSize ?? '')}" ` +
        `data-page-number="${n}" data-header-text="${escapeHtml(header)}" data-footer-text="${escapeHtml(footer)}" ` +
        `data-columns="${columns}">` +
        (header ? `<header data-page-header="true">${escapeHtml(fillPageNumber(header, n, layout.pageNumberFormat))}</header>` : '') +
        `<div data-page-content="true">${content}</div>` +
        (footer ? `<footer data-page-footer="true">${escapeHtml(fillPageNumber(footer, n, layout.pageNumberFormat))}</footer>` : '') +
        '</section>'
      );
    })
    .join('');
}
