// The six slide components as data: inspector fields, property schema,
// preferred frame, toolbar mapping and purpose. Drawings live in
// componentViews.tsx; this module stays free of React so the slide model
// can use it.
import type { Block, NativeDocument } from '../document/types';
import { createComponentProps, normalizeProps, type PropField, type PropSchema, type Props } from './componentSchema';

interface FieldText {
  name: string;
  label: string;
  help?: string;
  placeholder?: string;
  hidden?: boolean;
}

export type ComponentField = FieldText &
  (
    | { kind: 'string'; default: string; multiline?: boolean }
    | { kind: 'color' | 'asset'; default: string }
    | { kind: 'number'; default: number; min?: number; max?: number; step?: number }
    | { kind: 'boolean'; default: boolean }
    | { kind: 'select'; default: string; options: { label: string; value: string }[] }
    | { kind: 'list'; default: Props[]; itemFields: ComponentField[]; minItems?: number; maxItems?: number }
  );

export type ComponentCategory = 'text' | 'media' | 'data';
export type TextCapability = 'text' | 'fontFamily' | 'fontSize' | 'color' | 'align' | 'bold' | 'italic' | 'underline';
export type TextStyleMapping = Partial<Record<TextCapability, string>>;

export interface ComponentDefinition {
  id: string;
  version: number;
  name: string;
  category: ComponentCategory;
  icon: string;
  preferredFrame: { width: number; height: number };
  fields: ComponentField[];
  schema: PropSchema;
  defaults: Props;
  textStyle?: TextStyleMapping;
  // Named animation steps the component runs on its scope's timeline.
  beats: string[];
  purpose: string;
}

export const ANIMATION_PRESETS = ['fade', 'fadeUp', 'fadeDown', 'scaleIn', 'slideLeft', 'slideRight', 'blurIn'] as const;
export type AnimationPreset = (typeof ANIMATION_PRESETS)[number];
export const DEFAULT_PRESET: AnimationPreset = 'fadeUp';

export interface AnimationIntent {
  preset?: AnimationPreset;
  speed?: number;
  delayMs?: number;
}

export function schemaOf(fields: ComponentField[]): PropSchema {
  const schema: PropSchema = {};
  for (const field of fields) {
    const { name, label: _label, help: _help, placeholder: _placeholder, hidden: _hidden, ...rest } = field;
    void [_label, _help, _placeholder, _hidden];
    if (rest.kind === 'list') {
      const { itemFields, ...list } = rest;
      schema[name] = { ...list, item: schemaOf(itemFields) } as PropField;
    } else {
      schema[name] = rest as PropField;
    }
  }
  return schema;
}

const ALIGN_OPTIONS = [
  { label: 'Izquierda', value: 'left' },
  { label: 'Centro', value: 'center' },
  { label: 'Derecha', value: 'right' },
];

const fontFamilyField: ComponentField = {
  name: 'fontFamily',
  label: 'Tipografía',
  kind: 'string',
  default: '',
  placeholder: 'Heredada del tema',
  help: 'Vacío usa la tipografía del deck.',
};

export type ComponentDraft = Omit<ComponentDefinition, 'schema' | 'defaults' | 'version'>;

