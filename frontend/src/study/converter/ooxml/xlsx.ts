import type { ReadContext } from '../context';
export function readXlsx(_bytes: Uint8Array, _ctx: ReadContext): void { throw new Error('todo'); }
