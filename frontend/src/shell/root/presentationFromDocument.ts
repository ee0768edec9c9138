// Turning the active document into a presentation: through the backend's
// presentation builder when the platform has the deck studio, else by the
// page's basic conversion; and taking a deck the deck studio made.
import { readNativeJson } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import { normalizeDocumentComponents } from '../../slides/componentDefinitions';
import { effectiveTheme, readPresentationState } from '../../slides/presentationState';
import { toBasicPresentation } from '../../slides/slideModel';
import { rawMessage } from '../../platform/userErrors';

export const BASIC_CONVERSION_STATUS = 'Sin puente nativo: se usó la conversión básica.';
export const GENERATING_STATUS = 'Generando presentación...';
export const GENERATED_STATUS = 'Presentación generada desde el documento.';

export type Serialize = (value: unknown, indent?: number) => Promise<string>;

export interface Conversion {
  // The tab's new document, or none when the backend failed.
  document: NativeDocument | null;
  status: string;
}

const asPresentation = (document: NativeDocument): NativeDocument => normalizeDocumentComponents({ ...document, kind: 'presentation' });

export async function presentationFromDocument(
  document: NativeDocument,
  adapter: Pick<PlatformAdapter, 'capabilities' | 'exports'>,
  serialize: Serialize,
  onStatus: (text: string) => void,
): Promise<Conversion> {
  if (!adapter.capabilities.deckStudio) return { document: toBasicPresentation(document), status: BASIC_CONVERSION_STATUS };
  onStatus(GENERATING_STATUS);
  try {
    const theme = effectiveTheme(readPresentationState(document));
    const [documentJson, themeJson] = await Promise.all([serialize(document), serialize(theme)]);
    const json = await adapter.exports.buildPresentationFromDocument(documentJson, themeJson);
    return { document: asPresentation(readNativeJson(json)), status: GENERATED_STATUS };
  } catch (error) {
    const message = rawMessage(error, String(error));
    return { document: null, status: `No se pudo generar la presentación: ${message}` };
  }
}
