// Modal dialog drawn over the page: backdrop and Escape close it when
// dismissible, Tab stays inside, focus returns to where it was.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import '../workspace/setup/setup.css';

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
}

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function Modal({ open, onClose, title, label, eyebrow, description, closeLabel = 'Cerrar diálogo', showClose = true, dismissible = true, actions, children }: ModalProps) {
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
    <div className="nuvra-modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && dismissible && onClose()}>
      <div
        ref={panel}
        className="nuvra-modal-panel"
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        aria-labelledby={title && !label ? titleId : undefined}
        aria-label={label}
        onKeyDown={onKeyDown}
      >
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
        <div className="nuvra-modal-body">{children}</div>
        {actions && <footer className="nuvra-modal-actions">{actions}</footer>}
      </div>
    </div>
  );
}
