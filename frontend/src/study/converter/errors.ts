// Failures of the converter: every one carries one of six codes, so the import
// worker can pass the code on unchanged.
import { rawMessage } from '../../platform/userErrors';
import type { LimitName } from './limits';

export type ConverterErrorCode = 'unsupported' | 'malformed' | 'encrypted' | 'resourceLimit' | 'missingPart' | 'io';

export class ConverterError extends Error {
  readonly code: ConverterErrorCode;
  readonly part?: string;
  readonly detail?: string;
  readonly limit?: LimitName;

  constructor(code: ConverterErrorCode, message: string, extra: { part?: string; detail?: string; limit?: LimitName } = {}) {
    super(message);
    this.name = 'ConverterError';
    this.code = code;
    if (extra.part !== undefined) this.part = extra.part;
    if (extra.detail !== undefined) this.detail = extra.detail;
    if (extra.limit !== undefined) this.limit = extra.limit;
  }
}

export const unsupported = (message: string) => new ConverterError('unsupported', message);
export const encrypted = (message = 'file is password-protected') => new ConverterError('encrypted', message);
export const missingPart = (part: string) => new ConverterError('missingPart', `missing part ${part}`, { part });
export const malformed = (part: string, detail: string) =>
  new ConverterError('malformed', `${part ? part + ': ' : ''}${detail}`, { part, detail });
export const resourceLimit = (limit: LimitName, message: string) =>
  new ConverterError('resourceLimit', `${limit}: ${message}`, { limit });

// Only limits and encryption must stop the whole conversion when they happen
// inside a part that could otherwise be skipped.
export function isFatal(error: unknown): boolean {
  return error instanceof ConverterError && (error.code === 'resourceLimit' || error.code === 'encrypted');
}

// Library exceptions become converter errors at the edge of each reader.
export function asConverterError(error: unknown, part: string): ConverterError {
  if (error instanceof ConverterError) return error;
  if (error instanceof RangeError && /call stack|allocation|Array buffer/i.test(error.message)) {
    return new ConverterError('resourceLimit', `resource exhausted reading ${part || 'file'}`);
  }
  return malformed(part, rawMessage(error, String(error)));
}
