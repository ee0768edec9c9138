import type { ReadContext } from '../context';
export function readPptx(_bytes: Uint8Array, _ctx: ReadContext): void { throw new Error('todo'); }
