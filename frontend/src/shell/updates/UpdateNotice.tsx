// The notice shown while an update is available, being prepared or ready.
import { useUpdates } from './UpdateProvider';
import { updateNotice } from './updateState';
import './updateNotice.css';

export function UpdateNotice() {
  const { status, progress, busy, selfUpdate, install, restart } = useUpdates();
  const notice = updateNotice(status, progress, busy, selfUpdate);
  return (
    <div className="nuvra-update-notice-region" role="status" aria-live="polite">
      {notice && (
        <div className="nuvra-update-notice">
          <div className="nuvra-update-notice__text">
            <strong>{notice.title}</strong>
            <span>{notice.line}</span>
            {notice.progress !== null && (
              <progress className="nuvra-update-notice__bar" max={100} value={notice.progress} aria-label="Progreso de la actualización" />
            )}
          </div>
          <button
            type="button"
            className="nuvra-update-notice__button"
            disabled={notice.action === 'none'}
            onClick={() => void (notice.action === 'restart' ? restart() : notice.action === 'install' ? install() : undefined)}
          >
            {notice.button}
          </button>
        </div>
      )}
    </div>
  );
}
