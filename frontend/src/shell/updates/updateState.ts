// The page's view of the self-updater: failure texts, progress from the
// download events and what the update notice shows.
import type { UpdateStatus } from '../../platform/types';
import { rawMessage } from '../../platform/userErrors';

export const UPDATER_EVENTS = {
  checkStarted: 'updater:check-started',
  updateAvailable: 'updater:update-available',
  noUpdate: 'updater:no-update',
  downloadProgress: 'updater:download-progress',
  verifying: 'updater:verifying',
  installing: 'updater:installing',
  updateReady: 'updater:update-ready',
  error: 'updater:error',
} as const;

// Every event but the progress one means "read the status again".
export const STATUS_EVENTS = [
  UPDATER_EVENTS.checkStarted,
  UPDATER_EVENTS.updateAvailable,
  UPDATER_EVENTS.noUpdate,
  UPDATER_EVENTS.verifying,
  UPDATER_EVENTS.installing,
  UPDATER_EVENTS.updateReady,
  UPDATER_EVENTS.error,
];

export const FALLBACK_FAILURE = 'No fue posible completar la actualización.';
export const RESTART_STALLED =
  'La aplicación no se reinició por sí sola. Ciérrala y vuelve a abrirla manualmente. Si el problema continúa, comparte con soporte el archivo de registro del actualizador que está en la carpeta temporal del sistema.';

export const DEFAULT_UPDATE_STATUS: UpdateStatus = { configured: true, currentVersion: '', channel: 'stable', state: '', available: false };

export function failureText(error: unknown): string {
  return rawMessage(error, FALLBACK_FAILURE);
}

export function failedStatus(previous: UpdateStatus | null, text: string): UpdateStatus {
  return { ...(previous ?? DEFAULT_UPDATE_STATUS), state: 'error', error: text };
}

export function progressFromEvent(data: unknown): number {
  const value = data && typeof data === 'object' ? (data as { written?: unknown; total?: unknown }) : {};
  const written = Number(value.written);
  const total = Number(value.total);
  if (!(total > 0) || !Number.isFinite(written)) return 0;
  return Math.max(0, Math.min(100, Math.round((written / total) * 100)));
}

export type NoticeAction = 'install' | 'restart' | 'none';

export interface UpdateNoticeModel {
  title: string;
  line: string;
  button: string;
  action: NoticeAction;
  progress: number | null;
}

const SHOWN_STATES = new Set(['available', 'downloading', 'verifying', 'installing', 'ready']);
const WORKING_STATES = new Set(['downloading', 'verifying', 'installing']);

export function updateNotice(status: UpdateStatus | null, progress: number | null, busy: boolean, selfUpdate: boolean): UpdateNoticeModel | null {
  if (!selfUpdate || !status?.available || !SHOWN_STATES.has(status.state)) return null;
  if (status.state === 'ready') return { title: 'Actualización lista', line: 'Reinicia para aplicar los cambios.', button: 'Reiniciar', action: 'restart', progress: null };
  const version = typeof status.availableVersion === 'string' ? status.availableVersion : '';
  const title = `Nuvra ${version} disponible`;
  if (WORKING_STATES.has(status.state) || busy) {
    const known = progress !== null && progress !== undefined;
    return { title, line: `Preparando la actualización${known ? ` · ${progress}%` : ''}`, button: 'Instalando', action: 'none', progress: known ? progress : null };
  }
  return { title, line: 'Descárgala de forma segura en segundo plano.', button: 'Instalar', action: 'install', progress: null };
}
