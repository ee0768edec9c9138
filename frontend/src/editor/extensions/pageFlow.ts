// Holds the page-flow spacers: invisible widgets that push text from the
// bottom of one page to the top of the next. The flow engine computes them
// and hands them over as transaction metadata.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export const pageFlowKey = new PluginKey<DecorationSet>('pageFlow');

export interface TableBreak {
  tablePos: number;
  rowPos: number;
  rowIndex: number;
  columnCount: number;
  headerRowPositions?: number[];
  headerHeight?: number;
}

export interface FlowBoundary {
  pos: number;
  height: number;
  pageIndex: number;
  tableBreak?: TableBreak;
}

// A list replaces the set. A partial update drops the flow widgets from
// `replaceFrom` (up to `replaceTo` when given) and adds the new ones; an
// exclusions update swaps only the wrap proxies. Other transactions map it.
export type PageFlowMeta =
  | Decoration[]
  | { replaceFrom: number; replaceTo?: number; decorations: Decoration[] }
  | { exclusions: Decoration[] };

const isExclusion = (spec: { pageFlowKind?: string }) => spec.pageFlowKind === 'exclusion';

export function applyPageFlowMeta(tr: Transaction, set: DecorationSet): DecorationSet {
  const meta = tr.getMeta(pageFlowKey) as PageFlowMeta | undefined;
  if (Array.isArray(meta)) return DecorationSet.create(tr.doc, meta);
  const mapped = set.map(tr.mapping, tr.doc);
  if (!meta) return mapped;
  if ('exclusions' in meta) {
    const old = mapped.find(undefined, undefined, isExclusion);
    return mapped.remove(old).add(tr.doc, meta.exclusions);
  }
  const end = meta.replaceTo ?? tr.doc.content.size + 1;
  const stale = mapped.find(meta.replaceFrom, end, (spec) => !isExclusion(spec));
  // A widget that comes back unchanged at the same place keeps its element:
  // swapping it would lay its paragraph out again.
  const same = (d: Decoration) => (d.spec.pageFlowSame ? `${d.from}|${d.spec.pageFlowSame}` : null);
  const reusable = new Map<string, Decoration>();
  const removed: Decoration[] = [];
  for (const d of stale) {
    const k = same(d);
    if (k && !reusable.has(k)) reusable.set(k, d);
    else removed.push(d);
  }
  const added: Decoration[] = [];
  for (const d of meta.decorations) {
    const k = same(d);
    if (k && reusable.has(k)) reusable.delete(k);
    else added.push(d);
  }
  removed.push(...reusable.values());
  return mapped.remove(removed).add(tr.doc, added);
}

// Sets worked out for a transaction before it is dispatched, which its
// apply then takes as they are.
const ahead = new WeakMap<Transaction, { from: DecorationSet; to: DecorationSet }>();

export function pageFlowSetAfter(tr: Transaction, set: DecorationSet): DecorationSet {
  const to = applyPageFlowMeta(tr, set);
  ahead.set(tr, { from: set, to });
  return to;
}

const applyOnce = (tr: Transaction, set: DecorationSet): DecorationSet => {
  const known = ahead.get(tr);
  return known && known.from === set ? known.to : applyPageFlowMeta(tr, set);
};

export const PAGE_FLOW_SPACER_CLASS = 'nuvra-page-flow-spacer';

function spacer(boundary: FlowBoundary, spacerClass: string): HTMLElement {
  const span = document.createElement('span');
  span.className = spacerClass;
  span.contentEditable = 'false';
  span.setAttribute('aria-hidden', 'true');
  span.dataset.pageFlowSpacer = 'true';
  span.dataset.pageFlowArtifact = 'true';
  span.dataset.pageIndex = String(boundary.pageIndex);
  span.style.cssText =
    `display:block;width:100%;height:${boundary.height}px;margin:0;padding:0;border:0;` +
    'line-height:0;font-size:0;overflow:hidden;pointer-events:none;user-select:none;';
  return span;
}

