// The slide component registry: each definition with its drawings, the one
// view every slide uses to draw a component block, and the motion scope.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { Asset, Block } from '../document/types';
import { normalizeProps, type Props } from './componentSchema';
import { listComponentDefinitions, readAnimationIntent, type ComponentDefinition } from './componentDefinitions';
import { COMPONENT_VIEWS, type ComponentViewProps } from './componentViews';
import { MotionContext, type AnimationBeat, type MotionContextValue } from './motionContext';

export interface SlideComponent extends ComponentDefinition {
  Animated: (props: ComponentViewProps) => ReactNode;
  Static: (props: ComponentViewProps) => ReactNode;
}

const REGISTRY = new Map<string, SlideComponent>(
  listComponentDefinitions().map((definition) => {
    const View = COMPONENT_VIEWS[definition.id];
    const entry: SlideComponent = {
      ...definition,
      Animated: (props) => <View {...props} variant="animated" />,
      Static: (props) => <View {...props} variant="static" />,
    };
    return [definition.id, entry];
  }),
);

export function getSlideComponent(id: string | undefined): SlideComponent | undefined {
  return id === undefined ? undefined : REGISTRY.get(id);
}

export interface SlideComponentViewProps {
  block: Block;
  assets?: Record<string, Asset>;
  editable?: boolean;
  variant?: 'animated' | 'static';
  position?: number;
  onRequestAsset?: (property: string) => void;
}

export function SlideComponentView({ block, assets = {}, editable = false, variant = 'animated', position = 0, onRequestAsset }: SlideComponentViewProps) {
  const entry = getSlideComponent(block.componentId);
  const props = useMemo(() => (entry ? normalizeProps(entry.schema, block.props) : {}), [entry, block.props]);
  if (!entry) {
    return <div className="nuvra-component-missing">{`Componente no disponible: ${block.componentId ?? ''}`}</div>;
  }
  const View = variant === 'static' ? entry.Static : entry.Animated;
  return (
    <div className={`nuvra-component nuvra-component-${entry.id}`} data-component-id={entry.id} style={{ width: '100%', height: '100%' }}>
      <View props={props} blockId={block.id} editable={editable} animation={readAnimationIntent(block)} assets={assets} onRequestAsset={onRequestAsset} position={position} variant={variant} />
    </div>
  );
}

// Draws a component's static form into an element at once (image captures
// for exports); false when the component is unknown.
export function renderComponentFallback(componentId: string, props: Props, assets: Record<string, Asset>, element: HTMLElement): boolean {
  if (!getSlideComponent(componentId)) return false;
  const root = createRoot(element);
  flushSync(() => root.render(<SlideComponentView block={{ id: 'fallback', type: 'component', componentId, props }} assets={assets} variant="static" />));
  return true;
}

function prefersReducedMotion(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

// One slide's animation scope: active from half visible until fully out of
// view, so the entrance replays; always active in the presenter.
export function SlideMotionScope({ always = false, children }: { always?: boolean; children: ReactNode }) {
  const host = useRef<HTMLDivElement>(null);
  const [visible, setVisible] = useState(typeof IntersectionObserver === 'undefined');
  const [reducedMotion, setReducedMotion] = useState(prefersReducedMotion);
  const beats = useRef(new Set<AnimationBeat[]>());

  useEffect(() => {
    if (always || !host.current || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      ([entry]) => {
        if (!entry) return;
        if (entry.intersectionRatio >= 0.5) setVisible(true);
        else if (!entry.isIntersecting) setVisible(false);
      },
      { threshold: [0, 0.5] },
    );
    observer.observe(host.current);
    return () => observer.disconnect();
  }, [always]);

  useEffect(() => {
    if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia('(prefers-reduced-motion: reduce)');
    const update = () => setReducedMotion(query.matches);
    query.addEventListener?.('change', update);
    return () => query.removeEventListener?.('change', update);
  }, []);

  const registerBeats = useCallback((list: AnimationBeat[]) => {
    beats.current.add(list);
    return () => {
      beats.current.delete(list);
    };
  }, []);
  const value: MotionContextValue = useMemo(() => ({ active: always || visible, reducedMotion, registerBeats }), [always, visible, reducedMotion, registerBeats]);
  return (
    <div ref={host} className="nuvra-motion-scope" style={{ width: '100%', height: '100%' }}>
      <MotionContext.Provider value={value}>{children}</MotionContext.Provider>
    </div>
  );
}
