// The failure the user just caused, where they look: a notice at the foot
// of the window, read out by screen readers, with the technical text behind
// "Detalles".
import { useEffect, useState } from 'react';
import type { UserError } from '../../platform/userErrors';
import './errorNotice.css';

export interface ErrorNoticeProps {
  notice: UserError | null;
  onDismiss(): void;
}

export function ErrorNotice({ notice, onDismiss }: ErrorNoticeProps) {
  const [open, setOpen] = useState(false);
  useEffect(() => setOpen(false), [notice]);
  return (
    <div className="nuvra-error-notice-region" role="alert" aria-live="assertive">
      {notice ? (
        <div className="nuvra-error-notice" data-testid="error-notice">
          <p className="nuvra-error-notice__message">{notice.message}</p>
          {notice.detail ? (
            <>
              <button type="button" className="nuvra-error-notice__toggle" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
                Detalles
              </button>
              {open ? <pre className="nuvra-error-notice__detail">{notice.detail}</pre> : null}
            </>
          ) : null}
          <button type="button" className="nuvra-error-notice__close" aria-label="Cerrar aviso" onClick={onDismiss}>
            ×
          </button>
        </div>
      ) : null}
    </div>
  );
}
