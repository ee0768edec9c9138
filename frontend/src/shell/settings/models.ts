// How the settings screen reads the model catalog: which providers are
// configured, which models are active or offered, and what a model card shows.
import type { JsonObject, ModelCatalog } from '../../platform/types';

export interface InstallProgress {
  modelId: string;
  stage: string;
  message: string;
  downloaded: number;
  total: number;
  percent: number;
}

export interface CatalogModel {
  id: string;
  name: string;
  provider: string;
  source: string;
  state: string;
  installed: boolean;
  ready: boolean;
  description: string;
  size: string;
  parameters: string;
  contextWindow: number;
  runtime: string;
  license: string;
  downloadable: boolean;
  availability: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function readModel(value: JsonObject): CatalogModel {
  return {
    id: text(value.id),
    name: text(value.name) || text(value.id),
    provider: text(value.provider),
    source: text(value.source),
    state: text(value.state),
    installed: value.installed === true,
    ready: value.ready === true,
    description: text(value.description),
    size: typeof value.size === 'number' ? formatBytes(value.size) : text(value.size),
    parameters: text(value.parameters),
    contextWindow: count(value.contextWindow),
    runtime: text(value.runtime),
    license: text(value.license),
    downloadable: value.downloadable === true,
    availability: text(value.availability),
  };
}

const modelsOf = (catalog: ModelCatalog | null) => (Array.isArray(catalog?.models) ? catalog.models : []).filter((m) => m && typeof m === 'object').map(readModel);

export const activeModels = (catalog: ModelCatalog | null) => modelsOf(catalog).filter((m) => m.installed && m.ready);
export const offeredModels = (catalog: ModelCatalog | null) => modelsOf(catalog).filter((m) => m.source.includes('catalog') && !m.installed);

export function isProviderConfigured(catalog: ModelCatalog | null, providerId: string): boolean {
  const providers = Array.isArray(catalog?.providers) ? catalog.providers : [];
  return providers.some((p) => p && p.id === providerId && p.source === 'api-key');
}

export function readProgress(data: unknown): InstallProgress | null {
  if (!data || typeof data !== 'object') return null;
  const value = data as JsonObject;
  const modelId = text(value.modelId);
  if (!modelId) return null;
  return { modelId, stage: text(value.stage), message: text(value.message), downloaded: count(value.downloaded), total: count(value.total), percent: count(value.percent) };
}

export function formatBytes(bytes: number): string {
  if (!(bytes > 0)) return '0 MB';
  const units = ['B', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit === 3 ? `${value.toFixed(1)} GB` : `${Math.round(value)} ${units[unit]}`;
}

const thousands = new Intl.NumberFormat('es-MX');

export function modelDetails(model: CatalogModel): string {
  return [model.size, model.parameters, model.contextWindow > 0 ? `${thousands.format(model.contextWindow)} tokens` : '', model.license].filter(Boolean).join(' · ');
}

export const modelDescription = (model: CatalogModel) => model.description || 'Modelo local para el copiloto de Nuvra.';

export type ModelActionKind = 'ready' | 'available' | 'comingSoon' | 'pause' | 'download';

export interface ModelCardView {
  action: ModelActionKind;
  actionLabel: string;
  removable: boolean;
}

const ACTION_LABELS: Record<ModelActionKind, string> = {
  ready: 'Listo',
  available: 'Disponible',
  comingSoon: 'Próximamente',
  pause: 'Pausar',
  download: 'Descargar',
};

export function modelCard(model: CatalogModel, installingId: string): ModelCardView {
  let action: ModelActionKind;
  if (model.installed && model.ready) action = 'ready';
  else if (model.runtime === 'managed' && model.state === 'available') action = 'available';
  else if (!model.downloadable || model.availability === 'comingSoon') action = 'comingSoon';
  else if (installingId === model.id) action = 'pause';
  else action = 'download';
  return { action, actionLabel: ACTION_LABELS[action], removable: model.ready && model.provider === 'nuvra' };
}

export interface ProgressView {
  message: string;
  percentText: string;
  percent: number;
  label: string;
  sizeLine: string | null;
}

export function progressView(model: CatalogModel, progress: InstallProgress): ProgressView {
  const percent = Math.max(0, Math.min(100, Math.round(progress.percent)));
  return {
    message: progress.message,
    percentText: percent === 0 ? 'Preparando' : `${percent}%`,
    percent,
    label: `Descarga de ${model.name}`,
    sizeLine: progress.total > 0 ? `${formatBytes(progress.downloaded)} de ${formatBytes(progress.total)}` : null,
  };
}

export function aiBadge(catalog: ModelCatalog | null, desktop: boolean, configuredProviders: number): string {
  if (desktop) return `${activeModels(catalog).length} listos`;
  return `${configuredProviders} ${configuredProviders === 1 ? 'proveedor' : 'proveedores'}`;
}
