import type { ConversionReport } from './index';
export interface PdfEngine { x: number }
export async function pdfToMarkdown(_b: Uint8Array, _e: PdfEngine, _r?: ConversionReport): Promise<string> { throw new Error('todo'); }