function hiddenRow(row: HTMLTableRowElement, pageIndex: number) {
  row.contentEditable = 'false';
  row.setAttribute('aria-hidden', 'true');
  row.dataset.pageFlowArtifact = 'true';
  row.dataset.pageIndex = String(pageIndex);
}

// The widgets of a flow result. `headerRow` finds the element of a header
// row to repeat at the top of a table's continuation.
export function flowDecorations(
  boundaries: FlowBoundary[],
  spacerClass: string = PAGE_FLOW_SPACER_CLASS,
  headerRow: (pos: number) => HTMLTableRowElement | null = () => null,
): Decoration[] {
  const out: Decoration[] = [];
  for (const b of boundaries) {
    const t = b.tableBreak;
    if (!t) {
      out.push(Decoration.widget(b.pos, () => spacer(b, spacerClass), { side: -1, key: `page-flow-${b.pos}-${b.height}`, pageFlowKind: 'flow', pageFlowSame: `spacer:${b.height}:${b.pageIndex}:${spacerClass}` }));
      continue;
    }
    const headerHeight = t.headerHeight ?? 0;
    out.push(
      Decoration.widget(
        t.rowPos,
        () => {
          const tr = document.createElement('tr');
          tr.className = 'nuvra-table-page-break-row';
          hiddenRow(tr, b.pageIndex);
          tr.dataset.pageFlowTableArtifact = 'true';
          tr.style.pointerEvents = 'none';
          const gap = Math.max(0, b.height - headerHeight);
          tr.dataset.gapHeight = String(gap);
          const td = document.createElement('td');
          td.colSpan = Math.max(1, t.columnCount);
          td.style.cssText = `height:${gap}px;padding:0;border:0;background:none;line-height:0;`;
          tr.appendChild(td);
          return tr;
        },
        { side: -100, key: `table-row-gap-${t.tablePos}-${t.rowIndex}-${b.pageIndex}-${b.height}`, pageFlowKind: 'flow' },
      ),
    );
    (t.headerRowPositions ?? []).forEach((headerPos, j) => {
      out.push(
        Decoration.widget(
          t.rowPos,
          () => {
            const source = headerRow(headerPos);
            const clone = source ? (source.cloneNode(true) as HTMLTableRowElement) : document.createElement('tr');
            clone.querySelectorAll('[contenteditable]').forEach((el) => el.setAttribute('contenteditable', 'false'));
            hiddenRow(clone, b.pageIndex);
            clone.dataset.pageFlowTableHeaderClone = 'true';
            return clone;
          },
          { side: -99 + j, key: `table-header-${t.tablePos}-${headerPos}-${b.pageIndex}`, pageFlowKind: 'flow' },
        ),
      );
    });
  }
  return out;
}

export const WRAP_PROXY_CLASS = 'nuvra-image-wrap-proxy';

// An invisible float at the start of a text block that reserves an anchored
// drawing's wrap exclusion, so the text flows around the picture.
export function exclusionDecoration(pos: number, objectId: string, style: string[]): Decoration {
  return Decoration.widget(
    pos,
    () => {
      const span = document.createElement('span');
      span.className = WRAP_PROXY_CLASS;
      span.contentEditable = 'false';
      span.setAttribute('aria-hidden', 'true');
      span.dataset.pageFlowArtifact = 'true';
      span.dataset.objectId = objectId;
      span.style.cssText = style.join('; ');
      return span;
    },
    { side: -1, key: `drawing-exclusion-${objectId}-${style.join(';')}`, pageFlowKind: 'exclusion' },
  );
}

export const PageFlow = Extension.create({
  name: 'pageFlow',
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: pageFlowKey,
        state: {
          init: () => DecorationSet.empty,
          apply: applyOnce,
        },
        props: {
          decorations: (state) => pageFlowKey.getState(state),
        },
      }),
    ];
  },
});
