// The start page of the workspace: greeting, creation cards, open documents
// and recent files. Every action is the workspace's; this screen keeps only
// the pinned paths.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { AnimatedBackground, type BackgroundPreferences } from '../backgrounds';
import { WorkspaceFrame } from '../TopBar';
import type { Theme } from '../../ui/theme';
import type { NewDocumentKind } from './newDocuments';
import {
  entryKind,
  greeting,
  isDroppableFile,
  loadPinnedPaths,
  rowDetail,
  rowMenuPosition,
  rowTitle,
  storePinnedPaths,
  togglePinnedPath,
  visibleRecentDocuments,
  type RecentDocument,
} from './recentDocuments';
import './home.css';
import { workspaceDocumentKinds } from '../../document/documentKinds';

export interface HomeOpenDocument {
  id: string;
  title: string;
  path: string;
  dirty: boolean;
  kind: string;
}

export type StudySection = 'home' | 'vault' | 'maestro' | 'lab';

export interface HomeScreenProps {
  recentDocuments: RecentDocument[];
  openDocuments: HomeOpenDocument[];
  status: string;
  canOpen: boolean;
  theme: Theme;
  background?: BackgroundPreferences;
  onNew(kind: NewDocumentKind): void;
  onOpen(): void;
  // Given only where PDF opening is offered.
  onOpenPdf?(): void;
  onOpenRecent(path: string): void;
  onSwitchDocument(id: string): void;
  onCloseDocument(id: string): void;
  onClearRecent(): void;
  onRemoveRecent(path: string): void;
  onPinRecent?(path: string, pinned: boolean): void;
  onToggleTheme(): void;
  onOpenSettings(): void;
  onOpenStudy(section: StudySection): void;
  storage?: Storage;
  now?: () => Date;
}

export const KIND_LABELS: Readonly<Record<string, { label: string; icon: string }>> = workspaceDocumentKinds;

const CARDS: { kind: NewDocumentKind; title: string; description: string }[] = [
  { kind: 'note', title: 'Nuvra Notes', description: 'Ideas, estudio y notas.' },
  { kind: 'document', title: 'Nuvra Docs', description: 'Contenido profesional listo para imprimir.' },
  { kind: 'presentation', title: 'Nuvra Slides', description: 'Convierte tus ideas en slides editables.' },
  { kind: 'diagram', title: 'Nuvra Diagrams', description: 'Conecta ideas en diagramas visuales.' },
];

const SECTIONS: { id: StudySection; label: string }[] = [
  { id: 'home', label: 'Inicio' },
  { id: 'vault', label: 'Vault' },
  { id: 'maestro', label: 'El Dozoziv AI' },
  { id: 'lab', label: 'Laboratorio' },
];

function KindIcon({ kind }: { kind: string }) {
  const entry = KIND_LABELS[kind] ?? KIND_LABELS.document;
  return <img className="nuvra-home__kind-icon" src={entry.icon} alt="" width={28} height={28} />;
}

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? '';

interface MenuState {
  path: string;
  left: number;
  top: number;
}

