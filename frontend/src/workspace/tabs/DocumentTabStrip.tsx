// The strip of open-document tabs: select, rename in place, close and drag to reorder.
import { useRef, type DragEvent, type KeyboardEvent, type Ref } from 'react';
import { workspaceKindInfo, type WorkspaceDocumentKind } from '../../document/documentKinds';
import { tabIndexForKey } from './tabNavigation';
import { CloseIcon } from '../../ui/workspaceIcons';
import './workspace.css';

export interface DocumentTabItem {
  value: string;
  label: string;
  title?: string;
  kind: WorkspaceDocumentKind;
  dirty: boolean;
  // Still being opened (a long document laid out after its first page).
  opening?: boolean;
}

export interface DocumentTabStripProps {
  tabs: DocumentTabItem[];
  // The tabs name the workspace's panel only while it is drawn (editors
  // that draw their own surface have none).
  controlsPanel?: boolean;
  activeValue: string | null;
  renamingValue?: string | null;
  renameDraft?: string;
  draggedValue?: string | null;
  renameInputRef?: Ref<HTMLInputElement>;
  onSelect(value: string): void;
  onRenameDraftChange?(draft: string): void;
  onRenameStart?(value: string, label: string): void;
  onRenameFinish?(commit: boolean): void;
  onClose(value: string): void;
  onDragStart?(value: string, event: DragEvent<HTMLElement>): void;
  onDragOver?(value: string, event: DragEvent<HTMLElement>): void;
  onDrop?(value: string, event: DragEvent<HTMLElement>): void;
  onDragEnd?(event: DragEvent<HTMLElement>): void;
}

export const documentWorkspacePanelId = 'document-workspace-panel';

export function DocumentTabStrip(props: DocumentTabStripProps) {
  const { tabs, activeValue, renamingValue, renameDraft = '', draggedValue } = props;
  const tabRefs = useRef(new Map<string, HTMLElement>());
  // Enter or Escape already finished the rename; the blur that follows must not commit again.
  const settledRename = useRef<string | null>(null);
  if (tabs.length === 0) return null;
  const focusIndex = Math.max(0, tabs.findIndex((tab) => tab.value === activeValue));

  const onKeyDown = (event: KeyboardEvent<HTMLElement>, index: number) => {
    if (event.target !== event.currentTarget) return;
    const next = tabIndexForKey(event.key, index, tabs.length);
    if (next === undefined) return;
    event.preventDefault();
    const value = tabs[next].value;
    props.onSelect(value);
    tabRefs.current.get(value)?.focus();
  };

  return (
    <div className="nuvra-tabstrip" role="tablist" aria-label="Documentos abiertos" aria-orientation="horizontal">
      {tabs.map((tab, index) => {
        const info = workspaceKindInfo(tab.kind);
        const active = tab.value === activeValue;
        const renaming = tab.value === renamingValue;
        return (
          <div
            key={tab.value}
            ref={(element) => {
              if (element) tabRefs.current.set(tab.value, element);
              else tabRefs.current.delete(tab.value);
            }}
            className="nuvra-tabstrip__tab"
            data-testid={`document-tab-${tab.value}`}
            role="tab"
            aria-selected={active}
            aria-controls={props.controlsPanel ? documentWorkspacePanelId : undefined}
            tabIndex={index === focusIndex ? 0 : -1}
            title={tab.title || tab.label}
            data-active={active ? 'true' : 'false'}
            data-dragging={tab.value === draggedValue ? 'true' : undefined}
            data-kind={tab.kind}
            aria-busy={tab.opening || undefined}
            draggable={!renaming}
            onClick={() => props.onSelect(tab.value)}
            onDoubleClick={() => {
              settledRename.current = null;
              props.onRenameStart?.(tab.value, tab.label);
            }}
            onKeyDown={(event) => onKeyDown(event, index)}
            onDragStart={(event) => props.onDragStart?.(tab.value, event)}
            onDragOver={(event) => props.onDragOver?.(tab.value, event)}
            onDrop={(event) => props.onDrop?.(tab.value, event)}
            onDragEnd={(event) => props.onDragEnd?.(event)}
          >
            {tab.opening ? <span className="nuvra-tabstrip__spinner" aria-hidden="true" /> : <img className="nuvra-tabstrip__icon" src={info.icon} alt="" width={16} height={16} />}
            {renaming ? (
              <input
                ref={props.renameInputRef}
                className="nuvra-tabstrip__rename"
                aria-label={`Renombrar ${tab.label}`}
                value={renameDraft}
                draggable={false}
                onClick={(event) => event.stopPropagation()}
                onDoubleClick={(event) => event.stopPropagation()}
                onChange={(event) => props.onRenameDraftChange?.(event.target.value)}
                onBlur={() => {
                  if (settledRename.current !== tab.value) props.onRenameFinish?.(true);
                }}
                onKeyDown={(event) => {
                  event.stopPropagation();
                  if (event.key !== 'Enter' && event.key !== 'Escape') return;
                  event.preventDefault();
                  settledRename.current = tab.value;
                  props.onRenameFinish?.(event.key === 'Enter');
                }}
              />
            ) : (
              <span className="nuvra-tabstrip__label">{tab.label}</span>
            )}
            {tab.dirty ? (
              <span className="nuvra-tabstrip__dirty" role="img" aria-label="Cambios pendientes" title="Cambios pendientes" />
            ) : null}
            {tab.opening ? <span className="nuvra-tabstrip__opening" role="progressbar" aria-label="Abriendo documento" title="Abriendo documento" /> : null}
            <button
              type="button"
              className="nuvra-tabstrip__close"
              aria-label={`Cerrar ${tab.label}`}
              title={`Cerrar ${tab.label}`}
              tabIndex={-1}
              draggable={false}
              onPointerDown={(event) => event.stopPropagation()}
              onMouseDown={(event) => event.stopPropagation()}
              onDragStart={(event) => {
                event.preventDefault();
                event.stopPropagation();
              }}
              onClick={(event) => {
                event.stopPropagation();
                props.onClose(tab.value);
              }}
            >
              <CloseIcon />
            </button>
          </div>
        );
      })}
    </div>
  );
}
