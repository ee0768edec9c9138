// A button with a panel that opens below it (8 px gap unless told
// otherwise) and closes on Escape or a press outside.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ButtonHTMLAttributes, type HTMLAttributes, type ReactNode } from 'react';
import '../workspace/header/header.css';

interface PopoverState {
  open: boolean;
  setOpen(open: boolean): void;
  gap: number;
}

const PopoverContext = createContext<PopoverState | null>(null);

export interface PopoverProps {
  children: ReactNode;
  gap?: number;
  align?: 'start' | 'end';
  className?: string;
  // Controlled use; uncontrolled without it.
  open?: boolean;
  onOpenChange?(open: boolean): void;
}

export function Popover({ children, gap = 8, align = 'start', className, open: controlled, onOpenChange }: PopoverProps) {
  const [own, setOwn] = useState(false);
  const open = controlled ?? own;
  const root = useRef<HTMLDivElement>(null);
  const setOpen = useCallback(
    (next: boolean) => {
      if (controlled === undefined) setOwn(next);
      onOpenChange?.(next);
    },
    [controlled, onOpenChange],
  );
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && setOpen(false);
    const onDown = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onDown, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onDown, true);
    };
  }, [open, setOpen]);
  const state = useMemo(() => ({ open, setOpen, gap }), [open, setOpen, gap]);
  return (
    <PopoverContext.Provider value={state}>
      <div ref={root} className={className ? `nuvra-popover ${className}` : 'nuvra-popover'} data-align={align} data-open={open ? 'true' : 'false'}>
        {children}
      </div>
    </PopoverContext.Provider>
  );
}

function usePopover(part: string): PopoverState {
  const state = useContext(PopoverContext);
  if (!state) throw new Error(`${part} debe utilizarse dentro de Popover.`);
  return state;
}

export function PopoverButton({ children, className, onClick, ...rest }: ButtonHTMLAttributes<HTMLButtonElement>) {
  const { open, setOpen } = usePopover('PopoverButton');
  return (
    <button
      type="button"
      aria-expanded={open}
      {...rest}
      className={className ? `nuvra-popover__button ${className}` : 'nuvra-popover__button'}
      onClick={(event) => {
        onClick?.(event);
        if (!event.defaultPrevented) setOpen(!open);
      }}
    >
      {children}
    </button>
  );
}

export function PopoverPanel({ children, className, style, ...rest }: HTMLAttributes<HTMLDivElement>) {
  const { open, gap } = usePopover('PopoverPanel');
  if (!open) return null;
  return (
    <div {...rest} className={className ? `nuvra-popover__panel ${className}` : 'nuvra-popover__panel'} style={{ top: `calc(100% + ${gap}px)`, ...style }}>
      {children}
    </div>
  );
}

// Lets an entry close the panel it sits in.
export function usePopoverClose(): () => void {
  const { setOpen } = usePopover('usePopoverClose');
  return useCallback(() => setOpen(false), [setOpen]);
}
