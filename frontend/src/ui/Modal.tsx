// Modal dialog drawn over the page (or over one area of it): backdrop and
// Escape close it when dismissible, Tab stays inside, focus returns to where
// it was.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import './modal.css';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title?: string;
  label?: string;
  eyebrow?: string;
  description?: ReactNode;
  closeLabel?: string;
  showClose?: boolean;
  dismissible?: boolean;
  actions?: ReactNode;
  children?: ReactNode;
  role?: 'dialog' | 'alertdialog';
  // A dialog that draws its own card: its class, with the children straight inside.
  card?: string;
  // Whether a press on the backdrop closes it (a form keeps its input when it does not).
  backdropCloses?: boolean;
  // 'area': the backdrop covers the nearest positioned ancestor instead of the page.
  cover?: 'page' | 'area';
  // Escape is taken on the window's capture phase, before any other key
  // handler sees it: for a dialog over a surface that reads keys itself.
  captureEscape?: boolean;
}

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function Modal({
  open,
  onClose,
  title,
  label,
  eyebrow,
  description,
  closeLabel = 'Cerrar diálogo',
  showClose = true,
  dismissible = true,
  actions,
  children,
  role = 'dialog',
  card,
  backdropCloses = true,
  cover = 'page',
  captureEscape = false,
}: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement as HTMLElement | null;
    const frame = requestAnimationFrame(() => (panel.current?.querySelector<HTMLElement>('[data-autofocus]') ?? panel.current)?.focus());
    return () => {
      cancelAnimationFrame(frame);
      before?.focus?.();
    };
  }, [open]);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useEffect(() => {
    if (!open || !captureEscape || !dismissible) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      latestClose.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, captureEscape, dismissible]);
  if (!open) return null;

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape' && dismissible) {
      event.stopPropagation();
      onClose();
    } else if (event.key === 'Tab' && panel.current) {
      const items = Array.from(panel.current.querySelectorAll<HTMLElement>(FOCUSABLE));
      event.preventDefault();
      if (!items.length) return panel.current.focus();
      const at = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : (at + 1) % items.length;
      items[next].focus();
    }
  };

  return (
    <div className={cover === 'area' ? 'nuvra-modal-backdrop nuvra-modal-backdrop--area' : 'nuvra-modal-backdrop'} onMouseDown={(e) => e.target === e.currentTarget && dismissible && backdropCloses && onClose()}>
      <div
        ref={panel}
        className={card ? `nuvra-modal-card ${card}` : 'nuvra-modal-panel'}
        role={role}
        aria-modal="true"
        tabIndex={-1}
        aria-labelledby={title && !label ? titleId : undefined}
        aria-label={label}
        onKeyDown={onKeyDown}
      >
        {(eyebrow || title || description || showClose) && (
          <header className="nuvra-modal-header">
            {eyebrow && <p className="nuvra-modal-eyebrow">{eyebrow}</p>}
            {title && <h2 id={titleId}>{title}</h2>}
            {description && <div className="nuvra-modal-description">{description}</div>}
            {showClose && (
              <button type="button" className="nuvra-modal-close" aria-label={closeLabel} onClick={onClose}>
                Cerrar
              </button>
            )}
          </header>
        )}
        {card ? children : <div className="nuvra-modal-body">{children}</div>}
        {actions && <footer className="nuvra-modal-actions">{actions}</footer>}
      </div>
    </div>
  );
}
