// Property inspector of a component block and the insert palette of the
// presentation view. Fields, labels and bounds come from the registry.
import { useState, type DragEvent } from 'react';
import type { Block } from '../../document/types';
import { ANIMATION_PRESETS, componentDefinition, listComponentDefinitions, readAnimationIntent, type AnimationIntent, type AnimationPreset, type ComponentField } from '../componentDefinitions';
import { normalizeProps, type Props } from '../componentSchema';
import { ColorPicker } from '../colorPicker/ColorPicker';
import { shownColour } from '../colorPicker/colorModel';
import { ComponentIcon } from './ComponentIcon';
import { COMPONENT_DRAG_TYPE } from './SlideCanvas';

export const colourOrDefault = shownColour;

// A swatch that opens the page's colour picker, beside the colour as text.
function ColourField({ id, label, value, onChange }: { id: string; label: string; value: unknown; onChange: (value: unknown) => void }) {
  const [open, setOpen] = useState(false);
  const colour = colourOrDefault(value);
  return (
    <span className="nuvra-colour-field">
      <button
        type="button"
        className="nuvra-colour-field__swatch"
        aria-label={`${label}: Color del componente`}
        title="Color del componente"
        aria-expanded={open}
        data-colour={colour}
        style={{ background: colour }}
        onClick={() => setOpen(!open)}
      />
      <input id={id} type="text" value={String(value ?? '')} onChange={(e) => onChange(e.target.value)} />
      {open ? <ColorPicker value={colour} title="Color del componente" onChange={onChange} onClose={() => setOpen(false)} /> : null}
    </span>
  );
}

