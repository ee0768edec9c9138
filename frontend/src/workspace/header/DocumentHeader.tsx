// The header above the document editor: the app bar with history, view
// picker, document settings and the save and export menu, then the ribbon
// tabs and the ribbon of the active tab.
import type { Editor } from '@tiptap/core';
import { ChevronDown, Settings2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { DocumentLayout } from '../../document/types';
import type { ChromeTarget } from '../../editor/surface';
import type { Theme } from '../../ui/theme';
import { Tab, TabGroup, TabList } from '../../ui/TabGroup';
import type { SaveFormat } from '../flows/documentFlows';
import type { PageSetupSection } from '../setup/pageSetup';
import { WorkspaceAppBar } from '../../ui/WorkspaceAppBar';
import { SaveIcon } from '../../ui/workspaceIcons';
import { readActiveFormatting, type ActiveFormatting } from './activeFormatting';
import { runRibbonCommand, type RibbonCommand, type RibbonValues, type SlideFormatting } from './formatCommands';
import { Popover, PopoverButton, PopoverPanel, usePopoverClose } from '../../ui/Popover';
import { HomeRibbon, InsertRibbon, LayoutRibbon } from './Ribbons';
import { isPresentationView, ribbonTabs, SAVE_MENU_TITLE, saveMenuEntries, saveMenuEyebrow, shownRibbonTab, viewModesFor, type ContentKind, type RibbonTab, type ViewMode } from './ribbonOptions';
import './header.css';

// The quick view picker of the bar, in its own order.
const BAR_VIEWS: ViewMode[] = ['document', 'presentation', 'split', 'index'];

// The editor's formatting, read again after every transaction.
export function useActiveFormatting(editor: Editor | null, layout: DocumentLayout | null | undefined): ActiveFormatting {
  const [formatting, setFormatting] = useState<ActiveFormatting>(() => readActiveFormatting(editor, layout));
  useEffect(() => {
    const read = () => setFormatting(readActiveFormatting(editor, layout));
    read();
    if (!editor) return;
    editor.on('transaction', read);
    editor.on('focus', read);
    return () => {
      editor.off('transaction', read);
      editor.off('focus', read);
    };
  }, [editor, layout]);
  return formatting;
}

export interface DocumentHeaderProps {
  kind: string;
  contentKind: ContentKind;
  title: string;
  theme: Theme;
  viewMode: ViewMode;
  dirty: boolean;
  saveStateLabel?: string;
  saveLabel: string;
  saveDisabled: boolean;
  editor: Editor | null;
  layout: DocumentLayout | null;
  fonts: readonly string[];
  defaults: RibbonValues;
  chromeTarget: ChromeTarget;
  findActive: boolean;
  // The selected slide block's formatting in the presentation views.
  slides?: SlideFormatting | null;
  // The presentation views' own ribbons, when they are offered.
  presentationRibbon?(tab: RibbonTab): ReactNode;
  onHome(): void;
  onNewDocument(): void;
  onOpen(): void;
  onFind(): void;
  onToggleTheme(): void;
  onSave(format: SaveFormat): void;
  onViewModeChange(mode: ViewMode): void;
  onPageSetup(section: PageSetupSection): void;
  onChromeTargetChange(target: ChromeTarget): void;
  onStatus?(text: string): void;
}

export function DocumentHeader(props: DocumentHeaderProps) {
  const { editor, viewMode, contentKind } = props;
  const [chosenTab, setChosenTab] = useState<RibbonTab>('inicio');
  const [values, setValues] = useState<RibbonValues>(props.defaults);
  const formatting = useActiveFormatting(editor, props.layout);
  const tab = shownRibbonTab(chosenTab, contentKind, viewMode);
  const slidesShown = isPresentationView(viewMode);

  // The latest values, so a command never works from a stale copy.
  const latest = useRef({ values, target: { view: viewMode, editor, slides: props.slides } });
  latest.current = { values, target: { view: viewMode, editor, slides: props.slides } };
  const run = useCallback((command: RibbonCommand) => {
    const next = runRibbonCommand(latest.current.target, latest.current.values, command);
    if (next !== latest.current.values) setValues(next);
  }, []);

  const ribbon = slidesShown && props.presentationRibbon ? props.presentationRibbon(tab) : documentRibbon();

  function documentRibbon() {
    const enabled = !!editor;
    // The design ribbon belongs to the presentation ribbons alone.
    if (tab === 'diseno') return null;
    if (tab === 'insertar') return <InsertRibbon formatting={formatting} enabled={enabled} run={run} contentKind={contentKind} onStatus={props.onStatus} />;
    if (tab === 'disposicion')
      return <LayoutRibbon formatting={formatting} enabled={enabled} run={run} chromeTarget={props.chromeTarget} onPageSetup={props.onPageSetup} onChromeTarget={props.onChromeTargetChange} />;
    return <HomeRibbon formatting={formatting} values={values} fonts={props.fonts} enabled={enabled} run={run} />;
  }

  return (
    <div className="nuvra-header" data-view-mode={viewMode} data-content-kind={contentKind}>
      <WorkspaceAppBar
        kind={props.kind}
        title={props.title}
        theme={props.theme}
        dirty={props.dirty}
        saveStateLabel={props.saveStateLabel}
        saveLabel={props.saveLabel}
        saveDisabled={props.saveDisabled}
        onHome={props.onHome}
        // Shown from the start and off until the editor comes: the bar keeps
        // its layout while the workspace around a new editor is drawn, so a
        // click aimed at a button further on lands on it.
        onUndo={() => editor?.chain().focus().undo().run()}
        undoDisabled={!editor || !formatting.canUndo}
        onRedo={() => editor?.chain().focus().redo().run()}
        redoDisabled={!editor || !formatting.canRedo}
        onNewDocument={props.onNewDocument}
        onOpen={props.onOpen}
        onFind={props.onFind}
        findActive={props.findActive}
        onToggleTheme={props.onToggleTheme}
        middle={
          contentKind === 'note' ? undefined : (
            <TabGroup value={viewMode} onValueChange={(value) => props.onViewModeChange(value as ViewMode)} className="nuvra-shell__views">
              <TabList aria-label="Vista">
                {BAR_VIEWS.map((id) => (
                  <Tab key={id} value={id}>
                    {viewModesFor('document').find((mode) => mode.id === id)!.label}
                  </Tab>
                ))}
              </TabList>
            </TabGroup>
          )
        }
        trailingActions={<DocumentSettings theme={props.theme} viewMode={viewMode} contentKind={contentKind} onViewModeChange={props.onViewModeChange} onToggleTheme={props.onToggleTheme} onPageSetup={props.onPageSetup} />}
        saveControl={<SaveControl saveLabel={props.saveLabel} saveDisabled={props.saveDisabled} contentKind={contentKind} viewMode={viewMode} onSave={props.onSave} />}
      />
      <div className="nuvra-header__ribbons">
        <TabGroup value={tab} onValueChange={(value) => setChosenTab(value as RibbonTab)} appearance="workspace" className="nuvra-header__tabs">
          <TabList aria-label="Cinta de opciones">
            {ribbonTabs(contentKind, viewMode).map((entry) => (
              <Tab key={entry.id} value={entry.id}>
                {entry.label}
              </Tab>
            ))}
          </TabList>
        </TabGroup>
        {ribbon}
      </div>
    </div>
  );
}

interface SaveControlProps {
  saveLabel: string;
  saveDisabled: boolean;
  contentKind: ContentKind;
  viewMode: ViewMode;
  onSave(format: SaveFormat): void;
}

// "Guardar" saves at once; the arrow beside it opens every format.
function SaveControl({ saveLabel, saveDisabled, contentKind, viewMode, onSave }: SaveControlProps) {
  return (
    <div className="nuvra-header__save">
      <button type="button" className="nuvra-appbar__save" title={saveLabel} aria-label={saveLabel} disabled={saveDisabled} onClick={() => onSave('native')}>
        <SaveIcon />
        <span>Guardar</span>
      </button>
      <Popover align="end">
        <PopoverButton className="nuvra-appbar__save nuvra-header__save-more" aria-label="Guardar y exportar" title="Guardar y exportar" aria-haspopup="menu" disabled={saveDisabled}>
          <ChevronDown size={15} aria-hidden="true" />
        </PopoverButton>
        <PopoverPanel role="menu" aria-label={SAVE_MENU_TITLE} className="nuvra-header__save-menu">
          <p className="nuvra-header__eyebrow">{saveMenuEyebrow(viewMode)}</p>
          <p className="nuvra-header__popover-title">{SAVE_MENU_TITLE}</p>
          {saveMenuEntries(contentKind, viewMode).map((entry) => (
            <SaveEntry key={entry.format} {...entry} onChoose={() => onSave(entry.format)} />
          ))}
        </PopoverPanel>
      </Popover>
    </div>
  );
}

function SaveEntry({ name, description, shortcut, primary, onChoose }: { name: string; description: string; shortcut?: string; primary?: boolean; onChoose(): void }) {
  const close = usePopoverClose();
  return (
    <button
      type="button"
      role="menuitem"
      className="nuvra-header__save-entry"
      aria-label={name}
      data-primary={primary ? 'true' : undefined}
      onClick={() => {
        close();
        onChoose();
      }}
    >
      <span className="nuvra-header__save-name">{name}</span>
      <span className="nuvra-header__save-description">{description}</span>
      {shortcut ? <kbd>{shortcut}</kbd> : null}
    </button>
  );
}

interface DocumentSettingsProps {
  theme: Theme;
  viewMode: ViewMode;
  contentKind: ContentKind;
  onViewModeChange(mode: ViewMode): void;
  onToggleTheme(): void;
  onPageSetup(section: PageSetupSection): void;
}

function DocumentSettings(props: DocumentSettingsProps) {
  return (
    <Popover align="end">
      <PopoverButton className="nuvra-appbar__button" aria-label="Configuración del documento" title="Configuración del documento" aria-haspopup="dialog">
        <Settings2 size={18} strokeWidth={1.8} aria-hidden="true" />
      </PopoverButton>
      <PopoverPanel role="dialog" aria-label="Vista y preferencias" className="nuvra-header__settings">
        <SettingsBody {...props} />
      </PopoverPanel>
    </Popover>
  );
}

function SettingsBody({ theme, viewMode, contentKind, onViewModeChange, onToggleTheme, onPageSetup }: DocumentSettingsProps) {
  const close = usePopoverClose();
  const pageSetup = contentKind === 'document' && (viewMode === 'document' || viewMode === 'index');
  return (
    <>
      <p className="nuvra-header__eyebrow">Espacio de trabajo</p>
      <p className="nuvra-header__popover-title">Vista y preferencias</p>
      <p className="nuvra-header__popover-text">Personaliza cómo trabajas con este archivo.</p>
      <section className="nuvra-header__settings-section" aria-label="Vista">
        <h3>Vista</h3>
        {viewModesFor(contentKind).map((mode) => (
          <button
            key={mode.id}
            type="button"
            className="nuvra-header__settings-row"
            aria-pressed={mode.id === viewMode}
            onClick={() => {
              close();
              onViewModeChange(mode.id);
            }}
          >
            <strong>{mode.label}</strong>
            <small>{mode.description}</small>
          </button>
        ))}
      </section>
      <button type="button" className="nuvra-header__settings-row" onClick={onToggleTheme}>
        <strong>Tema de la aplicación</strong>
        <small>{theme === 'dark' ? 'Oscuro' : 'Claro'}</small>
      </button>
      {pageSetup ? (
        <button
          type="button"
          className="nuvra-header__settings-row"
          onClick={() => {
            close();
            onPageSetup('page');
          }}
        >
          <strong>Configurar página</strong>
          <small>Papel, márgenes y numeración</small>
        </button>
      ) : null}
    </>
  );
}

