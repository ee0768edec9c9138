import type { ReadContext } from './context';
import type { FormatId } from './model';
export function readOdf(_b: Uint8Array, _f: FormatId, _c: ReadContext): void { throw new Error('todo'); }
