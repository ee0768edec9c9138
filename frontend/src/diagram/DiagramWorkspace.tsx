// The diagram screen: the drawing engine with the workspace's own tool bar,
// canvas menu, help and save and export menu. The engine's scene is written
// back into the document on every change the user makes.
import './engineAssetPath';
import { Excalidraw, MainMenu, exportToBlob, exportToSvg, hashElementsVersion, serializeAsJSON } from '@excalidraw/excalidraw';
import '@excalidraw/excalidraw/index.css';
import type { ExcalidrawImperativeAPI } from '@excalidraw/excalidraw/types';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { NativeDocument } from '../document/types';
import { WorkspaceAppBar } from '../ui/WorkspaceAppBar';
import { DiagramExporter, type DiagramExportSource, type DiagramExportFormat, type DiagramExportTarget, type DiagramMenuFormat, type DiagramSaveFormat } from './diagramExport';
import { readDiagramPayload } from './diagramPayload';
import { initialBackground, isLibraryControl, opensHelp, parseScene, type DiagramTheme, type DiagramToolType } from './diagramTools';
import { CanvasMenu, DiagramToolbar, HelpButton, HelpDialog, SaveExportMenu } from './DiagramChrome';
import './diagram.css';

export interface DiagramWorkspaceProps {
  document: NativeDocument;
  title: string;
  theme: DiagramTheme;
  dirty: boolean;
  saveLabel: string;
  saveDisabled: boolean;
  exports: DiagramExportTarget;
  onSceneChange(scene: string): void;
  onHome?(): void;
  onNewDiagram?(): void;
  onOpen?(): void;
  onToggleTheme?(): void;
  onSave(format: DiagramSaveFormat): void;
  onStatus(text: string): void;
  // Hands the shell a way to run an export (the print shortcut and menu), and
  // none when the screen goes.
  onExportReady?(run: ((format: DiagramExportFormat) => void) | null): void;
}

type Api = ExcalidrawImperativeAPI;

// The engine's library button is drawn late and sometimes redrawn.
const LIBRARY_SWEEPS_MS = [0, 180, 750];

function hideLibraryControls(root: HTMLElement) {
  for (const element of Array.from(root.querySelectorAll('button, label'))) {
    if (!isLibraryControl(element)) continue;
    const html = element as HTMLElement;
    html.hidden = true;
    html.style.display = 'none';
    html.setAttribute('aria-hidden', 'true');
  }
}

// What the stored scene depends on; cheap next to serialising it.
function sceneKey(elements: Parameters<typeof hashElementsVersion>[0], appState: ReturnType<Api['getAppState']>, files: ReturnType<Api['getFiles']>): string {
  return `${hashElementsVersion(elements)}|${Object.keys(files).join(',')}|${appState.viewBackgroundColor}|${appState.gridSize}|${appState.gridStep}|${appState.gridModeEnabled}`;
}

function exportSource(api: Api): DiagramExportSource {
  const elements = () => api.getSceneElements();
  const appState = (dark: boolean) => ({ ...api.getAppState(), exportBackground: true, exportWithDarkMode: dark });
  return {
    elementCount: () => elements().length,
    sceneFile: () => serializeAsJSON(elements(), api.getAppState(), api.getFiles(), 'local'),
    pngBlob: ({ dark, padding }) => exportToBlob({ elements: elements(), appState: appState(dark), files: api.getFiles(), mimeType: 'image/png', quality: 1, exportPadding: padding }),
    svgText: async ({ dark, padding }) => {
      // The engine inlines fonts through a subsetter that builds code at run
      // time, which the window's policy refuses; the SVG names its faces.
      const svg = await exportToSvg({ elements: elements(), appState: appState(dark), files: api.getFiles(), exportPadding: padding, skipInliningFonts: true });
      return new XMLSerializer().serializeToString(svg);
    },
  };
}

