// The wrap menu shown on a selected image.
import { useEffect, useRef, useState } from 'react';
import { CONTOUR_WRAPS, WRAP_GLYPHS } from './imageGeometry';

export interface WrapToolbarProps {
  wrap: string;
  placementKind: string;
  behavior: string;
  onWrap: (wrap: string) => void;
  onBehavior: (behavior: string) => void;
  onEditContour: () => void;
  onLayoutDialog: () => void;
}

const GROUPS: [string, string][][] = [
  [['inline', 'En línea con el texto']],
  [
    ['square', 'Cuadrado'],
    ['tight', 'Estrecho'],
    ['through', 'Transparente'],
    ['top-bottom', 'Arriba y abajo'],
  ],
  [
    ['behind', 'Detrás del texto'],
    ['in-front', 'Delante del texto'],
  ],
];

export function WrapToolbar({ wrap, placementKind, behavior, onWrap, onBehavior, onEditContour, onLayoutDialog }: WrapToolbarProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const down = (e: PointerEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => e.key === 'Escape' && setOpen(false);
    document.addEventListener('pointerdown', down, true);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('pointerdown', down, true);
      document.removeEventListener('keydown', key);
    };
  }, [open]);
  const item = (active: boolean, label: string, run: () => void, disabled = false) => (
    <button type="button" role="menuitem" key={label} disabled={disabled} onClick={() => (setOpen(false), run())}>
      <span aria-hidden="true">{active ? '✓' : ''}</span> {label}
    </button>
  );
  return (
    <div ref={root} className="nuvra-image-wrap-toolbar" contentEditable={false}>
      <button type="button" title="Opciones de ajuste de texto" onClick={() => setOpen((o) => !o)}>
        {WRAP_GLYPHS[wrap] ?? WRAP_GLYPHS.inline}
      </button>
      {open && (
        <div role="menu" className="nuvra-image-wrap-menu">
          {GROUPS.map((group, i) => (
            <div role="group" key={i}>
              {group.map(([value, label]) => item(wrap === value, label, () => onWrap(value)))}
            </div>
          ))}
          <div role="group">{item(false, 'Modificar límite de ajuste', onEditContour, !CONTOUR_WRAPS.includes(wrap))}</div>
          {placementKind === 'anchored' && (
            <div role="group">
              {item(behavior === 'move-with-text', 'Mover con el texto', () => onBehavior('move-with-text'))}
              {item(behavior === 'fixed-on-page', 'Ajustar posición en la página', () => onBehavior('fixed-on-page'))}
            </div>
          )}
          <div role="group">{item(false, 'Más opciones de diseño…', onLayoutDialog)}</div>
        </div>
      )}
    </div>
  );
}
