import type { ReadContext } from '../context';
export function readPpt(_b: Uint8Array, _c: ReadContext): void { throw new Error('todo'); }
