// The page's colour picker: palette, hue and saturation field, RGB sliders
// with a hex field, recent colours and a screen sampler. The recent colours
// live for the page's life.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import {
  hexToRgb,
  hsvToRgb,
  INITIAL_RECENTS,
  normalizeHex,
  PALETTE,
  rgbToHex,
  rgbToHsv,
  sampleColourAt,
  shownColour,
  systemEyeDropper,
  withRecentColour,
  type Rgb,
} from './colorModel';
import './colorPicker.css';

let recentColours: string[] = INITIAL_RECENTS.slice();

export interface ColorPickerProps {
  value: string;
  title: string;
  onChange(hex: string): void;
  onClose(): void;
}

const CHANNELS: { key: keyof Rgb; label: string }[] = [
  { key: 'r', label: 'Rojo' },
  { key: 'g', label: 'Verde' },
  { key: 'b', label: 'Azul' },
];

export function ColorPicker({ value, title, onChange, onClose }: ColorPickerProps) {
  const colour = shownColour(value);
  const rgb = hexToRgb(colour);
  const hsv = rgbToHsv(rgb);
  const [hexText, setHexText] = useState(colour);
  const [recents, setRecents] = useState(recentColours);
  const [sampling, setSampling] = useState(false);
  const field = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => setHexText(colour), [colour]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      if (sampling) setSampling(false);
      else onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose, sampling]);

  const choose = (hex: string | undefined) => {
    const next = normalizeHex(hex);
    if (next) onChange(next);
  };

  const fromField = (event: ReactPointerEvent<HTMLDivElement>) => {
    const box = field.current?.getBoundingClientRect();
    if (!box || !box.width || !box.height) return;
    const h = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) * 360;
    const s = 1 - Math.min(1, Math.max(0, (event.clientY - box.top) / box.height));
    choose(rgbToHex(hsvToRgb({ h: h >= 360 ? 359.9 : h, s, v: hsv.v || 1 })));
  };

  const sample = async () => {
    const EyeDropper = systemEyeDropper();
    if (!EyeDropper) {
      setSampling(true);
      return;
    }
    try {
      choose((await new EyeDropper().open()).sRGBHex);
    } catch {
      // The user cancelled the system sampler.
    }
  };

  const saveRecent = () => {
    recentColours = withRecentColour(recentColours, colour);
    setRecents(recentColours);
  };

  return (
    <div className="nuvra-colour-picker" role="dialog" aria-label={title} ref={panel}>
      <header>
        <strong>{title}</strong>
        <span className="nuvra-colour-picker__preview" style={{ background: colour }} aria-hidden="true" />
        <button type="button" aria-label="Cerrar selector de color" onClick={onClose}>
          ×
        </button>
      </header>
      <div className="nuvra-colour-picker__palette" role="group" aria-label="Paleta">
        {PALETTE.map((hex, i) => (
          <button key={`${hex}-${i}`} type="button" aria-label={hex} title={hex} aria-pressed={hex === colour} style={{ background: hex }} onClick={() => choose(hex)} />
        ))}
      </div>
      <div
        ref={field}
        className="nuvra-colour-picker__field"
        role="slider"
        aria-label="Tono y saturación"
        aria-valuenow={Math.round(hsv.h)}
        aria-valuemin={0}
        aria-valuemax={360}
        tabIndex={0}
        onPointerDown={(event) => {
          event.currentTarget.setPointerCapture?.(event.pointerId);
          fromField(event);
        }}
        onPointerMove={(event) => {
          if (event.buttons & 1) fromField(event);
        }}
      >
        <span className="nuvra-colour-picker__marker" style={{ left: `${(hsv.h / 360) * 100}%`, top: `${(1 - hsv.s) * 100}%` }} />
      </div>
      {CHANNELS.map(({ key, label }) => (
        <label key={key} className="nuvra-colour-picker__channel">
          <span>{label}</span>
          <input type="range" min={0} max={255} step={1} value={rgb[key]} aria-label={label} onChange={(event) => choose(rgbToHex({ ...rgb, [key]: Number(event.target.value) }))} />
          <span>{rgb[key]}</span>
        </label>
      ))}
      <label className="nuvra-colour-picker__hex">
        <span>Hex</span>
        <input
          type="text"
          aria-label="Color hexadecimal"
          value={hexText}
          maxLength={7}
          onChange={(event) => {
            setHexText(event.target.value);
            choose(event.target.value);
          }}
          onBlur={() => setHexText(colour)}
        />
      </label>
      <div className="nuvra-colour-picker__recents" role="group" aria-label="Colores recientes">
        {recents.map((hex) => (
          <button key={hex} type="button" aria-label={`Reciente ${hex}`} title={hex} style={{ background: hex }} onClick={() => choose(hex)} />
        ))}
      </div>
      <div className="nuvra-colour-picker__actions">
        <button type="button" onClick={saveRecent}>
          Guardar en recientes
        </button>
        <button type="button" onClick={() => void sample()}>
          Tomar color de la pantalla
        </button>
      </div>
      {sampling ? (
        <div
          className="nuvra-colour-picker__sampler"
          role="presentation"
          onPointerDown={(event) => {
            event.preventDefault();
            event.stopPropagation();
            const overlay = event.currentTarget;
            // Look through the overlay (and the picker) at what lies under the pointer.
            overlay.style.pointerEvents = 'none';
            const hidden = panel.current?.style.visibility;
            if (panel.current) panel.current.style.visibility = 'hidden';
            const under = document.elementFromPoint(event.clientX, event.clientY);
            if (panel.current) panel.current.style.visibility = hidden ?? '';
            overlay.style.pointerEvents = '';
            setSampling(false);
            choose(sampleColourAt(under, event.clientX, event.clientY));
          }}
        >
          <span>Haz clic sobre un color</span>
        </div>
      ) : null}
    </div>
  );
}