export function HomeScreen(props: HomeScreenProps) {
  const { recentDocuments, openDocuments, status, canOpen, theme, storage, now = () => new Date() } = props;
  const [search, setSearch] = useState('');
  const [pinned, setPinned] = useState<string[]>(() => loadPinnedPaths(storage));
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [dragging, setDragging] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => visibleRecentDocuments(recentDocuments, search, pinned), [recentDocuments, search, pinned]);
  const today = now();

  const updatePinned = useCallback(
    (next: string[]) => {
      setPinned(next);
      storePinnedPaths(next, storage);
    },
    [storage],
  );

  const togglePin = (path: string) => {
    const next = togglePinnedPath(pinned, path);
    updatePinned(next);
    props.onPinRecent?.(path, next.includes(path));
  };

  const removeRecent = (path: string) => {
    // A removed file should not come back pinned when opened again.
    if (pinned.includes(path)) updatePinned(pinned.filter((item) => item !== path));
    props.onRemoveRecent(path);
  };

  const clearRecent = () => {
    updatePinned([]);
    props.onClearRecent();
  };

  useEffect(() => {
    if (!menu) return;
    const press = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) setMenu(null);
    };
    const key = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') setMenu(null);
    };
    document.addEventListener('mousedown', press);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('mousedown', press);
      document.removeEventListener('keydown', key);
    };
  }, [menu]);

  const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });
  const openMenuAtPointer = (event: ReactMouseEvent, path: string) => {
    event.preventDefault();
    setMenu({ path, ...rowMenuPosition({ kind: 'pointer', x: event.clientX, y: event.clientY }, viewport()) });
  };
  const openMenuAtButton = (event: ReactMouseEvent<HTMLButtonElement>, path: string) => {
    event.stopPropagation();
    const rect = event.currentTarget.getBoundingClientRect();
    setMenu({ path, ...rowMenuPosition({ kind: 'button', right: rect.right, bottom: rect.bottom }, viewport()) });
  };

  const onSearchKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (!(target instanceof HTMLInputElement) || target.type !== 'search') return;
    if (event.key === 'Enter' && rows[0] && canOpen) {
      event.preventDefault();
      props.onOpenRecent(rows[0].path);
    } else if (event.key === 'Escape') {
      setSearch('');
      target.blur();
    }
  };

  const hasFiles = (event: DragEvent) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  const onDragOver = (event: DragEvent) => {
    if (!canOpen || !hasFiles(event)) return;
    event.preventDefault();
    setDragging(true);
  };
  const onDragLeave = (event: DragEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    setDragging(false);
    if (!canOpen) return;
    event.preventDefault();
    const file = event.dataTransfer?.files?.[0] as (File & { path?: string }) | undefined;
    if (!file || !isDroppableFile(file.name)) return;
    props.onOpenRecent(file.path || file.name);
  };

  const menuEntry = menu && recentDocuments.find((entry) => entry.path === menu.path);

  return (
    <div className="nuvra-home" data-theme={theme} onKeyDown={onSearchKey} onDragEnter={onDragOver} onDragOver={onDragOver} onDragLeave={onDragLeave} onDrop={onDrop}>
      {props.background && <AnimatedBackground preferences={props.background} theme={theme} />}
      <WorkspaceFrame theme={theme} onToggleTheme={props.onToggleTheme} onOpenSettings={props.onOpenSettings} status={status} search={search} onSearchChange={setSearch}>
        <div className="nuvra-home__layout">
          <nav className="nuvra-home__rail" aria-label="Navegación principal">
            {SECTIONS.map((section) => (
              <button
                key={section.id}
                type="button"
                aria-current={section.id === 'home' ? 'page' : undefined}
                onClick={() => section.id !== 'home' && props.onOpenStudy(section.id)}
              >
                {section.label}
              </button>
            ))}
          </nav>
          <main className="nuvra-home__main">
            <header className="nuvra-home__hero">
              <h1>{greeting(today.getHours())}</h1>
              <p>¿Qué quieres crear hoy?</p>
            </header>
            <section className="nuvra-home__cards" aria-label="Crear">
              {CARDS.map((card) => (
                <button key={card.kind} type="button" className="nuvra-home__card" onClick={() => props.onNew(card.kind)}>
                  <KindIcon kind={card.kind} />
                  <strong>{card.title}</strong>
                  <span>{card.description}</span>
                  <span className="nuvra-home__arrow" aria-hidden="true">
                    →
                  </span>
                </button>
              ))}
              {props.onOpenPdf && (
                <button type="button" className="nuvra-home__card" aria-label="Leer PDF" onClick={props.onOpenPdf}>
                  <KindIcon kind="pdf" />
                  <strong>Nuvra PDF</strong>
                  <span>Lee y edita tus archivos PDF.</span>
                  <span className="nuvra-home__arrow" aria-hidden="true">
                    →
                  </span>
                </button>
              )}
            </section>
            <div className="nuvra-home__panels">
              <section className="nuvra-home__panel" aria-label="Abiertos">
                <header>
                  <h2>
                    Abiertos <span className="nuvra-home__count">{openDocuments.length}</span>
                  </h2>
                  <button type="button" disabled={!canOpen} onClick={props.onOpen}>
                    Abrir archivo
                  </button>
                </header>
                {openDocuments.length === 0 ? (
                  <div className="nuvra-home__empty">
                    <strong>No hay documentos abiertos</strong>
                    <span>Los archivos que abras aparecerán aquí.</span>
                  </div>
                ) : (
                  <ul>
                    {openDocuments.map((doc) => {
                      const title = doc.title.trim() || 'Sin título';
                      return (
                        <li key={doc.id} className="nuvra-home__row">
                          <button type="button" className="nuvra-home__row-main" onClick={() => props.onSwitchDocument(doc.id)}>
                            <KindIcon kind={doc.kind} />
                            <span>
                              <strong>
                                {title}
                                {doc.dirty && <span className="nuvra-home__dirty"> •</span>}
                              </strong>
                              <small>{doc.path ? fileName(doc.path) : 'Sin guardar'}</small>
                            </span>
                          </button>
                          <button type="button" className="nuvra-home__icon-button" aria-label={`Cerrar ${title}`} onClick={() => props.onCloseDocument(doc.id)}>
                            ×
                          </button>
                        </li>
                      );
                    })}
                  </ul>
                )}
              </section>
              <section className="nuvra-home__panel" aria-label="Recientes">
                <header>
                  <h2>
                    Recientes <span className="nuvra-home__count">{recentDocuments.length}</span>
                  </h2>
                  {recentDocuments.length > 0 && (
                    <button type="button" onClick={clearRecent}>
                      Limpiar recientes
                    </button>
                  )}
                </header>
                {rows.length === 0 && recentDocuments.length === 0 && !search.trim() ? (
                  <div className="nuvra-home__empty">
                    <strong>Aún no hay documentos recientes</strong>
                    <span>Los archivos que abras o guardes aparecerán aquí.</span>
                  </div>
                ) : rows.length === 0 ? (
                  <div className="nuvra-home__empty">
                    <strong>No hay coincidencias</strong>
                    <span>Prueba otra búsqueda.</span>
                  </div>
                ) : (
                  <ul>
                    {rows.map((entry) => {
                      const title = rowTitle(entry);
                      const isPinned = pinned.includes(entry.path);
                      return (
                        <li key={entry.path} className="nuvra-home__row" data-pinned={isPinned ? 'true' : 'false'} onContextMenu={(event) => openMenuAtPointer(event, entry.path)}>
                          <button type="button" className="nuvra-home__row-main" disabled={!canOpen} title={entry.path} onClick={() => props.onOpenRecent(entry.path)}>
                            <KindIcon kind={entryKind(entry)} />
                            <span>
                              <strong>
                                {title}
                                {isPinned && (
                                  <span className="nuvra-home__pin" aria-label="Fijado">
                                    {' '}
                                    📌
                                  </span>
                                )}
                              </strong>
                              <small>{rowDetail(entry, today)}</small>
                            </span>
                          </button>
                          <button type="button" className="nuvra-home__icon-button" title="Más opciones" aria-label={`Opciones de ${title}`} onClick={(event) => openMenuAtButton(event, entry.path)}>
                            ⋯
                          </button>
                        </li>
                      );
                    })}
                  </ul>
                )}
              </section>
            </div>
          </main>
        </div>
      </WorkspaceFrame>
      {menu && menuEntry && (
        <div ref={menuRef} className="nuvra-home__menu" role="menu" style={{ left: menu.left, top: menu.top }}>
          <button type="button" role="menuitem" disabled={!canOpen} onClick={() => (setMenu(null), props.onOpenRecent(menu.path))}>
            Abrir
          </button>
          <button type="button" role="menuitem" onClick={() => (setMenu(null), togglePin(menu.path))}>
            {pinned.includes(menu.path) ? 'Quitar fijado' : 'Fijar'}
          </button>
          <button type="button" role="menuitem" onClick={() => (setMenu(null), removeRecent(menu.path))}>
            Quitar de recientes
          </button>
        </div>
      )}
      {dragging && (
        <div className="nuvra-home__drop">
          <strong>Suelta tu archivo aquí</strong>
          <span>.nuvradoc, .docx o .md</span>
        </div>
      )}
    </div>
  );
}
