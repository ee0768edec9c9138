import type { PdfEngine } from './pdf'; export async function loadPdfEngine(): Promise<PdfEngine> { return { x: 1 }; }
