import type { ReadContext } from './context';
export function readRtf(_b: Uint8Array, _c: ReadContext): void { throw new Error('todo'); }
