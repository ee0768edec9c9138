// What the import worker does with one request, apart from the messaging so
// that it runs in tests with the real converter.
import type { ImportWorkerReply, ImportWorkerRequest } from './importWorkerClient';

type Converter = typeof import('../converter');

export const CONVERTER_START_FAILED = 'El convertidor local no pudo iniciarse.';

const failureText = (error: unknown): string | undefined => {
  if (error && typeof error === 'object') {
    const { code, message } = error as { code?: unknown; message?: unknown };
    if (typeof code === 'string' && code) return code;
    if (typeof message === 'string' && message) return message;
  }
  return undefined;
};

export function createImportHandler(loadConverter: () => Promise<Converter>) {
  let started: Promise<Converter> | undefined;
  return async (request: ImportWorkerRequest): Promise<ImportWorkerReply> => {
    try {
      // Later requests wait on the same start.
      started ??= loadConverter();
      const converter = await started;
      const bytes = new Uint8Array(request.bytes);
      let format: string | undefined;
      try {
        format = converter.formatFromPath(request.name) ?? converter.formatFromBytes(bytes) ?? undefined;
        const markdown = await converter.toMarkdownBytes(bytes, format as Parameters<Converter['toMarkdownBytes']>[1]);
        return { id: request.id, markdown, detectedFormat: format, assetCount: 0 };
      } catch (error) {
        return { id: request.id, detectedFormat: format, assetCount: 0, error: failureText(error) ?? 'unreadable' };
      }
    } catch (error) {
      return { id: request.id, assetCount: 0, error: failureText(error) ?? CONVERTER_START_FAILED };
    }
  };
}
