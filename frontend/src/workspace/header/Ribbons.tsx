// The document ribbons: Inicio, Insertar and Disposición. Every control
// hands a command to the header, which runs it where it belongs.
import { ChevronDown, Columns2, List, ListIndentDecrease, ListIndentIncrease, ListOrdered, ListTree, RectangleHorizontal, RectangleVertical, TextAlignCenter, TextAlignEnd, TextAlignJustify, TextAlignStart } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import type { ChromeTarget } from '../../editor/surface';
import type { PageSetupSection } from '../setup/pageSetup';
import { ColorInput, ToolbarButton, ToolbarGroup, ToolbarSelect, WorkspaceComboBox, WorkspaceToolbar } from '../../ui/toolbarControls';
import type { ActiveFormatting } from './activeFormatting';
import { colorFieldValue, HIGHLIGHT_START, type RibbonCommand, type RibbonValues } from './formatCommands';
import { BLOCK_TYPES, FONT_SIZES, IMAGE_WRAPS, LINE_HEIGHTS, lineHeightLabel, TEXT_CASE_PLACEHOLDER, TEXT_CASES, type BlockType, type ContentKind } from './ribbonOptions';
import { Popover, PopoverButton, PopoverPanel, usePopoverClose } from '../../ui/Popover';
import { readPicture } from './pictures';

const ICON = { size: 17, strokeWidth: 1.8, 'aria-hidden': true } as const;
const MAX_INDENT = 8;

// Buttons keep the editor's focus and selection.
const keepFocus = (event: React.MouseEvent) => event.preventDefault();

interface CommandButtonProps {
  label: string;
  title?: string;
  active?: boolean;
  disabled?: boolean;
  onClick(): void;
  children: ReactNode;
}

function CommandButton({ label, title, active, disabled, onClick, children }: CommandButtonProps) {
  return (
    <ToolbarButton aria-label={label} title={title ?? label} active={active} disabled={disabled} onMouseDown={keepFocus} onClick={onClick}>
      {children}
    </ToolbarButton>
  );
}

function MenuEntry({ label, onChoose }: { label: string; onChoose(): void }) {
  const close = usePopoverClose();
  return (
    <button
      type="button"
      role="menuitem"
      className="nuvra-header__menu-entry"
      onMouseDown={keepFocus}
      onClick={() => {
        close();
        onChoose();
      }}
    >
      {label}
    </button>
  );
}

interface SplitButtonProps {
  label: string;
  icon: ReactNode;
  active?: boolean;
  disabled?: boolean;
  onClick(): void;
  entries: { label: string; run(): void }[];
}

// A button with a menu of its variants beside it.
function SplitButton({ label, icon, active, disabled, onClick, entries }: SplitButtonProps) {
  return (
    <span className="nuvra-header__split">
      <CommandButton label={label} active={active} disabled={disabled} onClick={onClick}>
        {icon}
      </CommandButton>
      <Popover className="nuvra-header__split-menu">
        <PopoverButton className="nuvra-toolbar__button" data-compact="true" aria-label={`Opciones de ${label}`} title={`Opciones de ${label}`} aria-haspopup="menu" disabled={disabled} onMouseDown={keepFocus}>
          <ChevronDown size={13} aria-hidden="true" />
        </PopoverButton>
        <PopoverPanel role="menu" aria-label={label} className="nuvra-header__menu">
          {entries.map((entry) => (
            <MenuEntry key={entry.label} label={entry.label} onChoose={entry.run} />
          ))}
        </PopoverPanel>
      </Popover>
    </span>
  );
}

export interface RibbonProps {
  formatting: ActiveFormatting;
  values: RibbonValues;
  fonts: readonly string[];
  enabled: boolean;
  run(command: RibbonCommand): void;
}

