// The workspace's controls around the engine: tool bar, canvas menu, help
// dialog and the save and export menu.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import {
  ArrowRight,
  Circle,
  Diamond,
  Eraser,
  FilePlus,
  FolderOpen,
  Hand,
  HelpCircle,
  Image,
  Keyboard,
  Lock,
  LockOpen,
  Menu,
  Minus,
  MousePointer2,
  Pencil,
  Save,
  Square,
  Type,
  type LucideIcon,
} from 'lucide-react';
import { Modal } from '../ui/Modal';
import { DIAGRAM_MENU, type DiagramMenuFormat } from './diagramExport';
import { CANVAS_SWATCHES, HELP_GROUPS, sameColour, TOOL_GROUPS, type DiagramTheme, type DiagramToolType } from './diagramTools';

const TOOL_ICONS: Record<DiagramToolType, LucideIcon> = {
  selection: MousePointer2,
  hand: Hand,
  rectangle: Square,
  diamond: Diamond,
  ellipse: Circle,
  arrow: ArrowRight,
  line: Minus,
  freedraw: Pencil,
  text: Type,
  image: Image,
  eraser: Eraser,
};

const icon = (Glyph: LucideIcon) => <Glyph size={18} strokeWidth={1.8} aria-hidden="true" focusable="false" />;

