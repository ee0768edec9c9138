// The bar at the top of every editor: identity, history, file and view
// buttons, and the save state with its button.
import type { ReactNode } from 'react';
import { MoonIcon, SearchIcon, SunIcon } from './icons';
import type { Theme } from './theme';
import { workspaceKindInfo } from '../document/documentKinds';
import { FolderIcon, HomeIcon, NewDocumentIcon, RedoIcon, SaveIcon, UndoIcon } from './workspaceIcons';
import './appBar.css';

export interface WorkspaceAppBarProps {
  kind: string;
  title: string;
  theme: Theme;
  dirty: boolean;
  saveStateLabel?: string;
  saveDisabled?: boolean;
  saveLabel: string;
  onHome?(): void;
  onUndo?(): void;
  undoDisabled?: boolean;
  onRedo?(): void;
  redoDisabled?: boolean;
  onNewDocument?(): void;
  onOpen?(): void;
  onFind?(): void;
  findActive?: boolean;
  onToggleTheme?(): void;
  onSave?(): void;
  middle?: ReactNode;
  trailingActions?: ReactNode;
  saveControl?: ReactNode;
}

interface BarButtonProps {
  label: string;
  tooltip: string;
  onClick?: () => void;
  disabled?: boolean;
  active?: boolean;
  children: ReactNode;
}

function BarButton({ label, tooltip, onClick, disabled, active, children }: BarButtonProps) {
  return (
    <button
      type="button"
      className="nuvra-appbar__button"
      aria-label={label}
      title={tooltip}
      disabled={disabled || !onClick}
      data-active={active ? 'true' : undefined}
      aria-pressed={active === undefined ? undefined : active}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function WorkspaceAppBar(props: WorkspaceAppBarProps) {
  const { kind, title, theme, dirty, saveStateLabel, saveDisabled, saveLabel } = props;
  const info = workspaceKindInfo(kind);
  const hasHistory = Boolean(props.onUndo || props.onRedo);
  const hasFileGroup = Boolean(props.onNewDocument || props.onOpen || props.onFind || props.onToggleTheme);
  const saveState = saveStateLabel ?? (dirty ? 'Cambios pendientes' : 'Guardado');
  return (
    <header className="nuvra-appbar" data-kind={kind}>
      <div className="nuvra-appbar__identity">
        <button type="button" className="nuvra-appbar__home" aria-label="Ir a inicio" title="Inicio" disabled={!props.onHome} onClick={props.onHome}>
          <HomeIcon />
          <span>Inicio</span>
        </button>
        <img className="nuvra-appbar__kind-icon" src={info.icon} alt="" width={28} height={28} />
        <div className="nuvra-appbar__names">
          <span className="nuvra-appbar__product">Nuvra</span>
          <span className="nuvra-appbar__kind">{info.label}</span>
        </div>
        <span className="nuvra-appbar__title" title={title}>
          {title}
        </span>
      </div>
      {props.middle ?? <div className="nuvra-appbar__spacer" />}
      {hasHistory ? (
        <div className="nuvra-appbar__group" role="group" aria-label="Historial">
          <BarButton label="Deshacer" tooltip="Deshacer (Ctrl+Z)" onClick={props.onUndo} disabled={props.undoDisabled}>
            <UndoIcon />
          </BarButton>
          <BarButton label="Rehacer" tooltip="Rehacer (Mayús+Ctrl+Z)" onClick={props.onRedo} disabled={props.redoDisabled}>
            <RedoIcon />
          </BarButton>
        </div>
      ) : null}
      {hasFileGroup ? (
        <div className="nuvra-appbar__group" role="group" aria-label="Archivo y vista">
          <BarButton label="Nuevo documento" tooltip="Nuevo documento (Ctrl+N)" onClick={props.onNewDocument}>
            <NewDocumentIcon />
          </BarButton>
          <BarButton label="Abrir documento" tooltip="Abrir documento (Ctrl+O)" onClick={props.onOpen}>
            <FolderIcon />
          </BarButton>
          <BarButton label="Buscar" tooltip="Buscar (Ctrl+F)" onClick={props.onFind} active={Boolean(props.findActive)}>
            <SearchIcon />
          </BarButton>
          <BarButton label="Cambiar tema" tooltip="Cambiar tema" onClick={props.onToggleTheme}>
            {theme === 'dark' ? <MoonIcon /> : <SunIcon />}
          </BarButton>
        </div>
      ) : null}
      {props.trailingActions}
      {/* As wide as the longest state, so that the save button beside it
          stays put while the state changes. */}
      <span className="nuvra-appbar__save-slot">
        <span className="nuvra-appbar__save-room" aria-hidden="true">
          Cambios pendientes
        </span>
        <span className="nuvra-appbar__save-state" data-testid="save-state" data-dirty={dirty ? 'true' : 'false'} role="status" aria-live="polite">
          {saveState}
        </span>
      </span>
      {props.saveControl ?? (
        <button
          type="button"
          className="nuvra-appbar__save"
          title={saveLabel}
          aria-label={saveLabel}
          disabled={Boolean(saveDisabled) || !props.onSave}
          onClick={props.onSave}
        >
          <SaveIcon />
          <span>Guardar</span>
        </button>
      )}
    </header>
  );
}
