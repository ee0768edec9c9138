// Property schemas of slide components: defaults and normalisation of the
// props of a component block (coerced to kinds and bounds, unknown keys dropped).
export type PropField =
  | { kind: 'number'; default: number; min?: number; max?: number }
  | { kind: 'boolean'; default: boolean }
  | { kind: 'select'; default: string; options: { value: string; label?: string }[] }
  | { kind: 'string' | 'color' | 'asset'; default: string }
  | { kind: 'list'; default: unknown[]; item: PropSchema; minItems?: number; maxItems?: number }
  | { kind: string; default: unknown };

export type PropSchema = Record<string, PropField>;
export type Props = Record<string, unknown>;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

function normalizeField(field: PropField, value: unknown): unknown {
  switch (field.kind) {
    case 'number': {
      const f = field as Extract<PropField, { kind: 'number' }>;
      const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
      if (!Number.isFinite(n)) return f.default;
      return Math.min(f.max ?? Infinity, Math.max(f.min ?? -Infinity, n));
    }
    case 'boolean':
      return typeof value === 'boolean' ? value : field.default;
    case 'select': {
      const f = field as Extract<PropField, { kind: 'select' }>;
      return typeof value === 'string' && f.options.some((o) => o.value === value) ? value : f.default;
    }
    case 'string':
    case 'color':
    case 'asset':
      return typeof value === 'string' ? value : field.default;
    case 'list': {
      const f = field as Extract<PropField, { kind: 'list' }>;
      const source = Array.isArray(value) ? value : f.default;
      let items = source.map((item) => normalizeProps(f.item, item));
      if (f.minItems !== undefined && items.length < f.minItems) {
        const missing = f.minItems - items.length;
        items = items.concat(f.default.slice(0, missing).map((item) => normalizeProps(f.item, item)));
      }
      if (f.maxItems !== undefined && items.length > f.maxItems) items = items.slice(0, f.maxItems);
      return items;
    }
    default:
      return field.default;
  }
}

export function normalizeProps(schema: PropSchema, value: unknown): Props {
  const source = isPlainObject(value) ? value : {};
  const out: Props = {};
  for (const [name, field] of Object.entries(schema)) out[name] = normalizeField(field, source[name]);
  return out;
}

export function defaultProps(schema: PropSchema): Props {
  const out: Props = {};
  for (const [name, field] of Object.entries(schema)) {
    out[name] = field.kind === 'list' ? (field.default as unknown[]).map((item) => normalizeProps((field as Extract<PropField, { kind: 'list' }>).item, item)) : field.default;
  }
  return out;
}

// Properties of a new component block: the caller's over the defaults.
export function createComponentProps(schema: PropSchema, props: Props = {}): Props {
  return normalizeProps(schema, { ...defaultProps(schema), ...props });
}
