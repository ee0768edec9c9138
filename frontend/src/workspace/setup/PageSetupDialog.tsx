// The page setup dialog: paper, margins and page numbering of a layout.
import { useEffect, useState } from 'react';
import type { DocumentLayout, PageMargins } from '../../document/types';
import { Modal } from '../../ui/Modal';
import {
  isPresetActive,
  pageSetupForm,
  pageSetupSave,
  pointsToCm,
  withMarginCm,
  withPreset,
  type MarginPreset,
  type PageSetupForm,
  type PageSetupSave,
  type PageSetupSection,
} from './pageSetup';

export interface PageSetupDialogProps {
  open: boolean;
  layout: DocumentLayout;
  section?: PageSetupSection;
  onClose: () => void;
  onSave: (save: PageSetupSave) => void;
}

const SECTIONS: [PageSetupSection, string][] = [
  ['page', 'Página'],
  ['margins', 'Márgenes'],
  ['numbers', 'Numeración'],
];

const PRESETS: [MarginPreset, string, string][] = [
  ['normal', 'Normal', '2,54 cm en todos los lados'],
  ['narrow', 'Estrecho', '1,27 cm en todos los lados'],
  ['moderate', 'Moderado', '2,54 cm / 1,90 cm'],
  ['wide', 'Ancho', '2,54 cm / 5,08 cm'],
];

const SIDES: [keyof PageMargins, string][] = [
  ['top', 'Superior'],
  ['right', 'Derecho'],
  ['bottom', 'Inferior'],
  ['left', 'Izquierdo'],
];

function Select({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange: (value: string) => void }) {
  return (
    <label className="nuvra-page-setup-field">
      <span>{label}</span>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map(([key, text]) => (
          <option key={key} value={key}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function PageSetupDialog({ open, layout, section = 'page', onClose, onSave }: PageSetupDialogProps) {
  const [form, setForm] = useState<PageSetupForm>(() => pageSetupForm(layout));
  const [shown, setShown] = useState<PageSetupSection>(section);
  useEffect(() => {
    if (!open) return;
    setForm(pageSetupForm(layout));
    setShown(section);
  }, [open, layout, section]);

  const set = (patch: Partial<PageSetupForm>) => setForm((f) => ({ ...f, ...patch }));
  const apply = () => {
    onSave(pageSetupSave(form, shown));
    onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      eyebrow="CONFIGURACIÓN DE DOCUMENTO"
      title="Configurar página"
      closeLabel="Cerrar configuración"
      actions={
        <>
          <button type="button" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" onClick={apply}>
            Aplicar
          </button>
        </>
      }
    >
      <div className="nuvra-page-setup-sections" role="tablist" aria-label="Secciones de configuración">
        {SECTIONS.map(([key, text]) => (
          <button key={key} type="button" role="tab" aria-selected={shown === key} onClick={() => setShown(key)}>
            {text}
          </button>
        ))}
      </div>
      {shown === 'page' && (
        <section>
          <h3>Papel y orientación</h3>
          <p>Estas opciones corresponden a las configuraciones de sección más comunes de Word.</p>
          <Select label="Tamaño de papel" value={form.pageSize} onChange={(pageSize) => set({ pageSize })} options={[['letter', 'Carta (8,5 × 11 in)'], ['a4', 'A4 (210 × 297 mm)'], ['legal', 'Legal (8,5 × 14 in)']]} />
          <Select label="Orientación" value={form.orientation} onChange={(orientation) => set({ orientation })} options={[['portrait', 'Vertical'], ['landscape', 'Horizontal']]} />
          <Select label="Columnas" value={String(form.columns)} onChange={(v) => set({ columns: Number(v) })} options={[['1', 'Una columna'], ['2', 'Dos columnas'], ['3', 'Tres columnas']]} />
        </section>
      )}
      {shown === 'margins' && (
        <section>
          <h3>Márgenes</h3>
          <p>Las medidas se guardan en puntos para que el motor y la exportación DOCX usen la misma geometría.</p>
          <div className="nuvra-page-setup-presets">
            {PRESETS.map(([key, name, note]) => (
              <button key={key} type="button" aria-pressed={isPresetActive(form, key)} onClick={() => setForm((f) => withPreset(f, key))}>
                <strong>{name}</strong> <small>{note}</small>
              </button>
            ))}
          </div>
          {SIDES.map(([side, text]) => (
            <label key={side} className="nuvra-page-setup-field">
              <span>{text}</span>
              <input
                type="number"
                min={0}
                step={0.01}
                key={`${side}-${form.margins[side]}`}
                defaultValue={pointsToCm(form.margins[side])}
                onChange={(e) => setForm((f) => withMarginCm(f, side, e.target.value))}
              />
            </label>
          ))}
        </section>
      )}
      {shown === 'numbers' && (
        <section>
          <h3>Números de página</h3>
          <p>El conteo se aplica al primer folio visual y sigue la paginación real del documento, incluidos los saltos manuales.</p>
          <label className="nuvra-page-setup-field">
            <span>Iniciar en</span>
            <input type="number" min={1} value={Number.isFinite(form.pageNumberStart) ? form.pageNumberStart : ''} onChange={(e) => set({ pageNumberStart: e.target.valueAsNumber })} />
          </label>
          <Select label="Formato" value={form.pageNumberFormat} onChange={(pageNumberFormat) => set({ pageNumberFormat })} options={[['decimal', '1, 2, 3'], ['upperRoman', 'I, II, III'], ['lowerRoman', 'i, ii, iii']]} />
          <Select label="Colocar en" value={form.target} onChange={(v) => set({ target: v === 'header' ? 'header' : 'footer' })} options={[['footer', 'Pie de página'], ['header', 'Encabezado']]} />
        </section>
      )}
    </Modal>
  );
}