const DRAFTS: ComponentDraft[] = [
  {
    id: 'animated-text',
    name: 'Texto animado',
    category: 'text',
    icon: 'Type',
    preferredFrame: { width: 38, height: 16 },
    fields: [
      { name: 'text', label: 'Texto', kind: 'string', multiline: true, default: 'Ideas que se mueven' },
      fontFamilyField,
      { name: 'fontSize', label: 'Tamaño (em)', kind: 'number', default: 3, min: 1, step: 0.5 },
      { name: 'color', label: 'Color', kind: 'color', default: '#0f172a' },
      { name: 'align', label: 'Alineación', kind: 'select', default: 'left', options: ALIGN_OPTIONS },
      { name: 'bold', label: 'Negrita', kind: 'boolean', default: false },
      { name: 'italic', label: 'Cursiva', kind: 'boolean', default: false },
    ],
    textStyle: { text: 'text', fontFamily: 'fontFamily', fontSize: 'fontSize', color: 'color', align: 'align', bold: 'bold', italic: 'italic' },
    beats: ['word'],
    purpose: 'Título o frase de impacto que aparece palabra por palabra con animación.',
  },
  {
    id: 'callout',
    name: 'Aviso',
    category: 'text',
    icon: 'Megaphone',
    preferredFrame: { width: 36, height: 16 },
    fields: [
      { name: 'icon', label: 'Icono', kind: 'string', default: '💡', help: 'Un emoji o símbolo corto.' },
      { name: 'title', label: 'Título', kind: 'string', default: 'Idea clave' },
      { name: 'body', label: 'Texto', kind: 'string', multiline: true, default: 'Escribe aquí el mensaje que quieres destacar.' },
      { name: 'accent', label: 'Color de acento', kind: 'color', default: '#6366f1' },
      { name: 'textColor', label: 'Color del texto', kind: 'color', default: '#0f172a' },
      fontFamilyField,
    ],
    textStyle: { text: 'body', fontFamily: 'fontFamily', color: 'textColor' },
    beats: [],
    purpose: 'Resalta una idea, definición o advertencia breve dentro de un slide.',
  },
  {
    id: 'carousel',
    name: 'Carrusel',
    category: 'media',
    icon: 'GalleryHorizontal',
    preferredFrame: { width: 46, height: 30 },
    fields: [
      {
        name: 'slides',
        label: 'Slides',
        kind: 'list',
        minItems: 1,
        maxItems: 12,
        itemFields: [
          { name: 'title', label: 'Título', kind: 'string', default: 'Punto' },
          { name: 'body', label: 'Texto', kind: 'string', multiline: true, default: '' },
        ],
        default: [
          { title: 'Primero', body: 'Describe el primer punto.' },
          { title: 'Segundo', body: 'Describe el segundo punto.' },
          { title: 'Tercero', body: 'Describe el tercer punto.' },
        ],
      },
      { name: 'accent', label: 'Color de acento', kind: 'color', default: '#6366f1' },
      { name: 'autoplayMs', label: 'Autoplay (ms, 0 = off)', kind: 'number', default: 0, min: 0, max: 15000, step: 500 },
    ],
    beats: [],
    purpose: 'Presenta varios puntos secuenciales que el espectador recorre uno a uno.',
  },
  {
    id: 'chart',
    name: 'Gráfica',
    category: 'data',
    icon: 'BarChart3',
    preferredFrame: { width: 42, height: 28 },
    fields: [
      { name: 'title', label: 'Título', kind: 'string', default: 'Resultados' },
      {
        name: 'data',
        label: 'Datos',
        kind: 'list',
        minItems: 1,
        maxItems: 12,
        itemFields: [
          { name: 'label', label: 'Etiqueta', kind: 'string', default: 'A' },
          { name: 'value', label: 'Valor', kind: 'number', default: 10, min: 0 },
        ],
        default: [
          { label: 'Ene', value: 12 },
          { label: 'Feb', value: 19 },
          { label: 'Mar', value: 8 },
          { label: 'Abr', value: 24 },
        ],
      },
      { name: 'accent', label: 'Color', kind: 'color', default: '#6366f1' },
    ],
    beats: ['bar'],
    purpose: 'Compara valores numéricos con barras animadas e interactivas.',
  },
  {
    id: 'image-slot',
    name: 'Hueco de imagen',
    category: 'media',
    icon: 'ImagePlus',
    preferredFrame: { width: 34, height: 30 },
    fields: [
      { name: 'assetId', label: 'Imagen', kind: 'asset', default: '', help: 'Vacío deja el hueco para que lo rellenes con un clic.' },
      {
        name: 'purpose',
        label: 'Qué va aquí',
        kind: 'string',
        default: 'Imagen de apoyo',
        placeholder: 'Foto del proceso, diagrama, captura…',
        help: 'Se muestra mientras el hueco está vacío.',
      },
      { name: 'alt', label: 'Texto alternativo', kind: 'string', default: '' },
      {
        name: 'fit',
        label: 'Ajuste',
        kind: 'select',
        default: 'cover',
        options: [
          { label: 'Rellenar', value: 'cover' },
          { label: 'Contener', value: 'contain' },
        ],
      },
      { name: 'radius', label: 'Redondeo', kind: 'number', default: 12, min: 0, max: 48, step: 2 },
    ],
    beats: [],
    purpose: 'Solicita una imagen editorial que el sistema intentará resolver automáticamente.',
  },
  {
    id: 'stat-highlight',
    name: 'Dato destacado',
    category: 'data',
    icon: 'Hash',
    preferredFrame: { width: 28, height: 15 },
    fields: [
      { name: 'value', label: 'Valor', kind: 'number', default: 100 },
      { name: 'prefix', label: 'Prefijo', kind: 'string', default: '', placeholder: '$' },
      { name: 'suffix', label: 'Sufijo', kind: 'string', default: '%', placeholder: '%' },
      { name: 'label', label: 'Etiqueta', kind: 'string', default: 'de satisfacción' },
      { name: 'accent', label: 'Color', kind: 'color', default: '#6366f1' },
      { name: 'align', label: 'Alineación', kind: 'select', default: 'center', options: ALIGN_OPTIONS },
      fontFamilyField,
    ],
    textStyle: { text: 'label', fontFamily: 'fontFamily', color: 'accent', align: 'align' },
    beats: ['value'],
    purpose: 'Muestra una cifra clave con animación de conteo ascendente.',
  },
];

