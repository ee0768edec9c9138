// "Más opciones de diseño": position, text wrap and size of one image.
import { useEffect, useState, type ReactNode } from 'react';
import { clampCrop, CONTOUR_PRESETS, contourJson, isAnchored, round2, SIDE_WRAPS, sizeFromPoints, wrapOf, type ImageAttrMap } from './imageGeometry';

export interface LayoutDialogProps {
  open: boolean;
  attrs: ImageAttrMap;
  onChange: (attrs: ImageAttrMap) => void;
  onWrap: (wrap: string) => void;
  onClose: () => void;
}

type Tab = 'position' | 'wrap' | 'size';
type Options = [string, string][];

const POSITION: Options = [['move-with-text', 'Mover con texto'], ['fixed-on-page', 'Fijar en página']];
const HORIZONTAL: Options = [['page', 'Página'], ['margin', 'Margen'], ['column', 'Columna'], ['character', 'Carácter']];
const ALIGN: Options = [['left', 'Izquierda'], ['center', 'Centro'], ['right', 'Derecha'], ['inside', 'Interior'], ['outside', 'Exterior']];
const WRAPS: Options = [
  ['inline', 'En línea'], ['square', 'Cuadrado'], ['tight', 'Estrecho'], ['through', 'Transparente'],
  ['top-bottom', 'Arriba y abajo'], ['behind', 'Detrás del texto'], ['in-front', 'Delante del texto'],
];
const SIDES: Options = [['both', 'Ambos lados'], ['left', 'Sólo izquierda'], ['right', 'Sólo derecha'], ['largest', 'Lado más grande']];
const CONTOURS: Options = [['rectangle', 'Rectangular'], ['octagon', 'Octogonal'], ['diamond', 'Rombo']];
const CAPTION_POSITION: Options = [['below', 'Debajo'], ['above', 'Arriba']];

const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const s = (v: unknown) => (typeof v === 'string' ? v : '');

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="nuvra-layout-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

function Select({ label, value, options, onChange }: { label: string; value: string; options: Options; onChange: (v: string) => void }) {
  return (
    <Field label={label}>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map(([v, l]) => (
          <option key={v} value={v}>
            {l}
          </option>
        ))}
      </select>
    </Field>
  );
}

function NumberField(props: { label: string; value: number; min: number; max?: number; step?: number; disabled?: boolean; onChange: (v: number) => void }) {
  return (
    <Field label={props.label}>
      <input type="number" value={props.value} min={props.min} max={props.max} step={props.step ?? 1} disabled={props.disabled} onChange={(e) => props.onChange(Number(e.target.value))} />
    </Field>
  );
}

function Check({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="nuvra-layout-check">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} /> {label}
    </label>
  );
}

