// Drawings of the six slide components, animated and static. Each receives
// its cleaned props; motion comes from the scope's motion context.
import { useEffect, useInsertionEffect, useState, type CSSProperties, type ReactNode } from 'react';
import type { Asset } from '../document/types';
import type { Props } from './componentSchema';
import type { AnimationIntent } from './componentDefinitions';
import { beatStyle, countValue, durationOf, ensureMotionStyles, entranceDelay, entranceStyle, formatStat, type MotionPhase } from './componentMotion';
import { useMotion } from './motionContext';

export interface ComponentViewProps {
  props: Props;
  blockId: string;
  editable: boolean;
  animation: AnimationIntent;
  assets: Record<string, Asset>;
  // Asks the workspace for an image for the named property.
  onRequestAsset?: (property: string) => void;
  // Place of the component on its slide; staggers entrances.
  position: number;
  variant: 'animated' | 'static';
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function usePhase(variant: ComponentViewProps['variant']): MotionPhase {
  const motion = useMotion();
  useInsertionEffect(() => {
    if (variant === 'animated' && !motion.reducedMotion && typeof document !== 'undefined') ensureMotionStyles();
  }, [variant, motion.reducedMotion]);
  if (variant === 'static' || motion.reducedMotion) return 'still';
  return motion.active ? 'running' : 'waiting';
}

function useBeats(name: string, count: number, phase: MotionPhase) {
  const { registerBeats } = useMotion();
  useEffect(() => {
    if (phase === 'still' || count === 0) return;
    return registerBeats(Array.from({ length: count }, (_, i) => ({ id: `${name}-${i}`, at: i })));
  }, [registerBeats, name, count, phase]);
}

// The wrapper is keyed by phase so a new activation replays the entrance.
function Entrance({ phase, style, children }: { phase: MotionPhase; style: CSSProperties; children: ReactNode }) {
  return (
    <div key={phase} className="nuvra-component-entrance" style={{ width: '100%', height: '100%', ...style }}>
      {children}
    </div>
  );
}

function AnimatedText({ props, animation, position, variant }: ComponentViewProps) {
  const phase = usePhase(variant);
  const parts = text(props.text).split(/(\s+)/).filter((part) => part !== '');
  const words = parts.filter((part) => !/^\s+$/.test(part)).length;
  useBeats('word', words, phase);
  let word = 0;
  const style: CSSProperties = {
    fontSize: `${num(props.fontSize)}em`,
    fontWeight: props.bold === true ? 700 : undefined,
    fontStyle: props.italic === true ? 'italic' : undefined,
    textAlign: text(props.align) as CSSProperties['textAlign'],
    color: text(props.color) || undefined,
    fontFamily: text(props.fontFamily) || undefined,
    whiteSpace: 'pre-wrap',
    margin: 0,
    lineHeight: 1.15,
  };
  return (
    <div key={phase} className="nuvra-animated-text" style={style}>
      {parts.map((part, i) =>
        /^\s+$/.test(part) ? (
          part
        ) : (
          <span key={i} className="nuvra-word" style={{ display: 'inline-block', ...beatStyle('word', animation, position, word++, phase) }}>
            {part}
          </span>
        ),
      )}
    </div>
  );
}

function accentTint(accent: string): string {
  const match = /^#([0-9a-f]{6})$/i.exec(accent.trim());
  const hex = match ? match[1] : '6366f1';
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgba(${r}, ${g}, ${b}, 0.12)`;
}

function Callout({ props, animation, position, variant }: ComponentViewProps) {
  const phase = usePhase(variant);
  const accent = text(props.accent);
  const body = text(props.body);
  return (
    <Entrance phase={phase} style={entranceStyle(animation, 'fadeUp', position, phase)}>
      <div
        className="nuvra-callout"
        style={{
          display: 'flex',
          gap: '0.6em',
          height: '100%',
          boxSizing: 'border-box',
          padding: '0.8em 1em',
          borderRadius: 12,
          borderLeft: `4px solid ${accent}`,
          background: accentTint(accent),
          color: text(props.textColor) || undefined,
          fontFamily: text(props.fontFamily) || undefined,
        }}
      >
        <span className="nuvra-callout-icon" aria-hidden="true" style={{ fontSize: '1.4em', lineHeight: 1 }}>
          {text(props.icon)}
        </span>
        <div>
          <div className="nuvra-callout-title" style={{ fontWeight: 700 }}>
            {text(props.title)}
          </div>
          {body !== '' && (
            <div className="nuvra-callout-body" style={{ whiteSpace: 'pre-wrap', marginTop: '0.25em' }}>
              {body}
            </div>
          )}
        </div>
      </div>
    </Entrance>
  );
}

interface CarouselItem {
  title: string;
  body: string;
}

type Direction = 'forward' | 'backward';

// Forward when moving to a larger index or wrapping from the last to the first.
export function carouselDirection(from: number, to: number, count: number): Direction {
  return to > from || (from === count - 1 && to === 0) ? 'forward' : 'backward';
}

function Carousel({ props, animation, position, editable, variant }: ComponentViewProps) {
  const phase = usePhase(variant);
  const stored = Array.isArray(props.slides) ? (props.slides as CarouselItem[]) : [];
  const items: CarouselItem[] = stored.length ? stored : [{ title: 'Sin contenido', body: '' }];
  const accent = text(props.accent);
  const [state, setState] = useState({ index: 0, direction: 'forward' as Direction, moves: 0 });
  const index = variant === 'static' ? 0 : Math.min(state.index, items.length - 1);
  // The arrows say their own direction, so stepping back from the first item
  // to the last still travels backwards.
  const go = (to: number, direction?: Direction) => {
    const target = ((to % items.length) + items.length) % items.length;
    setState((s) => ({ index: target, direction: direction ?? carouselDirection(Math.min(s.index, items.length - 1), target, items.length), moves: s.moves + 1 }));
  };
  const autoplay = num(props.autoplayMs);
  useEffect(() => {
    if (variant === 'static' || editable || autoplay <= 0 || items.length < 2) return;
    const timer = setInterval(() => setState((s) => ({ index: (s.index + 1) % items.length, direction: 'forward', moves: s.moves + 1 })), autoplay);
    return () => clearInterval(timer);
  }, [variant, editable, autoplay, items.length]);
  const item = items[index];
  const slideIn: CSSProperties =
    phase !== 'still' && state.moves > 0 ? { animation: `nuvra-carousel-${state.direction} 0.4s cubic-bezier(0.22, 1, 0.36, 1) both` } : {};
  const arrow: CSSProperties = { border: 'none', background: 'transparent', color: accent, fontSize: '1.6em', cursor: 'pointer', padding: '0 0.3em' };
  return (
    <Entrance phase={phase} style={entranceStyle(animation, 'scaleIn', position, phase)}>
      <div className="nuvra-carousel" style={{ display: 'flex', flexDirection: 'column', height: '100%', boxSizing: 'border-box', padding: '0.8em', borderRadius: 14, border: `1px solid ${accentTint(accent)}` }}>
        <div style={{ display: 'flex', alignItems: 'center', flex: 1, minHeight: 0, overflow: 'hidden' }}>
          {variant === 'animated' && (
            <button type="button" className="nuvra-carousel-prev" aria-label="Anterior" title="Anterior" style={arrow} onClick={() => go(index - 1, 'backward')}>
              ‹
            </button>
          )}
          <div key={`${index}-${state.moves}`} className="nuvra-carousel-item" style={{ flex: 1, minWidth: 0, ...slideIn }}>
            <div className="nuvra-carousel-title" style={{ fontWeight: 700, fontSize: '1.25em', color: accent }}>
              {item.title}
            </div>
            {text(item.body) !== '' && <div className="nuvra-carousel-body" style={{ whiteSpace: 'pre-wrap', marginTop: '0.3em' }}>{item.body}</div>}
          </div>
          {variant === 'animated' && (
            <button type="button" className="nuvra-carousel-next" aria-label="Siguiente" title="Siguiente" style={arrow} onClick={() => go(index + 1, 'forward')}>
              ›
            </button>
          )}
        </div>
        <div className="nuvra-carousel-dots" style={{ display: 'flex', justifyContent: 'center', gap: 6, marginTop: '0.5em' }}>
          {items.map((_, i) => (
            <button
              key={i}
              type="button"
              aria-label={`Ir al slide ${i + 1}`}
              aria-current={i === index ? 'true' : undefined}
              disabled={variant === 'static'}
              onClick={() => go(i)}
              style={{ width: 8, height: 8, padding: 0, border: 'none', borderRadius: 4, background: accent, opacity: i === index ? 1 : 0.3, cursor: 'pointer' }}
            />
          ))}
        </div>
      </div>
    </Entrance>
  );
}

interface ChartItem {
  label: string;
  value: number;
}

export function barHeightPercent(value: number, items: ChartItem[]): number {
  const largest = Math.max(1, ...items.map((item) => item.value));
  return (Math.max(0, value) / largest) * 100;
}

function Chart({ props, animation, position, variant }: ComponentViewProps) {
  const phase = usePhase(variant);
  const stored = Array.isArray(props.data) ? (props.data as ChartItem[]) : [];
  const items: ChartItem[] = stored.length ? stored : [{ label: '—', value: 0 }];
  const [hovered, setHovered] = useState<number | null>(null);
  const accent = text(props.accent);
  const title = text(props.title);
  useBeats('bar', items.length, phase);
  return (
    <Entrance phase={phase} style={entranceStyle(animation, 'fadeUp', position, phase)}>
      <div className="nuvra-chart" style={{ display: 'flex', flexDirection: 'column', height: '100%', boxSizing: 'border-box', padding: '0.6em' }}>
        {title !== '' && <div className="nuvra-chart-title" style={{ fontWeight: 700, marginBottom: '0.4em' }}>{title}</div>}
        <div style={{ display: 'flex', alignItems: 'stretch', gap: '0.5em', flex: 1, minHeight: 0 }}>
          {items.map((item, i) => (
            <div
              key={i}
              className="nuvra-chart-column"
              style={{ flex: 1, display: 'flex', flexDirection: 'column', alignItems: 'center', minWidth: 0 }}
              onMouseEnter={variant === 'animated' ? () => setHovered(i) : undefined}
              onMouseLeave={variant === 'animated' ? () => setHovered(null) : undefined}
            >
              <div className="nuvra-chart-value" style={{ fontSize: '0.8em', visibility: hovered === i ? 'visible' : 'hidden' }}>
                {item.value}
              </div>
              <div style={{ flex: 1, width: '100%', display: 'flex', alignItems: 'flex-end' }}>
                <div
                  className="nuvra-chart-bar"
                  style={{
                    width: '100%',
                    height: `${barHeightPercent(item.value, items)}%`,
                    background: accent,
                    borderRadius: '4px 4px 0 0',
                    transformOrigin: 'bottom',
                    opacity: hovered !== null && hovered !== i ? 0.5 : 1,
                    transition: 'opacity 0.2s',
                    ...beatStyle('bar', animation, position, i, phase),
                  }}
                />
              </div>
              <div className="nuvra-chart-label" style={{ fontSize: '0.8em', marginTop: '0.3em', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', maxWidth: '100%' }}>
                {item.label}
              </div>
            </div>
          ))}
        </div>
      </div>
    </Entrance>
  );
}

export function assetUrl(asset: Asset | undefined): string | undefined {
  if (!asset) return undefined;
  if (asset.storage === 'embedded' && asset.data) return `data:${asset.mime};base64,${asset.data}`;
  return asset.path || undefined;
}

function ImageSlot({ props, animation, position, editable, assets, onRequestAsset, variant }: ComponentViewProps) {
  const phase = usePhase(variant);
  const assetId = text(props.assetId);
  const src = assetId ? assetUrl(assets[assetId]) : undefined;
  const radius = num(props.radius);
  const purpose = text(props.purpose);
  const box: CSSProperties = { width: '100%', height: '100%', boxSizing: 'border-box', borderRadius: radius, overflow: 'hidden' };
  let content: ReactNode;
  if (src) {
    content = <img className="nuvra-image-slot-image" src={src} alt={text(props.alt) || purpose} draggable={false} style={{ ...box, display: 'block', objectFit: text(props.fit) as CSSProperties['objectFit'] }} />;
  } else if (variant === 'static') {
    content = <div className="nuvra-image-slot-empty" style={{ ...box, border: '2px dashed rgba(100, 116, 139, 0.5)', background: 'rgba(148, 163, 184, 0.12)' }} />;
  } else {
    const canPick = editable && !!onRequestAsset;
    const inner = (
      <>
        <span className="nuvra-image-slot-purpose">{purpose}</span>
        {canPick && <span className="nuvra-image-slot-hint" style={{ fontSize: '0.8em', opacity: 0.7 }}>Haz clic para elegir</span>}
      </>
    );
    const emptyStyle: CSSProperties = { ...box, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 4, textAlign: 'center', padding: '0.5em', border: '2px dashed rgba(100, 116, 139, 0.5)', background: 'rgba(148, 163, 184, 0.12)', color: 'inherit', font: 'inherit' };
    content = canPick ? (
      <button type="button" className="nuvra-image-slot-empty" title="Elegir imagen" aria-label={`Elegir imagen: ${purpose}`} style={{ ...emptyStyle, cursor: 'pointer' }} onClick={() => onRequestAsset!('assetId')}>
        {inner}
      </button>
    ) : (
      <div className="nuvra-image-slot-empty" style={emptyStyle}>
        {inner}
      </div>
    );
  }
  return (
    <Entrance phase={phase} style={entranceStyle(animation, 'fadeUp', position, phase)}>
      {content}
    </Entrance>
  );
}

function useCountUp(target: number, phase: MotionPhase, durationS: number, delayS: number): number {
  const [value, setValue] = useState(phase === 'still' ? target : 0);
  useEffect(() => {
    if (phase !== 'running') {
      setValue(phase === 'still' ? target : 0);
      return;
    }
    let frame = 0;
    let start: number | undefined;
    const step = (now: number) => {
      start ??= now;
      const elapsed = (now - start) / 1000 - delayS;
      const next = countValue(target, Math.max(0, elapsed), durationS);
      setValue(next);
      if (elapsed < durationS) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target, phase, durationS, delayS]);
  return phase === 'still' ? target : value;
}

function StatHighlight({ props, animation, position, variant }: ComponentViewProps) {
  const phase = usePhase(variant);
  const target = num(props.value);
  useBeats('value', 1, phase);
  const value = useCountUp(target, phase, durationOf(animation) * 1.6, entranceDelay(animation, position));
  const accent = text(props.accent);
  return (
    <Entrance phase={phase} style={entranceStyle(animation, 'fadeUp', position, phase)}>
      <div className="nuvra-stat" style={{ textAlign: text(props.align) as CSSProperties['textAlign'], fontFamily: text(props.fontFamily) || undefined }}>
        <div className="nuvra-stat-value" style={{ color: accent, fontSize: '2.6em', fontWeight: 800, lineHeight: 1.05, fontVariantNumeric: 'tabular-nums' }}>
          {`${text(props.prefix)}${formatStat(target, value)}${text(props.suffix)}`}
        </div>
        <div className="nuvra-stat-label" style={{ marginTop: '0.2em' }}>
          {text(props.label)}
        </div>
      </div>
    </Entrance>
  );
}

export const COMPONENT_VIEWS: Record<string, (props: ComponentViewProps) => ReactNode> = {
  'animated-text': AnimatedText,
  callout: Callout,
  carousel: Carousel,
  chart: Chart,
  'image-slot': ImageSlot,
  'stat-highlight': StatHighlight,
};
