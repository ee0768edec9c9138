// The ribbons of the presentation views: home (text of the selected block),
// insert and design (themes and the slide's background), each mounted on its
// own by the document header under its tab.
import { ColorInput, ToolbarButton, ToolbarGroup, ToolbarSelect, WorkspaceComboBox, WorkspaceToolbar } from '../../ui/toolbarControls';
import { backgroundCss } from '../canvas/slideLook';
import { BACKGROUND_SWATCHES, FONT_SIZES, TEXT_FITS } from '../presentationFormatting';
import { SLIDE_THEMES, type SlideTheme } from '../presentationState';
import type { PresentationEditing } from './usePresentationEditing';
import './ribbons.css';

const CASES = [
  { id: 'sentence', label: 'Oración' },
  { id: 'lower', label: 'minúsculas' },
  { id: 'upper', label: 'MAYÚSCULAS' },
  { id: 'capitalize', label: 'Capitalizar cada palabra' },
  { id: 'toggle', label: 'iNVERTIR cASE' },
];
const ALIGNMENTS = [
  { id: 'left', label: 'Izquierda' },
  { id: 'center', label: 'Centro' },
  { id: 'right', label: 'Derecha' },
  { id: 'justify', label: 'Justificar' },
];
const LINE_HEIGHTS = ['', '1', '1.15', '1.5', '2', '2.5', '3'];
const SIZE_OPTIONS = FONT_SIZES.map(String);
const HEX6 = /^#[0-9a-f]{6}$/i;

const sizeText = (size: string | undefined) => (size ?? '').replace(/px$/i, '');

export function PresentationHomeRibbon({ editing }: { editing: PresentationEditing }) {
  const { active, current, state } = editing;
  const selected = !!state.selectedBlock;
  const can = (capability: keyof typeof active.capabilities) => selected && active.capabilities[capability];
  const fonts = current.fontFamily && !editing.fonts.includes(current.fontFamily) ? [current.fontFamily, ...editing.fonts] : editing.fonts;
  return (
    <WorkspaceToolbar aria-label="Inicio de la presentación">
      <ToolbarGroup label="Fuente">
        <ToolbarSelect label="Tipografía" value={current.fontFamily ?? ''} onChange={(event) => editing.format({ kind: 'fontFamily', value: event.target.value })}>
          {current.fontFamily ? null : <option value="">—</option>}
          {fonts.map((font) => (
            <option key={font} value={font}>
              {font}
            </option>
          ))}
        </ToolbarSelect>
        <WorkspaceComboBox label="Tamaño de fuente" width={64} value={sizeText(current.fontSize)} options={SIZE_OPTIONS} onCommit={(value) => editing.format({ kind: 'fontSize', value })} />
        <ToolbarButton title="Aumentar" aria-label="Aumentar" onClick={() => editing.format({ kind: 'grow' })}>
          A+
        </ToolbarButton>
        <ToolbarButton title="Reducir" aria-label="Reducir" onClick={() => editing.format({ kind: 'shrink' })}>
          A−
        </ToolbarButton>
      </ToolbarGroup>
      <ToolbarGroup label="Estilo">
        <ToolbarButton title="Negrita" aria-label="Negrita" active={active.bold} disabled={!can('bold')} onClick={() => editing.format({ kind: 'mark', mark: 'bold' })}>
          <strong>N</strong>
        </ToolbarButton>
        <ToolbarButton title="Cursiva" aria-label="Cursiva" active={active.italic} disabled={!can('italic')} onClick={() => editing.format({ kind: 'mark', mark: 'italic' })}>
          <em>K</em>
        </ToolbarButton>
        <ToolbarButton title="Subrayado" aria-label="Subrayado" active={active.underline} disabled={!can('underline')} onClick={() => editing.format({ kind: 'mark', mark: 'underline' })}>
          <u>S</u>
        </ToolbarButton>
        <ColorInput label="Color de fuente" variant="text" value={current.color && HEX6.test(current.color) ? current.color : '#1f1f1f'} onChange={(value) => editing.format({ kind: 'color', value })} />
        <ToolbarSelect label="Cambiar mayúsculas y minúsculas" value="" disabled={!can('text')} onChange={(event) => event.target.value && editing.format({ kind: 'case', mode: event.target.value })}>
          <option value="">Aa</option>
          {CASES.map((mode) => (
            <option key={mode.id} value={mode.id}>
              {mode.label}
            </option>
          ))}
        </ToolbarSelect>
      </ToolbarGroup>
      <ToolbarGroup label="Párrafo">
        {ALIGNMENTS.map((align) => (
          <ToolbarButton key={align.id} title={align.label} aria-label={align.label} active={active.align === align.id} disabled={!can('align')} onClick={() => editing.format({ kind: 'align', value: align.id })}>
            {align.label.slice(0, 1)}
          </ToolbarButton>
        ))}
        <ToolbarSelect label="Interlineado" value={active.lineHeight ?? ''} disabled={!can('lineHeight')} onChange={(event) => editing.format({ kind: 'lineHeight', value: event.target.value })}>
          {LINE_HEIGHTS.map((height) => (
            <option key={height} value={height}>
              {height || 'Auto'}
            </option>
          ))}
        </ToolbarSelect>
      </ToolbarGroup>
      {can('textFit') ? (
        <ToolbarGroup label="Ajuste del texto">
          {TEXT_FITS.map((fit) => (
            <ToolbarButton key={fit.id} title={fit.label} active={state.textFit === fit.id} onClick={() => editing.format({ kind: 'textFit', fit: fit.id })}>
              {fit.label}
            </ToolbarButton>
          ))}
        </ToolbarGroup>
      ) : null}
    </WorkspaceToolbar>
  );
}