function FieldInput({ field, value, onChange }: { field: ComponentField; value: unknown; onChange: (value: unknown) => void }) {
  const id = `nuvra-field-${field.name}`;
  let input;
  switch (field.kind) {
    case 'string':
      input = field.multiline ? (
        <textarea id={id} value={String(value ?? '')} placeholder={field.placeholder} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input id={id} type="text" value={String(value ?? '')} placeholder={field.placeholder} onChange={(e) => onChange(e.target.value)} />
      );
      break;
    case 'number':
      input = (
        <input
          id={id}
          type="number"
          value={typeof value === 'number' ? value : ''}
          min={field.min}
          max={field.max}
          step={field.step ?? 1}
          onChange={(e) => e.target.value !== '' && onChange(Number(e.target.value))}
        />
      );
      break;
    case 'boolean':
      input = <input id={id} type="checkbox" checked={value === true} onChange={(e) => onChange(e.target.checked)} />;
      break;
    case 'select':
      input = (
        <select id={id} value={String(value ?? field.default)} onChange={(e) => onChange(e.target.value)}>
          {field.options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      );
      break;
    case 'color':
      input = <ColourField id={id} label={field.label} value={value} onChange={onChange} />;
      break;
    case 'asset':
      input = <input id={id} type="text" placeholder="assetId" value={String(value ?? '')} onChange={(e) => onChange(e.target.value)} />;
      break;
    case 'list':
      return <ListInput field={field} value={Array.isArray(value) ? (value as Props[]) : []} onChange={onChange} />;
  }
  return (
    <div className="nuvra-inspector-field">
      <label htmlFor={id}>{field.label}</label>
      {input}
      {field.help && <small>{field.help}</small>}
    </div>
  );
}

function ListInput({ field, value, onChange }: { field: Extract<ComponentField, { kind: 'list' }>; value: Props[]; onChange: (value: unknown) => void }) {
  const defaults = Object.fromEntries(field.itemFields.map((item) => [item.name, item.default]));
  const atMin = field.minItems !== undefined && value.length <= field.minItems;
  const atMax = field.maxItems !== undefined && value.length >= field.maxItems;
  return (
    <fieldset className="nuvra-inspector-list">
      <legend>{field.label}</legend>
      {value.map((item, i) => (
        <div key={i} className="nuvra-inspector-item">
          <span>{`#${i + 1}`}</span>
          <button type="button" disabled={atMin} onClick={() => onChange(value.filter((_, k) => k !== i))}>
            Quitar
          </button>
          {field.itemFields.map((itemField) => (
            <FieldInput key={itemField.name} field={{ ...itemField, name: `${field.name}-${i}-${itemField.name}` }} value={item[itemField.name]} onChange={(v) => onChange(value.map((old, k) => (k === i ? { ...old, [itemField.name]: v } : old)))} />
          ))}
        </div>
      ))}
      <button type="button" onClick={() => !atMax && onChange([...value, { ...defaults }])}>
        + Añadir
      </button>
    </fieldset>
  );
}

export interface ComponentInspectorProps {
  block: Block;
  onChangeProps: (props: Props) => void;
  onChangeAnimation: (animation: AnimationIntent) => void;
  onBack: () => void;
}

export function ComponentInspector({ block, onChangeProps, onChangeAnimation, onBack }: ComponentInspectorProps) {
  const definition = componentDefinition(block.componentId);
  const header = (
    <button type="button" onClick={onBack}>
      Volver a insertar
    </button>
  );
  if (!definition) {
    return (
      <aside className="nuvra-inspector">
        {header}
        <p>Componente no disponible.</p>
      </aside>
    );
  }
  const props = normalizeProps(definition.schema, block.props);
  const preset = readAnimationIntent(block).preset ?? '';
  return (
    <aside className="nuvra-inspector" aria-label={definition.name}>
      <header>
        {header}
        <ComponentIcon name={definition.icon} />
        <strong>{definition.name}</strong>
      </header>
      {definition.fields
        .filter((field) => !field.hidden)
        .map((field) => (
          <FieldInput key={field.name} field={field} value={props[field.name]} onChange={(value) => onChangeProps({ [field.name]: value })} />
        ))}
      <div className="nuvra-inspector-field">
        <label htmlFor="nuvra-field-animation">Animación</label>
        <select id="nuvra-field-animation" value={preset} onChange={(e) => onChangeAnimation({ preset: (e.target.value || undefined) as AnimationPreset | undefined })}>
          <option value="">Automática</option>
          {ANIMATION_PRESETS.map((id) => (
            <option key={id} value={id}>
              {id}
            </option>
          ))}
        </select>
      </div>
    </aside>
  );
}

export interface InsertPaletteProps {
  onInsertBasic: (kind: 'text' | 'image' | 'table') => void;
  onInsertComponent: (componentId: string) => void;
}

export function InsertPalette({ onInsertBasic, onInsertComponent }: InsertPaletteProps) {
  const basics: { kind: 'text' | 'image' | 'table'; label: string }[] = [
    { kind: 'text', label: 'Texto' },
    { kind: 'image', label: 'Imagen' },
    { kind: 'table', label: 'Tabla' },
  ];
  const onDragStart = (event: DragEvent, id: string, name: string) => {
    event.dataTransfer.setData(COMPONENT_DRAG_TYPE, id);
    event.dataTransfer.setData('text/plain', name);
    event.dataTransfer.effectAllowed = 'copy';
  };
  return (
    <section className="nuvra-insert-palette" aria-label="Insertar">
      <h3>Insertar</h3>
      {basics.map((basic) => (
        <button key={basic.kind} type="button" data-category="Bloque" onClick={() => onInsertBasic(basic.kind)}>
          <span>{basic.label}</span>
        </button>
      ))}
      {listComponentDefinitions().map((definition) => (
        <button key={definition.id} type="button" draggable title={definition.purpose} data-category={definition.category} onClick={() => onInsertComponent(definition.id)} onDragStart={(event) => onDragStart(event, definition.id, definition.name)}>
          <ComponentIcon name={definition.icon} />
          <span>{definition.name}</span>
        </button>
      ))}
    </section>
  );
}
