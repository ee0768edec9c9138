// The floating find-and-replace bar of the document editor.
import type { Editor } from '@tiptap/core';
import { TextSelection, type Transaction } from '@tiptap/pm/state';
import { isUnfolding } from '../../editor/extensions/unfolding';
import { useEffect, useMemo, useRef, useState } from 'react';
import { workspaceBody } from './pageTracking';
import { findDecorations, findMatches, matchCounter, matchScrollTop, replaceAllTr, replaceMatchTr, stepMatch, withFindDecorations } from './findReplace';
import './setup.css';

export interface FindReplaceBarProps {
  editor: Editor;
  replacing?: boolean;
  onClose: () => void;
}

// A document still entering the editor is searched once it has all entered.
function useEditorVersion(editor: Editor): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = ({ transaction }: { transaction: Transaction }) => transaction.docChanged && !isUnfolding(editor.state) && setVersion((v) => v + 1);
    editor.on('transaction', bump);
    return () => void editor.off('transaction', bump);
  }, [editor]);
  return version;
}

export function FindReplaceBar({ editor, replacing = false, onClose }: FindReplaceBarProps) {
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [showReplace, setShowReplace] = useState(replacing);
  const [current, setCurrent] = useState(0);
  const search = useRef<HTMLInputElement>(null);
  const version = useEditorVersion(editor);

  const matches = useMemo(() => (isUnfolding(editor.state) ? [] : findMatches(editor.state.doc, query, caseSensitive)), [editor, query, caseSensitive, version]);

  useEffect(() => setShowReplace(replacing), [replacing]);
  useEffect(() => {
    search.current?.focus();
    search.current?.select();
  }, []);
  useEffect(() => setCurrent(0), [matches]);

  useEffect(() => {
    if (editor.isDestroyed) return;
    const match = matches[current];
    const tr = withFindDecorations(editor.state.tr, match ? findDecorations(matches, current) : []);
    if (match) tr.setSelection(TextSelection.create(tr.doc, match.from, match.to));
    editor.view.dispatch(tr);
    if (!match) return;
    const body = workspaceBody(editor.view.dom);
    if (!body) return;
    const top = editor.view.coordsAtPos(match.from).top;
    body.scrollTo({ top: matchScrollTop(body.scrollTop, body.getBoundingClientRect().top, top), behavior: 'smooth' });
  }, [editor, matches, current]);

  useEffect(() => () => void (!editor.isDestroyed && editor.view.dispatch(withFindDecorations(editor.state.tr, []))), [editor]);

  const go = (delta: 1 | -1) => setCurrent((c) => stepMatch(c, matches.length, delta));
  const replaceOne = () => matches[current] && editor.view.dispatch(replaceMatchTr(editor.state, matches[current], replacement));
  const replaceAll = () => matches.length && editor.view.dispatch(replaceAllTr(editor.state, matches, replacement));

  return (
    <div className="nuvra-find-bar" onKeyDown={(e) => e.key === 'Escape' && onClose()}>
      <div className="nuvra-find-row">
        <input
          ref={search}
          placeholder="Buscar"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            go(e.shiftKey ? -1 : 1);
          }}
        />
        <span className="nuvra-find-counter">{query && isUnfolding(editor.state) ? '…' : matchCounter(query, current, matches.length)}</span>
        <button type="button" aria-label="Coincidencia anterior" title="Anterior (Shift+Enter)" onClick={() => go(-1)}>
          ↑
        </button>
        <button type="button" aria-label="Siguiente coincidencia" title="Siguiente (Enter)" onClick={() => go(1)}>
          ↓
        </button>
        <button type="button" aria-label="Distinguir mayúsculas" aria-pressed={caseSensitive} onClick={() => setCaseSensitive((v) => !v)}>
          Aa
        </button>
        <button type="button" aria-label="Alternar reemplazar" title="Reemplazar (Ctrl+H)" onClick={() => setShowReplace((v) => !v)}>
          ↻
        </button>
        <button type="button" aria-label="Cerrar búsqueda" title="Cerrar (Esc)" onClick={onClose}>
          ×
        </button>
      </div>
      {showReplace && (
        <div className="nuvra-find-row">
          <input placeholder="Reemplazar con" value={replacement} onChange={(e) => setReplacement(e.target.value)} />
          <button type="button" disabled={!matches.length} onClick={replaceOne}>
            Reemplazar
          </button>
          <button type="button" disabled={!matches.length} onClick={replaceAll}>
            Todo
          </button>
        </div>
      )}
    </div>
  );
}
