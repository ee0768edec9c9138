// What the updates section shows for an update status.
import type { UpdateStatus } from '../../platform/types';

export interface UpdateSectionView {
  badge: string;
  title: string;
  description: string;
  showProgress: boolean;
  button: { label: string; action: 'restart' | 'install' | 'check'; disabled: boolean };
}

const BUSY_STATES = new Set(['checking', 'downloading', 'verifying', 'installing']);

function stateTexts(status: UpdateStatus | null, progress: number | null): [string, string] {
  const version = typeof status?.availableVersion === 'string' ? status.availableVersion : '';
  switch (status?.state) {
    case 'checking':
      return ['Buscando actualizaciones', 'Consultando de forma segura Nuvra Cloud…'];
    case 'available':
      return [`Nuvra ${version} está disponible`, 'Puedes descargarla y prepararla sin interrumpir tu documento actual.'];
    case 'downloading':
      return ['Descargando actualización', `La descarga se verificará antes de instalarse${progress !== null ? ` · ${progress}%` : ''}.`];
    case 'verifying':
      return ['Verificando firma', 'Comprobando que la actualización fue publicada por Nuvra.'];
    case 'installing':
      return ['Preparando instalación', 'Nuvra está dejando la nueva versión lista para reiniciar.'];
    case 'ready':
      return ['Actualización lista', 'Reinicia Nuvra para aplicar la nueva versión.'];
    case 'error':
      return ['No se pudo comprobar', 'Revisa tu conexión e inténtalo nuevamente.'];
    default:
      return ['Tu aplicación está al día', 'Nuvra comprobará automáticamente si existe una versión nueva.'];
  }
}

export function updateSectionView(status: UpdateStatus | null, progress: number | null, providerBusy: boolean): UpdateSectionView {
  const state = status?.state ?? '';
  const busy = providerBusy || BUSY_STATES.has(state);
  const [title, stateDescription] = stateTexts(status, progress);
  const errorText = typeof status?.error === 'string' && status.error.trim() ? status.error : '';
  const channel = status?.channel === 'beta' ? 'beta' : 'estable';
  const disabled = busy || status?.configured === false;
  let button: UpdateSectionView['button'];
  if (state === 'ready') button = { label: 'Reiniciar ahora', action: 'restart', disabled };
  else if (state === 'available') button = { label: 'Instalar actualización', action: 'install', disabled };
  else button = { label: busy ? 'Buscando…' : state === 'error' ? 'Reintentar' : 'Buscar ahora', action: 'check', disabled };
  return {
    badge: `v${status?.currentVersion || '0.1.0'} · ${channel}`,
    title,
    description: errorText || stateDescription,
    showProgress: busy && progress !== null && state !== 'checking',
    button,
  };
}
