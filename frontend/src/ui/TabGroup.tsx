// The page's tab widget: a group holding the value and a list of tabs moved
// by arrow keys. What a tab shows lives elsewhere (a ribbon, a screen).
import { createContext, useCallback, useContext, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import './tabs.css';

export type TabOrientation = 'horizontal' | 'vertical';
export type TabAppearance = 'segmented' | 'navigation' | 'workspace';

interface TabGroupContext {
  baseId: string;
  value: string | undefined;
  select(value: string): void;
  orientation: TabOrientation;
  appearance: TabAppearance;
}

const Context = createContext<TabGroupContext | null>(null);

function useGroup(part: string): TabGroupContext {
  const group = useContext(Context);
  if (!group) throw new Error(`${part} debe utilizarse dentro de TabGroup.`);
  return group;
}

// Characters outside letters, digits, "_" and "-" become "-".
export const tabIdPart = (value: string) => value.replace(/[^A-Za-z0-9_-]/g, '-');
export const tabId = (baseId: string, value: string) => `${baseId}-tab-${tabIdPart(value)}`;

// The index reached by a key among the enabled flags, wrapping at both ends.
export function nextEnabledTab(key: string, index: number, enabled: readonly boolean[], orientation: TabOrientation): number | undefined {
  const count = enabled.length;
  if (!enabled.some(Boolean)) return undefined;
  const back = orientation === 'vertical' ? 'ArrowUp' : 'ArrowLeft';
  const forward = orientation === 'vertical' ? 'ArrowDown' : 'ArrowRight';
  const scan = (start: number, step: 1 | -1) => {
    for (let i = 0, at = start; i < count; i++, at = (at + step + count) % count) if (enabled[at]) return at;
    return undefined;
  };
  if (key === back) return scan((index - 1 + count) % count, -1);
  if (key === forward) return scan((index + 1) % count, 1);
  if (key === 'Home') return scan(0, 1);
  if (key === 'End') return scan(count - 1, -1);
  return undefined;
}

export interface TabGroupProps {
  value?: string;
  defaultValue?: string;
  onValueChange?(value: string): void;
  orientation?: TabOrientation;
  appearance?: TabAppearance;
  className?: string;
  children?: ReactNode;
}

export function TabGroup({ value, defaultValue, onValueChange, orientation = 'horizontal', appearance = 'segmented', className, children }: TabGroupProps) {
  const unique = tabIdPart(useId());
  const [own, setOwn] = useState(defaultValue);
  const controlled = value !== undefined;
  const current = controlled ? value : own;
  const latest = useRef(onValueChange);
  latest.current = onValueChange;
  const select = useCallback(
    (next: string) => {
      if (!controlled) setOwn(next);
      latest.current?.(next);
    },
    [controlled],
  );
  return (
    <Context.Provider value={{ baseId: `nuvra-tabs-${unique}`, value: current, select, orientation, appearance }}>
      <div className={['nuvra-tabs', className].filter(Boolean).join(' ')} data-orientation={orientation} data-appearance={appearance}>
        {children}
      </div>
    </Context.Provider>
  );
}

export interface TabListProps {
  'aria-label'?: string;
  className?: string;
  children?: ReactNode;
}

export function TabList({ className, children, ...rest }: TabListProps) {
  const group = useGroup('TabList');
  const list = useRef<HTMLDivElement>(null);
  const indicator = useRef<HTMLSpanElement>(null);

  const tabs = () => [...(list.current?.querySelectorAll<HTMLButtonElement>('[role="tab"]') ?? [])];

  // Without a value the first enabled tab is the active one.
  useLayoutEffect(() => {
    if (group.value !== undefined) return;
    const first = tabs().find((tab) => !tab.disabled);
    if (first?.dataset.value !== undefined) group.select(first.dataset.value);
  });

  useLayoutEffect(() => {
    const mark = indicator.current;
    const active = tabs().find((tab) => tab.dataset.value === group.value);
    if (!mark) return;
    mark.style.opacity = active ? '1' : '0';
    if (!active) return;
    mark.style.transform = `translate(${active.offsetLeft}px, ${active.offsetTop}px)`;
    mark.style.width = `${active.offsetWidth}px`;
    mark.style.height = `${active.offsetHeight}px`;
  });

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const all = tabs();
    const index = all.findIndex((tab) => tab === event.target);
    if (index < 0) return;
    const next = nextEnabledTab(event.key, index, all.map((tab) => !tab.disabled), group.orientation);
    if (next === undefined) return;
    event.preventDefault();
    const target = all[next];
    if (target.dataset.value !== undefined) group.select(target.dataset.value);
    target.focus();
  };

  return (
    <div ref={list} role="tablist" aria-orientation={group.orientation} className={['nuvra-tabs__list', className].filter(Boolean).join(' ')} onKeyDown={onKeyDown} {...rest}>
      {group.appearance !== 'workspace' && <span ref={indicator} className="nuvra-tabs__indicator" aria-hidden="true" />}
      {children}
    </div>
  );
}

export interface TabProps {
  value: string;
  disabled?: boolean;
  title?: string;
  className?: string;
  'data-testid'?: string;
  children?: ReactNode;
}

export function Tab({ value, disabled, title, className, children, ...rest }: TabProps) {
  const group = useGroup('Tab');
  const active = group.value === value;
  return (
    <button
      type="button"
      role="tab"
      id={tabId(group.baseId, value)}
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      disabled={disabled}
      title={title}
      data-value={value}
      data-active={active ? 'true' : 'false'}
      className={['nuvra-tabs__tab', className].filter(Boolean).join(' ')}
      onClick={() => group.select(value)}
      {...rest}
    >
      {children}
    </button>
  );
}
