// A native document that holds every block type, mark, image record and table feature.
import type { NativeDocument } from '../types';

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

export function corpusDocument(): NativeDocument {
  return {
    schemaVersion: 2,
    kind: 'document',
    metadata: { title: 'Corpus', createdAt: '2026-01-02T03:04:05.000Z', updatedAt: '2026-01-02T03:04:05.000Z' },
    layout: {
      pageSize: 'a4',
      orientation: 'portrait',
      marginPreset: 'moderate',
      columns: 2,
      headerText: 'Informe {PAGE}',
      footerText: 'Pie',
      pageNumberStart: 3,
      pageNumberFormat: 'upperRoman',
    },
    blocks: [
      {
        id: 'h1',
        type: 'heading',
        level: 1,
        content: [{ text: 'Título', marks: [{ type: 'textStyle', attrs: { fontSize: '28pt', color: '#123456' } }] }],
        attrs: { styleRole: 'title', keepWithNext: true, spacingAfter: 20, fontFamily: 'Georgia', fontSize: '28pt', color: '#0f172a' },
      },
      {
        id: 'p1',
        type: 'paragraph',
        attrs: {
          textAlign: 'justify',
          lineHeight: '1.45',
          indent: 2,
          backgroundColor: '#fef3c7',
          spacingBefore: 6,
          keepTogether: true,
          avoidPageBreak: true,
          pageBreakBefore: true,
          textFit: 'clip',
        },
        content: [
          { text: 'negrita', marks: [{ type: 'bold' }] },
          { text: ' cursiva', marks: [{ type: 'italic' }] },
          { text: ' subrayado', marks: [{ type: 'underline' }] },
          { text: ' tachado', marks: [{ type: 'strike' }] },
          { text: ' código', marks: [{ type: 'code' }] },
          { text: ' enlace', marks: [{ type: 'link', attrs: { href: 'https://example.org' } }] },
          { text: ' resaltado', marks: [{ type: 'highlight', attrs: { color: '#fde68a' } }] },
          { text: ' línea\nsegunda' },
        ],
      },
      { id: 'l1', type: 'listItem', content: [{ text: 'uno' }] },
      { id: 'l2', type: 'listItem', ordered: true, content: [{ text: 'dos' }], attrs: { styleRole: 'step' } },
      {
        id: 'img1',
        type: 'image',
        attrs: { styleRole: 'figure' },
        image: {
          objectId: 'img1-object',
          assetId: 'a1',
          width: 400,
          height: 300,
          alt: 'Gráfica',
          wrap: 'square',
          float: 'right',
          position: { x: -40, y: 12 },
          size: { widthPt: 300, heightPt: 225, lockAspectRatio: true, originalWidthPx: 800, originalHeightPx: 600 },
          placement: {
            kind: 'anchored',
            anchorBlockId: 'p1',
            behavior: 'fixed-on-page',
            lockAnchor: true,
            horizontal: { relativeTo: 'page', align: 'right', offsetPt: -30 },
            vertical: { relativeTo: 'margin', align: 'bottom', offsetPt: 9 },
          },
          wrapping: {
            type: 'square',
            side: 'largest',
            distancePt: { top: 4, right: 8, bottom: 4, left: 8 },
            polygon: [
              { x: 0, y: 0 },
              { x: 100, y: 0 },
              { x: 50, y: 100 },
            ],
          },
          transform: { rotationDeg: 15, flipHorizontal: true, flipVertical: false, crop: { top: 5, right: 10, bottom: 0, left: 2 } },
          stacking: { zIndex: 3, allowOverlap: true, behindText: false },
          accessibility: { alt: 'Gráfica', title: 'Ventas', decorative: false },
          caption: { label: 'Figura', text: 'Ventas por mes', number: 7, position: 'above' },
        },
      },
      {
        id: 'p2',
        type: 'paragraph',
        content: [
          { text: 'antes ' },
          {
            image: {
              objectId: 'inline-1',
              assetId: 'a2',
              width: 32,
              height: 32,
              position: { x: 0, y: 0 },
              caption: { text: 'Icono', position: 'below' },
            },
          },
          { text: ' después' },
        ],
      },
      {
        id: 't1',
        type: 'table',
        attrs: { columnWidths: [100, null, 200], styleRole: 'data' },
        rows: [
          {
            repeatHeader: true,
            cells: [
              { blocks: [{ id: 'c1', type: 'paragraph', content: [{ text: 'A', marks: [{ type: 'bold' }] }] }] },
              { colSpan: 2, blocks: [{ id: 'c2', type: 'paragraph', content: [{ text: 'B+C' }] }] },
            ],
          },
          {
            rowHeight: 48,
            allowBreakAcrossPages: false,
            cells: [
              { rowSpan: 2, blocks: [{ id: 'c3', type: 'paragraph', content: [{ text: 'x' }] }] },
              { blocks: [{ id: 'c4', type: 'heading', level: 3, content: [{ text: 'y' }] }] },
              { blocks: [{ id: 'c5', type: 'listItem', content: [{ text: 'z' }] }] },
            ],
          },
          {
            cells: [{ blocks: [{ id: 'c6', type: 'paragraph' }] }, { blocks: [{ id: 'c7', type: 'paragraph', content: [{ text: 'w' }] }] }],
          },
        ],
      },
      { id: 'pb1', type: 'pageBreak' },
      {
        id: 'cmp1',
        type: 'component',
        componentId: 'callout',
        version: 2,
        props: { title: 'Hola', tone: 'info' },
        animation: { preset: 'fade' },
        fallbackAssetId: 'a1',
        attrs: { styleRole: 'slide-callout' },
      },
      {
        id: 'code1',
        type: 'paragraph',
        attrs: { styleRole: 'code-block' },
        props: { language: 'ts' },
        content: [{ text: 'const a = 1;\nconst b = 2;', marks: [{ type: 'code' }] }],
      },
      {
        id: 'toc1',
        type: 'paragraph',
        attrs: { styleRole: 'toc-entry', tocTargetId: 'h1', tocLevel: 0, tocPageNumber: 3 },
        content: [
          { text: '1', marks: [{ type: 'italic' }] },
          { text: ' Título' },
          { text: ' ....', marks: [{ type: 'underline' }] },
          { text: 'III', marks: [{ type: 'bold' }] },
        ],
      },
    ],
    assets: {
      a1: { mime: 'image/png', storage: 'embedded', data: PNG },
      a2: { mime: 'image/png', storage: 'file', path: '/tmp/icono.png', sourceUrl: 'https://example.org/i.png' },
    },
    extensions: { presentation: { theme: 'x' } },
  };
}