export function PresentationInsertRibbon({ editing }: { editing: PresentationEditing }) {
  return (
    <WorkspaceToolbar aria-label="Insertar en la presentación">
      <ToolbarGroup label="Insertar">
        <ToolbarButton onClick={() => editing.insert('slide')}>Nueva slide</ToolbarButton>
        <ToolbarButton onClick={() => editing.insert('text')}>Texto</ToolbarButton>
        <ToolbarButton onClick={() => editing.insert('table')}>Tabla</ToolbarButton>
        <ToolbarButton onClick={() => editing.insert('image')}>Imagen</ToolbarButton>
      </ToolbarGroup>
    </WorkspaceToolbar>
  );
}

function ThemeChip({ theme, active, onChoose }: { theme: SlideTheme; active: boolean; onChoose: () => void }) {
  // A picture background has no preview of its own: white.
  const background = theme.background.kind === 'image' ? '#ffffff' : (backgroundCss(theme.background, {}) ?? '#ffffff');
  return (
    <button type="button" className="nuvra-theme-chip" aria-label={`Tema ${theme.name}`} title={`Tema ${theme.name}`} aria-pressed={active} data-theme-id={theme.id} onClick={onChoose} style={{ background }}>
      {/* The accent shows as the bar: as tiny text it is too faint on a light theme. */}
      <small style={{ color: theme.bodyColor }}>NUVRA</small>
      <strong style={{ color: theme.titleColor, fontFamily: theme.displayFont }}>Ideas que avanzan</strong>
      <span className="nuvra-theme-chip__accent" style={{ background: theme.accent }} />
    </button>
  );
}

export function PresentationDesignRibbon({ editing }: { editing: PresentationEditing }) {
  const { state } = editing;
  const own = state.slideBackground;
  const ownColour = own?.kind === 'color' ? own.color.toLowerCase() : undefined;
  return (
    <WorkspaceToolbar aria-label="Diseño de la presentación">
      <ToolbarGroup label="Temas" className="nuvra-theme-chips">
        {SLIDE_THEMES.map((theme) => (
          <ThemeChip key={theme.id} theme={theme} active={state.deckTheme.id === theme.id} onChoose={() => editing.changeTheme(theme.id)} />
        ))}
      </ToolbarGroup>
      <ToolbarGroup label="Fondo">
        <span className="nuvra-ribbon-label">Fondo</span>
        {BACKGROUND_SWATCHES.map((colour) => (
          <button
            key={colour}
            type="button"
            className="nuvra-background-swatch"
            aria-label={`Fondo ${colour}`}
            title={`Fondo ${colour}`}
            aria-pressed={ownColour === colour}
            style={{ background: colour }}
            onClick={() => editing.changeBackground({ kind: 'color', color: colour })}
          />
        ))}
        <ColorInput label="Color de fondo personalizado" value={ownColour && HEX6.test(ownColour) ? ownColour : '#ffffff'} onChange={(color) => editing.changeBackground({ kind: 'color', color })} />
        <ToolbarButton onClick={editing.pickBackgroundImage}>Imagen de fondo</ToolbarButton>
        <ToolbarButton disabled={!own || own.kind === 'inherit'} onClick={() => editing.changeBackground({ kind: 'inherit' })}>
          Usar el tema
        </ToolbarButton>
      </ToolbarGroup>
    </WorkspaceToolbar>
  );
}

export type PresentationRibbonTab = 'inicio' | 'insertar' | 'diseno';

export function PresentationRibbon({ editing, tab }: { editing: PresentationEditing; tab: PresentationRibbonTab }) {
  if (tab === 'insertar') return <PresentationInsertRibbon editing={editing} />;
  if (tab === 'diseno') return <PresentationDesignRibbon editing={editing} />;
  return <PresentationHomeRibbon editing={editing} />;
}
