// What one slide block draws: text (editable or read-only), picture, table
// or component. Text shrinks to fit its frame.
import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import type { Asset, Block, TextRun } from '../../document/types';
import { SlideComponentView } from '../componentRegistry';
import { assetUrl } from '../componentViews';
import { fitFontSize } from './geometry';

function useTextFit(deps: unknown[]) {
  const ref = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const fit = () => {
      element.style.fontSize = '';
      const authored = parseFloat(getComputedStyle(element).fontSize) || 16;
      const fits = (size: number) => {
        element.style.fontSize = `${size}px`;
        return element.scrollHeight <= element.clientHeight + 1;
      };
      const result = fitFontSize(authored, fits);
      element.style.fontSize = result.size === authored ? '' : `${result.size}px`;
      element.dataset.textFitted = result.state;
    };
    fit();
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(() => fit());
    if (element.parentElement) observer?.observe(element.parentElement);
    let live = true;
    void document.fonts?.ready.then(() => live && fit());
    return () => {
      live = false;
      observer?.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return ref;
}

const runsText = (runs: TextRun[] | undefined) => (runs ?? []).map((run) => run.text ?? '').join('');

function withBreaks(text: string): ReactNode[] {
  return text.split('\n').flatMap((line, i) => (i ? [<br key={`br${i}`} />, line] : [line]));
}

function RunView({ run }: { run: TextRun }) {
  const style: CSSProperties = {};
  const decorations: string[] = [];
  for (const mark of run.marks ?? []) {
    if (mark.type === 'bold') style.fontWeight = 700;
    else if (mark.type === 'italic') style.fontStyle = 'italic';
    else if (mark.type === 'underline') decorations.push('underline');
    else if (mark.type === 'strike') decorations.push('line-through');
    else if (mark.type === 'textStyle') {
      const attrs = mark.attrs ?? {};
      if (attrs.color) style.color = attrs.color;
      if (attrs.fontFamily) style.fontFamily = attrs.fontFamily;
      if (attrs.fontSize) style.fontSize = attrs.fontSize;
      if (attrs.backgroundColor) style.backgroundColor = attrs.backgroundColor;
    }
  }
  if (decorations.length) style.textDecoration = decorations.join(' ');
  return <span style={style}>{withBreaks(run.text ?? '')}</span>;
}

const PLACEHOLDERS: Record<string, string> = { listItem: 'Elemento de lista', paragraph: 'Escribe aqui' };

export interface BlockContentProps {
  block: Block;
  role: 'title' | 'subtitle' | 'media' | 'body';
  editable: boolean;
  clip: boolean;
  assets: Record<string, Asset>;
  variant: 'animated' | 'static';
  position: number;
  onChangeContent?: (content: TextRun[]) => void;
  onRequestAsset?: (property: string) => void;
}

export function SlideBlockContent(props: BlockContentProps) {
  const { block } = props;
  if (block.type === 'image') {
    const url = assetUrl(props.assets[block.image?.assetId ?? '']);
    return url ? <img src={url} alt={block.image?.alt ?? ''} draggable={false} /> : <div className="nuvra-slide-image-missing" />;
  }
  if (block.type === 'table') return <TableView block={block} assets={props.assets} />;
  if (block.type === 'component') {
    return <SlideComponentView block={block} assets={props.assets} editable={props.editable} variant={props.variant} position={props.position} onRequestAsset={props.onRequestAsset} />;
  }
  return <TextBlock {...props} />;
}

function TextBlock({ block, role, editable, clip, onChangeContent }: BlockContentProps) {
  const text = runsText(block.content);
  const ref = useTextFit([text, block.attrs, editable]);
  const isHeading = block.type === 'heading';
  if (editable) {
    const placeholder = isHeading ? (role === 'title' ? 'Sin titulo' : 'Escribe un encabezado') : (PLACEHOLDERS[block.type] ?? 'Escribe aqui');
    return (
      <textarea
        ref={(element) => {
          ref.current = element;
        }}
        className="nuvra-slide-text"
        data-clip={clip}
        value={text}
        placeholder={placeholder}
        rows={1}
        aria-label={placeholder}
        onChange={(event) => onChangeContent?.([{ text: event.target.value.replace(/\r\n/g, '\n') }])}
      />
    );
  }
  const runs = (block.content ?? []).filter((run) => run.text);
  const body = runs.length ? runs.map((run, i) => <RunView key={i} run={run} />) : isHeading ? 'Sin titulo' : null;
  const setRef = (element: HTMLElement | null) => {
    ref.current = element;
  };
  if (isHeading) {
    const level = role === 'title' ? 2 : Math.min(6, Math.max(3, (block.level ?? 1) + 1));
    const Tag = `h${level}` as 'h2';
    return (
      <Tag ref={setRef} className="nuvra-slide-text" data-clip={clip}>
        {body}
      </Tag>
    );
  }
  if (block.type === 'listItem') {
    return (
      <div ref={setRef} className="nuvra-slide-text" data-clip={clip}>
        <span aria-hidden="true">{block.ordered ? '' : '• '}</span>
        {body}
      </div>
    );
  }
  return (
    <p ref={setRef} className="nuvra-slide-text" data-clip={clip}>
      {body}
    </p>
  );
}

function TableView({ block, assets }: { block: Block; assets: Record<string, Asset> }) {
  return (
    <table className="nuvra-slide-table">
      <tbody>
        {(block.rows ?? []).map((row, r) => (
          <tr key={r}>
            {row.cells.map((cell, c) => (
              <td key={c} colSpan={cell.colSpan} rowSpan={cell.rowSpan}>
                {(cell.blocks ?? []).map((inner) => (
                  <SlideBlockContent key={inner.id} block={inner} role="body" editable={false} clip={false} assets={assets} variant="static" position={0} />
                ))}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
