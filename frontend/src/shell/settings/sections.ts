// The sections of the settings screen, in the order of its side bar.

export type SettingsSectionId = 'account' | 'ai' | 'appearance' | 'personalization' | 'updates';

export interface SettingsSection {
  id: SettingsSectionId;
  label: string;
  description: string;
}

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  { id: 'account', label: 'Cuenta', description: 'Perfil y dispositivo' },
  { id: 'ai', label: 'Inteligencia artificial', description: 'Proveedores y modelos' },
  { id: 'appearance', label: 'Apariencia', description: 'Tema y editor' },
  { id: 'personalization', label: 'Personalización', description: 'Fondos y color' },
  { id: 'updates', label: 'Actualizaciones', description: 'Versiones de Nuvra' },
];

export const DEFAULT_SETTINGS_SECTION: SettingsSectionId = 'account';

// An unknown or missing section opens the account.
export function resolveSection(value: unknown): SettingsSectionId {
  return SETTINGS_SECTIONS.some((section) => section.id === value) ? (value as SettingsSectionId) : DEFAULT_SETTINGS_SECTION;
}

export const accountStatusText = (status: string) => (status === 'active' ? 'Activa' : status);
export const displayNameOr = (name: string | undefined) => (name?.trim() ? name : 'Cuenta Nuvra');
export const emailOr = (email: string | undefined) => (email?.trim() ? email : 'Nuvra Cloud');
// An address in the pieces a line may end between: after its "@" and
// before its dots, hyphens, underscores and plus signs, never inside a name.
export function emailLinePieces(address: string): string[] {
  return address.split(/(?<=@)|(?=[.\-_+])/).filter((piece) => piece !== '');
}
export const deviceNameOr = (name: string | undefined) => (name?.trim() ? name : 'Este equipo');

// The host of the cloud API, for the service card; the address itself is the
// platform's setting.
export function serviceHost(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}

// The service card's line: "de forma segura" only where the link is private
// or encrypted.
export function serviceLine(address: string | null): string {
  if (address === null) return 'Comprobando la conexión…';
  const host = serviceHost(address);
  let secure = false;
  try {
    const url = new URL(address);
    secure = url.protocol === 'https:' || ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);
  } catch {
    secure = false;
  }
  return secure ? `Conectado de forma segura a ${host}.` : `Conectado a ${host} sin cifrar.`;
}

export function defaultCloudAddress(): string {
  const env = (import.meta as { env?: Record<string, string | undefined> }).env;
  return env?.VITE_NUVRA_CLOUD_URL || 'http://127.0.0.1:48740';
}