export function HomeRibbon({ formatting, values, fonts, enabled, run }: RibbonProps) {
  const [highlight, setHighlight] = useState(HIGHLIGHT_START);
  const off = !enabled;
  const family = formatting.fontFamily ?? values.fontFamily;
  const families = fonts.includes(family) ? fonts : [family, ...fonts];
  const size = (formatting.fontSize ?? values.fontSize).replace(/px$/, '');
  const list = (type: BlockType) => () => run({ type: 'blockType', value: type });
  const align = (value: string) => () => run({ type: 'align', value });
  return (
    <WorkspaceToolbar aria-label="Inicio" className="nuvra-header__ribbon" data-ribbon="inicio">
      <ToolbarGroup label="Párrafo">
        <ToolbarSelect label="Tipo de bloque" value={formatting.blockType} disabled={off} onChange={(event) => run({ type: 'blockType', value: event.target.value as BlockType })}>
          {BLOCK_TYPES.map((type) => (
            <option key={type.id} value={type.id}>
              {type.label}
            </option>
          ))}
        </ToolbarSelect>
        <SplitButton
          label="Viñetas"
          icon={<List {...ICON} />}
          active={formatting.blockType === 'bulletList'}
          disabled={off}
          onClick={list('bulletList')}
          entries={[
            { label: 'Viñetas', run: list('bulletList') },
            { label: 'Numerada', run: list('orderedList') },
            { label: 'Quitar lista', run: () => run({ type: 'removeList' }) },
          ]}
        />
        <SplitButton
          label="Numerada"
          icon={<ListOrdered {...ICON} />}
          active={formatting.blockType === 'orderedList'}
          disabled={off}
          onClick={list('orderedList')}
          entries={[
            { label: 'Numerada', run: list('orderedList') },
            { label: 'Viñetas', run: list('bulletList') },
            { label: 'Quitar lista', run: () => run({ type: 'removeList' }) },
          ]}
        />
        <SplitButton
          label="Multinivel"
          icon={<ListTree {...ICON} />}
          disabled={off}
          onClick={() => run({ type: 'increaseListLevel' })}
          entries={[
            { label: 'Bajar nivel', run: () => run({ type: 'increaseListLevel' }) },
            { label: 'Subir nivel', run: () => run({ type: 'decreaseListLevel' }) },
            { label: 'Quitar lista', run: () => run({ type: 'removeList' }) },
          ]}
        />
      </ToolbarGroup>
      <ToolbarGroup label="Fuente">
        <ToolbarSelect label="Tipografía" value={family} disabled={off} onChange={(event) => run({ type: 'fontFamily', value: event.target.value })}>
          {families.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </ToolbarSelect>
        <WorkspaceComboBox label="Tamaño de fuente" value={size} options={FONT_SIZES.map(String)} width="4.2rem" disabled={off} onCommit={(value) => run({ type: 'fontSize', value })} />
        <CommandButton label="Aumentar" title="Aumentar tamaño" disabled={off} onClick={() => run({ type: 'grow' })}>
          A+
        </CommandButton>
        <CommandButton label="Reducir" title="Reducir tamaño" disabled={off} onClick={() => run({ type: 'shrink' })}>
          A−
        </CommandButton>
      </ToolbarGroup>
      <ToolbarGroup label="Formato">
        <CommandButton label="Negrita" active={formatting.bold} disabled={off} onClick={() => run({ type: 'mark', mark: 'bold' })}>
          <strong>B</strong>
        </CommandButton>
        <CommandButton label="Cursiva" active={formatting.italic} disabled={off} onClick={() => run({ type: 'mark', mark: 'italic' })}>
          <em>I</em>
        </CommandButton>
        <CommandButton label="Subrayado" active={formatting.underline} disabled={off} onClick={() => run({ type: 'mark', mark: 'underline' })}>
          <u>U</u>
        </CommandButton>
        <CommandButton label="Tachado" active={formatting.strike} disabled={off} onClick={() => run({ type: 'mark', mark: 'strike' })}>
          <s>S</s>
        </CommandButton>
        <ColorInput label="Color de fuente" variant="text" value={colorFieldValue(formatting.color ?? values.color)} disabled={off} onChange={(value) => run({ type: 'color', value })} />
        <ColorInput
          label="Color de resaltado"
          value={highlight}
          disabled={off}
          onChange={(value) => {
            setHighlight(value);
            run({ type: 'highlight', value });
          }}
        />
        <ToolbarSelect
          label="Cambiar mayúsculas y minúsculas"
          value=""
          disabled={off || !formatting.hasSelection}
          onChange={(event) => event.target.value && run({ type: 'case', mode: event.target.value })}
        >
          <option value="">{TEXT_CASE_PLACEHOLDER}</option>
          {TEXT_CASES.map((mode) => (
            <option key={mode.id} value={mode.id}>
              {mode.label}
            </option>
          ))}
        </ToolbarSelect>
      </ToolbarGroup>
      <ToolbarGroup label="Alineación">
        <CommandButton label="Izquierda" active={formatting.textAlign === 'left'} disabled={off} onClick={align('left')}>
          <TextAlignStart {...ICON} />
        </CommandButton>
        <CommandButton label="Centro" active={formatting.textAlign === 'center'} disabled={off} onClick={align('center')}>
          <TextAlignCenter {...ICON} />
        </CommandButton>
        <CommandButton label="Derecha" active={formatting.textAlign === 'right'} disabled={off} onClick={align('right')}>
          <TextAlignEnd {...ICON} />
        </CommandButton>
        <CommandButton label="Justificar" active={formatting.textAlign === 'justify'} disabled={off} onClick={align('justify')}>
          <TextAlignJustify {...ICON} />
        </CommandButton>
        <ToolbarSelect label="Interlineado" value={formatting.lineHeight ?? ''} disabled={off} onChange={(event) => run({ type: 'lineHeight', value: event.target.value })}>
          {LINE_HEIGHTS.map((value) => (
            <option key={value || 'auto'} value={value}>
              {lineHeightLabel(value)}
            </option>
          ))}
        </ToolbarSelect>
        <CommandButton label="Aumentar sangría" disabled={off || formatting.indent >= MAX_INDENT} onClick={() => run({ type: 'indent' })}>
          <ListIndentIncrease {...ICON} />
        </CommandButton>
        <CommandButton label="Reducir sangría" disabled={off || formatting.indent <= 0} onClick={() => run({ type: 'outdent' })}>
          <ListIndentDecrease {...ICON} />
        </CommandButton>
      </ToolbarGroup>
    </WorkspaceToolbar>
  );
}

export interface InsertRibbonProps extends Omit<RibbonProps, 'values' | 'fonts'> {
  contentKind: ContentKind;
  onStatus?(text: string): void;
}

export function InsertRibbon({ formatting, enabled, run, contentKind, onStatus }: InsertRibbonProps) {
  const input = useRef<HTMLInputElement>(null);
  const off = !enabled;
  return (
    <WorkspaceToolbar aria-label="Insertar" className="nuvra-header__ribbon" data-ribbon="insertar">
      <ToolbarGroup label="Elementos">
        {contentKind !== 'note' ? (
          <CommandButton label="Salto de página" disabled={off} onClick={() => run({ type: 'pageBreak' })}>
            Salto de página
          </CommandButton>
        ) : null}
        <CommandButton label="Tabla" title="Insertar tabla 3 × 3" disabled={off} onClick={() => run({ type: 'table' })}>
          Tabla
        </CommandButton>
        <CommandButton label="Imagen" title="Insertar imagen" disabled={off} onClick={() => input.current?.click()}>
          Imagen
        </CommandButton>
        <CommandButton label="Línea horizontal" disabled={off} onClick={() => run({ type: 'rule' })}>
          Línea horizontal
        </CommandButton>
        <CommandButton label="Fecha y hora" disabled={off} onClick={() => run({ type: 'dateTime', now: new Date() })}>
          Fecha y hora
        </CommandButton>
      </ToolbarGroup>
      {formatting.inTable ? (
        <ToolbarGroup label="Tabla">
          <CommandButton label="Insertar fila debajo" disabled={off} onClick={() => run({ type: 'addRow' })}>
            +Fila
          </CommandButton>
          <CommandButton label="Insertar columna a la derecha" disabled={off} onClick={() => run({ type: 'addColumn' })}>
            +Col
          </CommandButton>
          <CommandButton label="Eliminar fila actual" disabled={off} onClick={() => run({ type: 'deleteRow' })}>
            −Fila
          </CommandButton>
          <CommandButton label="Eliminar columna actual" disabled={off} onClick={() => run({ type: 'deleteColumn' })}>
            −Col
          </CommandButton>
          <CommandButton label="Eliminar tabla completa" disabled={off} onClick={() => run({ type: 'deleteTable' })}>
            −Tabla
          </CommandButton>
        </ToolbarGroup>
      ) : null}
      {formatting.image ? (
        <ToolbarGroup label="Ajuste de imagen">
          {IMAGE_WRAPS.map((wrap) => (
            <CommandButton key={wrap.wrap} label={wrap.label} active={formatting.image?.wrap === wrap.wrap} disabled={off} onClick={() => run({ type: 'wrap', wrap: wrap.wrap })}>
              <span aria-hidden="true">{wrap.icon}</span>
            </CommandButton>
          ))}
        </ToolbarGroup>
      ) : null}
      <input
        ref={input}
        className="nuvra-header__file-input"
        type="file"
        accept="image/*"
        aria-label="Archivo de imagen"
        tabIndex={-1}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (!file) return;
          readPicture(file).then(
            (picture) => run({ type: 'image', ...picture }),
            () => onStatus?.('No se pudo leer la imagen seleccionada.'),
          );
        }}
      />
    </WorkspaceToolbar>
  );
}