export function buildDefinitions(drafts: ComponentDraft[]): Map<string, ComponentDefinition> {
  const out = new Map<string, ComponentDefinition>();
  for (const draft of drafts) {
    if (out.has(draft.id)) throw new Error(`Componente duplicado en el registro: ${draft.id}`);
    const schema = schemaOf(draft.fields);
    out.set(draft.id, { ...draft, version: 1, schema, defaults: createComponentProps(schema) });
  }
  return out;
}

const DEFINITIONS = buildDefinitions(DRAFTS);

export function componentDefinition(id: string | undefined): ComponentDefinition | undefined {
  return id === undefined ? undefined : DEFINITIONS.get(id);
}

export function listComponentDefinitions(): ComponentDefinition[] {
  return [...DEFINITIONS.values()];
}

let componentCounter = 0;

export function createComponentBlock(
  componentId: string,
  blockId?: string,
  options: { props?: Props; animation?: AnimationIntent } = {},
): Block {
  const definition = componentDefinition(componentId);
  if (!definition) throw new Error(`Componente desconocido: ${componentId}`);
  const block: Block = {
    id: blockId ?? `component-${++componentCounter}`,
    type: 'component',
    componentId,
    version: definition.version,
    props: createComponentProps(definition.schema, options.props),
  };
  if (options.animation) block.animation = { ...options.animation };
  return block;
}

export function readAnimationIntent(block: Block): AnimationIntent {
  const raw = block.animation ?? {};
  const intent: AnimationIntent = {};
  if (ANIMATION_PRESETS.includes(raw.preset as AnimationPreset)) intent.preset = raw.preset as AnimationPreset;
  if (typeof raw.speed === 'number' && Number.isFinite(raw.speed)) intent.speed = raw.speed;
  if (typeof raw.delayMs === 'number' && Number.isFinite(raw.delayMs)) intent.delayMs = raw.delayMs;
  return intent;
}

// Known components get the registry version and clean props; unknown ones
// become a paragraph with the same id (and attributes) so nothing else breaks.
function normalizeBlock(block: Block): Block {
  let next = block;
  if (block.type === 'component') {
    const definition = componentDefinition(block.componentId);
    if (definition) {
      next = { ...block, version: definition.version, props: normalizeProps(definition.schema, block.props) };
    } else {
      next = { id: block.id, type: 'paragraph' };
      if (block.attrs) next.attrs = block.attrs;
    }
  }
  if (next.rows) {
    next = { ...next, rows: next.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: (cell.blocks ?? []).map(normalizeBlock) })) })) };
  }
  return next;
}