export function DiagramWorkspace(props: DiagramWorkspaceProps) {
  const { theme, onSceneChange } = props;
  const [api, setApi] = useState<Api | null>(null);
  const [tool, setTool] = useState<{ type: string; locked: boolean }>({ type: 'selection', locked: false });
  const [helpOpen, setHelpOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const lastScene = useRef<string | null>(null);
  const lastKey = useRef('');
  // Changes before the user's first action are the engine settling in
  // (restoring, measuring text); they set the baseline, not the dirty mark.
  const userActed = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  const initial = useMemo(() => {
    const scene = parseScene(readDiagramPayload(props.document).scene);
    const background = initialBackground(scene, theme);
    return { scene, background };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  const [background, setBackground] = useState(initial.background);

  const initialData = useMemo(
    () => ({
      elements: (initial.scene?.elements ?? []) as never,
      appState: { ...(initial.scene?.appState ?? {}), viewBackgroundColor: initial.background, theme },
      files: (initial.scene?.files ?? {}) as never,
    }),
    [], // eslint-disable-line react-hooks/exhaustive-deps
  );

  const exporter = useMemo(() => new DiagramExporter({ target: { exportDiagramFile: (...a) => latest.current.exports.exportDiagramFile(...a), saveDocumentPdf: (...a) => latest.current.exports.saveDocumentPdf(...a) }, status: (text) => latest.current.onStatus(text) }), []);

  const onChange = useCallback(
    (elements: Parameters<typeof hashElementsVersion>[0], appState: ReturnType<Api['getAppState']>, files: ReturnType<Api['getFiles']>) => {
      if (appState.openDialog?.name === 'help') {
        setHelpOpen(true);
        requestAnimationFrame(() => api?.updateScene({ appState: { openDialog: null } }));
      }
      const active = appState.activeTool;
      if (active.type !== 'custom') {
        setTool((current) => (current.type === active.type && current.locked === active.locked ? current : { type: active.type, locked: active.locked }));
      }
      setBackground((current) => (current === appState.viewBackgroundColor ? current : appState.viewBackgroundColor));
      // Serialising is the costly part: skip it while nothing it writes moved.
      const key = sceneKey(elements, appState, files);
      if (key === lastKey.current) return;
      lastKey.current = key;
      // Opening costs no serialising: what settles before the user acts is
      // what was stored.
      if (!userActed.current) return;
      const scene = serializeAsJSON(elements, appState, files, 'local');
      if (scene === lastScene.current) return;
      lastScene.current = scene;
      onSceneChange(scene);
    },
    [api, onSceneChange],
  );

  // Help comes before the engine sees the key.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!opensHelp(event.key, event.target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setHelpOpen(true);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  useEffect(() => {
    const host = root.current;
    if (!host) return;
    const acted = () => {
      userActed.current = true;
    };
    const events = ['pointerdown', 'keydown', 'drop', 'paste', 'wheel'] as const;
    for (const name of events) host.addEventListener(name, acted, true);
    return () => {
      for (const name of events) host.removeEventListener(name, acted, true);
    };
  }, []);

  // The engine may not report the opened scene before the user's first
  // action: take it as the baseline, so choosing a tool changes nothing.
  useEffect(() => {
    if (api && !lastKey.current) lastKey.current = sceneKey(api.getSceneElements(), api.getAppState(), api.getFiles());
  }, [api]);

  useEffect(() => {
    if (!api || !root.current) return;
    const host = root.current;
    const timers = LIBRARY_SWEEPS_MS.map((ms) => setTimeout(() => hideLibraryControls(host), ms));
    return () => timers.forEach(clearTimeout);
  }, [api]);

  const chooseTool = (type: DiagramToolType) => {
    if (!api) return;
    userActed.current = true;
    if (type === 'image') api.setActiveTool({ type: 'image', insertOnCanvasDirectly: true, locked: tool.locked });
    else api.setActiveTool({ type, locked: tool.locked });
  };

  const toggleLock = () => {
    if (!api) return;
    userActed.current = true;
    const current = api.getAppState().activeTool;
    const type = current.type === 'custom' ? 'selection' : current.type;
    if (type === 'image') api.setActiveTool({ type, locked: !current.locked });
    else api.setActiveTool({ type, locked: !current.locked });
  };

  const changeBackground = (colour: string) => {
    if (!api) return;
    userActed.current = true;
    api.updateScene({ appState: { viewBackgroundColor: colour } });
  };

  const runExport = useCallback(
    (format: DiagramExportFormat) => void exporter.run(format, api ? exportSource(api) : null, latest.current.title, latest.current.theme === 'dark'),
    [api, exporter],
  );

  useEffect(() => {
    const onExportReady = latest.current.onExportReady;
    onExportReady?.(runExport);
    return () => onExportReady?.(null);
  }, [runExport]);

  const choose = (format: DiagramMenuFormat) => {
    if (format === 'native' || format === 'native-as') {
      props.onSave(format);
      return;
    }
    runExport(format);
  };

  const openHelp = useCallback(() => setHelpOpen(true), []);
  const closeHelp = useCallback(() => setHelpOpen(false), []);

  return (
    <div className="nuvra-diagram" data-slot="diagram-workspace" data-theme={theme} ref={root}>
      <WorkspaceAppBar
        kind="diagram"
        title={props.title}
        theme={theme}
        dirty={props.dirty}
        saveLabel={props.saveLabel}
        saveDisabled={props.saveDisabled}
        onHome={props.onHome}
        onNewDocument={props.onNewDiagram}
        onOpen={props.onOpen}
        onToggleTheme={props.onToggleTheme}
        saveControl={<SaveExportMenu saveLabel={props.saveLabel} saveDisabled={props.saveDisabled} onChoose={choose} />}
      />
      <div className="nuvra-diagram__stage">
        <Excalidraw
          excalidrawAPI={setApi}
          initialData={initialData}
          onChange={onChange}
          theme={theme}
          langCode="es-ES"
          aiEnabled={false}
          UIOptions={{ canvasActions: { clearCanvas: false, export: false, loadScene: false, saveToActiveFile: false, toggleTheme: false, saveAsImage: false } }}
        >
          <MainMenu />
        </Excalidraw>
        <div className="nuvra-diagram__top">
          <CanvasMenu
            theme={theme}
            background={background}
            saveDisabled={props.saveDisabled}
            onNewDiagram={props.onNewDiagram}
            onOpen={props.onOpen}
            onSave={() => props.onSave('native')}
            onBackground={changeBackground}
            onHelp={openHelp}
          />
          <DiagramToolbar active={tool.type} locked={tool.locked} onTool={chooseTool} onToggleLock={toggleLock} />
        </div>
        <HelpButton onClick={openHelp} />
      </div>
      <HelpDialog open={helpOpen} onClose={closeHelp} />
    </div>
  );
}

export default DiagramWorkspace;