export interface LayoutRibbonProps extends Pick<RibbonProps, 'formatting' | 'enabled' | 'run'> {
  chromeTarget: ChromeTarget;
  onPageSetup(section: PageSetupSection): void;
  onChromeTarget(target: ChromeTarget): void;
}

export function LayoutRibbon({ formatting, enabled, run, chromeTarget, onPageSetup, onChromeTarget }: LayoutRibbonProps) {
  const off = !enabled;
  const toggle = (target: 'header' | 'footer') => () => onChromeTarget(chromeTarget === target ? null : target);
  return (
    <WorkspaceToolbar aria-label="Disposición" className="nuvra-header__ribbon" data-ribbon="disposicion">
      <ToolbarGroup label="Configurar página">
        <CommandButton label="Márgenes" disabled={off} onClick={() => onPageSetup('margins')}>
          Márgenes
        </CommandButton>
        <CommandButton label="Orientación" disabled={off} onClick={() => onPageSetup('page')}>
          {formatting.page.orientation === 'landscape' ? <RectangleHorizontal {...ICON} /> : <RectangleVertical {...ICON} />}
          Orientación
        </CommandButton>
        <CommandButton label="Tamaño" disabled={off} onClick={() => onPageSetup('page')}>
          Tamaño
        </CommandButton>
        <CommandButton label="Columnas" disabled={off} onClick={() => onPageSetup('page')}>
          <Columns2 {...ICON} />
          Columnas
        </CommandButton>
      </ToolbarGroup>
      <ToolbarGroup label="Encabezado y pie">
        <CommandButton label="Encabezado" active={chromeTarget === 'header'} disabled={off} onClick={toggle('header')}>
          Encabezado
        </CommandButton>
        <CommandButton label="Pie de página" active={chromeTarget === 'footer'} disabled={off} onClick={toggle('footer')}>
          Pie de página
        </CommandButton>
        <CommandButton label="Número de página" disabled={off} onClick={() => onPageSetup('numbers')}>
          Número de página
        </CommandButton>
      </ToolbarGroup>
      <ToolbarGroup label="Saltos">
        <SplitButton
          label="Saltos"
          icon={<span>Saltos</span>}
          disabled={off}
          onClick={() => run({ type: 'pageBreak' })}
          entries={[
            { label: 'Salto de página', run: () => run({ type: 'pageBreak' }) },
            { label: 'Salto de línea', run: () => run({ type: 'hardBreak' }) },
          ]}
        />
      </ToolbarGroup>
    </WorkspaceToolbar>
  );
}
