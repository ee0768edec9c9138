// Converts office files, e-books and PDFs to Markdown inside the study import worker.
// Every failure is a ConverterError with one of six codes.
import { CompoundFile, isCompound } from './compound';
import { asConverterError, encrypted, unsupported } from './errors';
import { ReadContext } from './context';
import type { Limits } from './limits';
import { renderMarkdown } from './markdown';
import { FORMAT_IDS, type ConvertedDocument, type FormatId } from './model';
import { formatFromCompound, formatFromPackage, isPdf, isRtf } from './sniff';
import { isZip, ZipPackage } from './zip';
import { readDocx } from './ooxml/docx';
import { readPptx } from './ooxml/pptx';
import { readXlsx } from './ooxml/xlsx';
import { readOdf } from './odf';
import { readEpub } from './epub';
import { readCsv } from './csv';
import { readRtf } from './rtf';
import { readDoc } from './legacy/doc';
import { readPpt } from './legacy/ppt';
import { pdfToMarkdown, type PdfEngine } from './pdf';

export { ConverterError } from './errors';
export type { ConverterErrorCode } from './errors';
export { DEFAULT_LIMITS, LIMIT_NAMES } from './limits';
export type { LimitName, Limits } from './limits';
export { FORMAT_IDS } from './model';
export type * from './model';
export { formatFromBytes, formatFromExtension, formatFromPath } from './sniff';
export type { PdfEngine } from './pdf';

export interface ConvertOptions {
  limits?: Partial<Limits>;
  // Filled with parts that were skipped or recovered, and the pages a PDF needs OCR for.
  report?: ConversionReport;
}

export interface ConversionReport {
  warnings: string[];
  ocrPages: number[];
}

let pdfEngine: PdfEngine | undefined;

// Loads what the PDF road needs; the other formats need nothing loaded.
export async function init(engine?: PdfEngine): Promise<void> {
  if (engine) pdfEngine = engine;
  else if (!pdfEngine) pdfEngine = await (await import('./pdfEngine')).loadPdfEngine();
}

function detect(bytes: Uint8Array, ctx: ReadContext): FormatId {
  if (isZip(bytes)) {
    const format = formatFromPackage(new ZipPackage(bytes, ctx.budget.limits));
    if (!format) throw unsupported('Cannot detect file format');
    return format;
  }
  if (isCompound(bytes)) {
    const file = new CompoundFile(bytes);
    if (file.isEncryptedPackage()) throw encrypted('the package is password-protected');
    const format = formatFromCompound(file);
    if (!format) throw unsupported('Cannot detect file format');
    return format;
  }
  if (isPdf(bytes)) return 'pdf';
  if (isRtf(bytes)) return 'rtf';
  throw unsupported('unrecognized file content: name the format explicitly');
}

function read(bytes: Uint8Array, format: FormatId, ctx: ReadContext): void {
  switch (format) {
    case 'docx': return readDocx(bytes, ctx);
    case 'pptx': return readPptx(bytes, ctx);
    case 'xlsx': return readXlsx(bytes, ctx);
    case 'odt':
    case 'ods':
    case 'odp': return readOdf(bytes, format, ctx);
    case 'epub': return readEpub(bytes, ctx);
    case 'csv': return readCsv(bytes, ctx);
    case 'rtf': return readRtf(bytes, ctx);
    case 'doc': return readDoc(bytes, ctx);
    case 'ppt': return readPpt(bytes, ctx);
    case 'pdf': throw unsupported('PDF converts directly to Markdown; use to_markdown or to_markdown_bytes');
  }
}

function checkFormat(format: FormatId | undefined): void {
  if (format !== undefined && !FORMAT_IDS.includes(format)) throw unsupported(`unknown format ${String(format)}`);
}

function convert(bytes: Uint8Array, format: FormatId | undefined, options: ConvertOptions): ConvertedDocument {
  checkFormat(format);
  const ctx = new ReadContext(options.limits);
  try {
    read(bytes, format ?? detect(bytes, ctx), ctx);
  } catch (error) {
    throw asConverterError(error, '');
  } finally {
    options.report?.warnings.push(...ctx.doc.warnings);
  }
  return ctx.doc;
}

export function toDocument(bytes: Uint8Array, format?: FormatId, options: ConvertOptions = {}): ConvertedDocument {
  return convert(bytes, format, options);
}

// PDF reading goes through an asynchronous engine, so the whole call is asynchronous.
export async function toMarkdownBytes(bytes: Uint8Array, format?: FormatId, options: ConvertOptions = {}): Promise<string> {
  checkFormat(format);
  let chosen = format;
  if (!chosen) {
    try {
      chosen = detect(bytes, new ReadContext(options.limits));
    } catch (error) {
      throw asConverterError(error, '');
    }
  }
  if (chosen === 'pdf') {
    await init();
    try {
      return await pdfToMarkdown(bytes, pdfEngine!, options.report);
    } catch (error) {
      throw asConverterError(error, '');
    }
  }
  return renderMarkdown(convert(bytes, chosen, options));
}