export function normalizeDocumentComponents(document: NativeDocument): NativeDocument {
  const next: NativeDocument = { ...document, blocks: document.blocks.map(normalizeBlock) };
  const presentation = document.extensions?.presentation as { extraBlocks?: unknown } | undefined;
  if (presentation && Array.isArray(presentation.extraBlocks)) {
    const extraBlocks = presentation.extraBlocks.flatMap((entry: unknown) => {
      const block = (entry as { block?: Block } | null)?.block;
      if (!block || typeof block !== 'object' || block.type !== 'component') return [entry];
      if (!componentDefinition(block.componentId)) return [];
      return [{ ...(entry as object), block: normalizeBlock(block) }];
    });
    next.extensions = { ...document.extensions, presentation: { ...presentation, extraBlocks } };
  }
  return next;
}

// Toolbar mapping.
export interface ComponentTextStyle {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  align?: string;
  color?: string;
  fontFamily?: string;
  fontSizePx?: number;
}

export type ToolbarCommand =
  | { kind: 'fontFamily'; value: string }
  | { kind: 'color'; value: string }
  | { kind: 'fontSize'; px: number }
  | { kind: 'align'; value: string }
  | { kind: 'bold' | 'italic' | 'underline' }
  | { kind: 'textCase'; transform: (text: string) => string };

export function hasTextCapability(componentId: string | undefined, capability: TextCapability): boolean {
  return !!componentDefinition(componentId)?.textStyle?.[capability];
}

export function readComponentTextStyle(block: Block): ComponentTextStyle {
  const definition = componentDefinition(block.componentId);
  const map = definition?.textStyle ?? {};
  const props = definition ? normalizeProps(definition.schema, block.props) : {};
  const flag = (cap: 'bold' | 'italic' | 'underline') => (map[cap] ? props[map[cap]!] === true : false);
  const text = (cap: 'align' | 'color' | 'fontFamily') => (map[cap] && typeof props[map[cap]!] === 'string' ? (props[map[cap]!] as string) : undefined);
  const style: ComponentTextStyle = { bold: flag('bold'), italic: flag('italic'), underline: flag('underline') };
  const align = text('align');
  const colorValue = text('color');
  const fontFamily = text('fontFamily');
  if (align !== undefined) style.align = align;
  if (colorValue !== undefined) style.color = colorValue;
  if (fontFamily !== undefined) style.fontFamily = fontFamily;
  if (map.fontSize && typeof props[map.fontSize] === 'number') style.fontSizePx = Math.round((props[map.fontSize] as number) * 16);
  return style;
}

// The property change a toolbar command makes, or undefined when the
// component does not map that capability.
export function toolbarCommandToProps(block: Block, command: ToolbarCommand): Props | undefined {
  const definition = componentDefinition(block.componentId);
  const map = definition?.textStyle;
  if (!definition || !map) return undefined;
  const props = normalizeProps(definition.schema, block.props);
  switch (command.kind) {
    case 'fontFamily':
    case 'color':
      return map[command.kind] ? { [map[command.kind]!]: command.value } : undefined;
    case 'fontSize':
      return map.fontSize && Number.isFinite(command.px) ? { [map.fontSize]: Math.round((command.px / 16) * 10) / 10 } : undefined;
    case 'align': {
      const name = map.align;
      const field = definition.fields.find((f) => f.name === name);
      if (!name || field?.kind !== 'select' || !field.options.some((o) => o.value === command.value)) return undefined;
      return { [name]: command.value };
    }
    case 'bold':
    case 'italic':
    case 'underline': {
      const name = map[command.kind];
      return name ? { [name]: props[name] !== true } : undefined;
    }
    case 'textCase': {
      const name = map.text;
      return name && typeof props[name] === 'string' ? { [name]: command.transform(props[name] as string) } : undefined;
    }
  }
}
