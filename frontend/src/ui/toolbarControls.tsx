// The small controls the editors' ribbons are built from.
import {
  useEffect,
  useId,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type HTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
} from 'react';
import '../workspace/tabs/workspace.css';

export function WorkspaceToolbar({ className, children, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return (
    <div role="toolbar" {...rest} className={className ? `nuvra-toolbar ${className}` : 'nuvra-toolbar'}>
      {children}
    </div>
  );
}

export interface ToolbarGroupProps extends HTMLAttributes<HTMLDivElement> {
  label?: string;
}

export function ToolbarGroup({ label, className, children, ...rest }: ToolbarGroupProps) {
  return (
    <div role="group" aria-label={label} {...rest} className={className ? `nuvra-toolbar__group ${className}` : 'nuvra-toolbar__group'}>
      {children}
    </div>
  );
}

export interface ToolbarButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  active?: boolean;
  compact?: boolean;
}

export function ToolbarButton({ active, compact, type = 'button', className, children, ...rest }: ToolbarButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={className ? `nuvra-toolbar__button ${className}` : 'nuvra-toolbar__button'}
      data-active={active ? 'true' : 'false'}
      data-compact={compact ? 'true' : 'false'}
      aria-pressed={active === undefined ? rest['aria-pressed'] : active}
    >
      {children}
    </button>
  );
}

export interface ToolbarSelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  label: string;
  children: ReactNode;
}

export function ToolbarSelect({ label, className, children, ...rest }: ToolbarSelectProps) {
  return (
    <select
      aria-label={label}
      title={label}
      {...rest}
      className={className ? `nuvra-toolbar__select ${className}` : 'nuvra-toolbar__select'}
    >
      {children}
    </select>
  );
}

export interface WorkspaceComboBoxProps {
  value: string;
  options: readonly string[];
  label: string;
  width?: number | string;
  disabled?: boolean;
  onCommit(value: string): void;
}

// Keyboard edits and pastes carry their kind; a list pick comes as a plain
// input event, or as a replacement of the whole text.
const typedInto = (event: Event) =>
  typeof InputEvent !== 'undefined' && event instanceof InputEvent && !!event.inputType && event.inputType !== 'insertReplacementText';

export function WorkspaceComboBox({ value, options, label, width, disabled, onCommit }: WorkspaceComboBoxProps) {
  const listId = `workspace-combo-${useId().replace(/[^A-Za-z0-9_-]/g, '')}`;
  const [text, setText] = useState(value);
  const input = useRef<HTMLInputElement>(null);
  // Leaving after Enter or Escape must not commit a second time.
  const skipBlur = useRef(false);
  // Applying may move the focus to the document at once (WebKit focuses it
  // inside the editor's command), and the blur that causes must not apply
  // the value again in the middle of the first change.
  const committing = useRef(false);
  const apply = (next: string) => {
    if (committing.current) return;
    committing.current = true;
    try {
      onCommit(next);
    } finally {
      committing.current = false;
    }
  };

  useEffect(() => setText(value), [value]);

  const commit = (raw: string) => {
    const trimmed = raw.trim();
    if (!trimmed) {
      setText(value);
      return;
    }
    setText(trimmed);
    if (trimmed !== value) apply(trimmed);
  };

  return (
    <span className="nuvra-toolbar__combo" style={width === undefined ? undefined : { width }}>
      <input
        ref={input}
        className="nuvra-toolbar__combo-input"
        aria-label={label}
        title={label}
        list={listId}
        value={text}
        disabled={disabled}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          // A pick from the list applies at once. Typed text waits for Enter
          // or for leaving the field: "1" of "18" is not a choice, and
          // applying hands the focus away, so the Enter the user types next
          // would land in the document.
          if (typedInto(event.nativeEvent)) return;
          if (options.includes(next) && next !== value) apply(next);
        }}
        onBlur={(event) => {
          if (skipBlur.current) {
            skipBlur.current = false;
            return;
          }
          commit(event.target.value);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            const current = event.currentTarget.value;
            setTimeout(() => {
              commit(current);
              skipBlur.current = true;
              input.current?.blur();
              skipBlur.current = false;
            }, 0);
          } else if (event.key === 'Escape') {
            event.preventDefault();
            setText(value);
            skipBlur.current = true;
            event.currentTarget.blur();
            skipBlur.current = false;
          }
        }}
      />
      <datalist id={listId}>
        {options.map((option) => (
          <option key={option} value={option} />
        ))}
      </datalist>
    </span>
  );
}

export interface ColorInputProps {
  value: string;
  label: string;
  variant?: 'text' | 'swatch';
  disabled?: boolean;
  onChange(value: string): void;
}

export function ColorInput({ value, label, variant = 'swatch', disabled, onChange }: ColorInputProps) {
  return (
    <label className="nuvra-toolbar__color" data-variant={variant} title={label} data-disabled={disabled ? 'true' : undefined}>
      {variant === 'text' ? (
        <span className="nuvra-toolbar__color-letter" aria-hidden="true">
          A<span style={{ background: value }} />
        </span>
      ) : (
        <span className="nuvra-toolbar__color-swatch" aria-hidden="true" style={{ background: value }} />
      )}
      <input type="color" aria-label={label} value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