export function LayoutDialog({ open, attrs, onChange, onWrap, onClose }: LayoutDialogProps) {
  const [tab, setTab] = useState<Tab>('wrap');
  useEffect(() => {
    if (open) setTab('wrap');
  }, [open]);
  if (!open) return null;
  const wrap = wrapOf(attrs);
  const decorative = attrs.decorative === true;
  const crop = (side: string) => (
    <NumberField key={side} label={side} value={n(attrs[side])} min={0} max={49} onChange={(v) => onChange({ [side]: clampCrop(v) })} />
  );
  return (
    <div className="nuvra-layout-dialog" role="dialog" aria-label="Más opciones de diseño" contentEditable={false}>
      <header>
        <small>IMAGEN</small>
        <h2>Más opciones de diseño</h2>
      </header>
      <div role="tablist">
        {([['position', 'Posición'], ['wrap', 'Ajuste del texto'], ['size', 'Tamaño']] as [Tab, string][]).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'position' &&
        (isAnchored(attrs) ? (
          <div role="tabpanel">
            <Select label="Posición" value={s(attrs.positionBehavior) || 'move-with-text'} options={POSITION} onChange={(v) => onChange({ positionBehavior: v })} />
            <Select label="Referencia horizontal" value={s(attrs.horizontalRelative) || 'column'} options={HORIZONTAL} onChange={(v) => onChange({ horizontalRelative: v })} />
            <Select
              label="Alineación"
              value={s(attrs.horizontalAlign) || 'left'}
              options={ALIGN}
              onChange={(v) => onChange(v === 'left' || v === 'right' ? { horizontalAlign: v, float: v } : { horizontalAlign: v })}
            />
            <Check label="Bloquear ancla" checked={attrs.lockAnchor === true} onChange={(v) => onChange({ lockAnchor: v })} />
            <Check label="Permitir superposición" checked={attrs.allowOverlap === true} onChange={(v) => onChange({ allowOverlap: v })} />
          </div>
        ) : (
          <p role="tabpanel">Las opciones de posición solo aplican a imágenes ancladas (no «En línea con el texto»).</p>
        ))}
      {tab === 'wrap' && (
        <div role="tabpanel">
          <Select label="Ajuste" value={wrap} options={WRAPS} onChange={onWrap} />
          {SIDE_WRAPS.includes(wrap) && (
            <>
              <Select label="Lado del texto" value={s(attrs.wrapSide) || 'both'} options={SIDES} onChange={(v) => onChange({ wrapSide: v })} />
              <NumberField
                label="Separación horizontal (pt)"
                value={n(attrs.distanceLeftPt)}
                min={0}
                max={144}
                step={0.5}
                onChange={(v) => {
                  const d = Math.min(144, Math.max(0, v));
                  onChange({ distanceLeftPt: d, distanceRightPt: d });
                }}
              />
            </>
          )}
          {(wrap === 'tight' || wrap === 'through') && (
            <Select
              label="Contorno"
              value=""
              options={[['', '—'], ...CONTOURS]}
              onChange={(v) => v && onChange({ wrapPolygon: contourJson(CONTOUR_PRESETS[v as keyof typeof CONTOUR_PRESETS]) })}
            />
          )}
        </div>
      )}
      {tab === 'size' && (
        <div role="tabpanel">
          <NumberField label="Ancho (pt)" value={round2(n(attrs.widthPt))} min={45} onChange={(v) => onChange(sizeFromPoints(attrs, 'width', v))} />
          <NumberField label="Alto (pt)" value={round2(n(attrs.heightPt))} min={30} onChange={(v) => onChange(sizeFromPoints(attrs, 'height', v))} />
          <Check label="Bloquear proporción" checked={attrs.lockAspectRatio !== false} onChange={(v) => onChange({ lockAspectRatio: v })} />
          <NumberField label="Rotación" value={n(attrs.rotationDeg)} min={-360} max={360} onChange={(v) => onChange({ rotationDeg: Math.min(360, Math.max(-360, v)) })} />
          <Check label="Voltear H" checked={attrs.flipHorizontal === true} onChange={(v) => onChange({ flipHorizontal: v })} />
          <Check label="Voltear V" checked={attrs.flipVertical === true} onChange={(v) => onChange({ flipVertical: v })} />
          <fieldset>
            <legend>Recorte no destructivo</legend>
            {['cropTop', 'cropRight', 'cropBottom', 'cropLeft'].map(crop)}
            <button type="button" onClick={() => onChange({ cropTop: 0, cropRight: 0, cropBottom: 0, cropLeft: 0 })}>
              Restablecer recorte
            </button>
          </fieldset>
          <Field label="Texto alternativo">
            <input type="text" value={s(attrs.alt)} disabled={decorative} onChange={(e) => onChange({ alt: e.target.value })} />
          </Field>
          <Field label="Título accesible">
            <input type="text" value={s(attrs.title)} disabled={decorative} onChange={(e) => onChange({ title: e.target.value })} />
          </Field>
          <Check label="Decorativa" checked={decorative} onChange={(v) => onChange({ decorative: v })} />
          <Field label="Pie de imagen">
            <input
              type="text"
              placeholder="Descripción de la figura"
              value={s(attrs.captionText)}
              onChange={(e) => onChange({ captionText: e.target.value, captionLabel: s(attrs.captionLabel) || 'Figura' })}
            />
          </Field>
          <Field label="Etiqueta">
            <input type="text" value={s(attrs.captionLabel)} onChange={(e) => onChange({ captionLabel: e.target.value || 'Figura' })} />
          </Field>
          <Select label="Posición" value={s(attrs.captionPosition) || 'below'} options={CAPTION_POSITION} onChange={(v) => onChange({ captionPosition: v })} />
        </div>
      )}
      <footer>
        <button type="button" onClick={onClose}>
          Listo
        </button>
      </footer>
    </div>
  );
}