// Closes a popup on a press outside it or on Escape.
function useDismiss(open: boolean, close: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (ref.current && event.target instanceof Node && !ref.current.contains(event.target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [open, close]);
  return ref;
}

export interface ToolbarProps {
  active: string;
  locked: boolean;
  onTool(type: DiagramToolType): void;
  onToggleLock(): void;
}

export function DiagramToolbar({ active, locked, onTool, onToggleLock }: ToolbarProps) {
  return (
    <div className="nuvra-diagram__toolbar" role="toolbar" aria-label="Herramientas de diagrama">
      {TOOL_GROUPS.map((group, index) => (
        <div className="nuvra-diagram__tool-group" role="group" key={index}>
          {group.map((tool) => (
            <button
              key={tool.type}
              type="button"
              className="nuvra-diagram__tool"
              aria-label={tool.label}
              title={tool.label}
              aria-pressed={active === tool.type}
              data-tool={tool.type}
              onClick={() => onTool(tool.type)}
            >
              {icon(TOOL_ICONS[tool.type])}
            </button>
          ))}
        </div>
      ))}
      <button
        type="button"
        className="nuvra-diagram__tool nuvra-diagram__lock"
        aria-label={locked ? 'Desbloquear herramienta' : 'Bloquear herramienta'}
        title={locked ? 'Usar una vez la herramienta' : 'Mantener herramienta activa (Q)'}
        aria-pressed={locked}
        onClick={onToggleLock}
      >
        {icon(locked ? Lock : LockOpen)}
      </button>
      <span className="nuvra-diagram__hint">Selecciona, conecta y explica tus ideas</span>
    </div>
  );
}

export interface CanvasMenuProps {
  theme: DiagramTheme;
  background: string;
  saveDisabled: boolean;
  onNewDiagram?(): void;
  onOpen?(): void;
  onSave(): void;
  onBackground(colour: string): void;
  onHelp(): void;
}

export function CanvasMenu(props: CanvasMenuProps) {
  const [open, setOpen] = useState(false);
  const ref = useDismiss(open, () => setOpen(false));
  const choose = (action?: () => void) => () => {
    setOpen(false);
    action?.();
  };
  return (
    <div className="nuvra-diagram__canvas-menu" ref={ref}>
      <button type="button" className="nuvra-diagram__tool" aria-label="Abrir opciones del lienzo" title="Opciones del lienzo" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {icon(Menu)}
      </button>
      {open ? (
        <div className="nuvra-diagram__popup" role="menu" aria-label="Opciones del lienzo">
          <div className="nuvra-diagram__popup-header">Nuvra Diagrams</div>
          <MenuItem glyph={FilePlus} label="Nuevo diagrama" onClick={choose(props.onNewDiagram)} disabled={!props.onNewDiagram} />
          <MenuItem glyph={FolderOpen} label="Abrir archivo" onClick={choose(props.onOpen)} disabled={!props.onOpen} />
          <MenuItem glyph={Save} label="Guardar" onClick={choose(props.onSave)} disabled={props.saveDisabled} />
          <div className="nuvra-diagram__popup-section" role="group" aria-label="Fondo del lienzo">
            <span className="nuvra-diagram__popup-label">Fondo del lienzo</span>
            <div className="nuvra-diagram__swatches">
              {CANVAS_SWATCHES[props.theme].map((colour) => {
                const current = sameColour(colour, props.background);
                return (
                  <button
                    key={colour}
                    type="button"
                    role="menuitemradio"
                    aria-checked={current}
                    className="nuvra-diagram__swatch"
                    data-current={current ? 'true' : undefined}
                    aria-label={`Usar fondo ${colour}`}
                    title={`Usar fondo ${colour}`}
                    style={{ background: colour }}
                    onClick={() => props.onBackground(colour)}
                  />
                );
              })}
            </div>
          </div>
          <MenuItem glyph={Keyboard} label="Atajos y ayuda" onClick={choose(props.onHelp)} />
        </div>
      ) : null}
    </div>
  );
}

function MenuItem({ glyph, label, onClick, disabled }: { glyph: LucideIcon; label: string; onClick(): void; disabled?: boolean }) {
  return (
    <button type="button" role="menuitem" className="nuvra-diagram__menu-item" onClick={onClick} disabled={disabled}>
      {icon(glyph)}
      <span>{label}</span>
    </button>
  );
}

export function HelpButton({ onClick }: { onClick(): void }) {
  return (
    <button type="button" className="nuvra-diagram__help-button" aria-label="Abrir ayuda de Nuvra Diagrams" title="Ayuda y atajos" onClick={onClick}>
      {icon(HelpCircle)}
    </button>
  );
}

// Over the drawing area only; Escape closes it before the engine sees the key.
export function HelpDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      cover="area"
      captureEscape
      eyebrow="NUVRA DIAGRAMS"
      title="Atajos y ayuda"
      description="Todo lo necesario para moverte por el lienzo y crear diagramas con rapidez."
      closeLabel="Cerrar la ayuda"
    >
      <p className="nuvra-diagram__help-intro">Usa la barra superior para cambiar de herramienta. Mantén Espacio para desplazarte sin abandonar la herramienta activa.</p>
      <div className="nuvra-diagram__help-groups">
        {HELP_GROUPS.map((group) => (
          <section key={group.title} aria-label={group.title}>
            <h3>{group.title}</h3>
            <dl>
              {group.shortcuts.map(([action, keys]) => (
                <div key={action} className="nuvra-diagram__shortcut">
                  <dt>{action}</dt>
                  <dd>
                    <kbd>{keys}</kbd>
                  </dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
    </Modal>
  );
}

export interface SaveMenuProps {
  saveLabel: string;
  saveDisabled: boolean;
  onChoose(format: DiagramMenuFormat): void;
}

// Replaces the app bar's save button.
export function SaveExportMenu({ saveLabel, saveDisabled, onChoose }: SaveMenuProps) {
  const [open, setOpen] = useState(false);
  const ref = useDismiss(open, () => setOpen(false));
  return (
    <div className="nuvra-diagram__save" ref={ref}>
      <button
        type="button"
        className="nuvra-appbar__save"
        title={saveLabel}
        aria-label={saveLabel}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={saveDisabled}
        onClick={() => setOpen(!open)}
      >
        <Save size={18} strokeWidth={1.8} aria-hidden="true" focusable="false" />
        <span>Guardar</span>
      </button>
      {open ? (
        <div className="nuvra-diagram__popup nuvra-diagram__save-menu" role="menu" aria-label="Elige el formato">
          <p className="nuvra-diagram__eyebrow">GUARDAR Y EXPORTAR</p>
          <p className="nuvra-diagram__popup-title">Elige el formato</p>
          {DIAGRAM_MENU.map((entry) => (
            <SaveEntry key={entry.format} primary={entry.primary} name={entry.name} description={entry.description} onClick={() => {
              setOpen(false);
              onChoose(entry.format);
            }} />
          ))}
        </div>
      ) : null}
    </div>
  );
}

function SaveEntry({ name, description, primary, onClick }: { name: string; description: string; primary?: boolean; onClick(): void }): ReactNode {
  return (
    <button type="button" role="menuitem" className="nuvra-diagram__save-entry" aria-label={name} aria-description={description} data-primary={primary ? 'true' : undefined} onClick={onClick}>
      <span className="nuvra-diagram__save-name">{name}</span>
      <span className="nuvra-diagram__save-description">{description}</span>
    </button>
  );
}
