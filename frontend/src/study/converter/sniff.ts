// Format ids from names and from content.
import { CompoundFile, isCompound } from './compound';
import { DEFAULT_LIMITS } from './limits';
import type { FormatId } from './model';
import { isZip, ZipPackage } from './zip';

const EXTENSIONS: Record<string, FormatId> = {
  doc: 'doc', dot: 'doc',
  docx: 'docx', docm: 'docx', dotx: 'docx', dotm: 'docx',
  odt: 'odt', ott: 'odt',
  pdf: 'pdf',
  ppt: 'ppt', pps: 'ppt', pot: 'ppt',
  pptx: 'pptx', pptm: 'pptx', ppsx: 'pptx', ppsm: 'pptx', potx: 'pptx',
  rtf: 'rtf',
  epub: 'epub',
  // Legacy and binary workbooks are named as workbooks; the reader says why it cannot read them.
  xlsx: 'xlsx', xlsm: 'xlsx', xltx: 'xlsx', xltm: 'xlsx', xlsb: 'xlsx', xls: 'xlsx',
  ods: 'ods', ots: 'ods',
  odp: 'odp', otp: 'odp',
  csv: 'csv',
};

export function formatFromExtension(extension: string): FormatId | undefined {
  const key = extension.trim().replace(/^\.+/, '').toLowerCase();
  return Object.prototype.hasOwnProperty.call(EXTENSIONS, key) ? EXTENSIONS[key] : undefined;
}

export function formatFromPath(path: string): FormatId | undefined {
  const name = path.split(/[\\/]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  return dot < 0 ? undefined : formatFromExtension(name.slice(dot + 1));
}

const ODF_TYPES: Record<string, FormatId> = {
  'application/vnd.oasis.opendocument.text': 'odt',
  'application/vnd.oasis.opendocument.text-template': 'odt',
  'application/vnd.oasis.opendocument.spreadsheet': 'ods',
  'application/vnd.oasis.opendocument.spreadsheet-template': 'ods',
  'application/vnd.oasis.opendocument.presentation': 'odp',
  'application/vnd.oasis.opendocument.presentation-template': 'odp',
  'application/epub+zip': 'epub',
};

export function formatFromPackage(zip: ZipPackage): FormatId | undefined {
  if (zip.has('[Content_Types].xml')) {
    if (zip.has('word/document.xml')) return 'docx';
    if (zip.has('ppt/presentation.xml')) return 'pptx';
    if (zip.has('xl/workbook.xml') || zip.has('xl/workbook.bin')) return 'xlsx';
    const types = zip.readText('[Content_Types].xml') ?? '';
    if (/wordprocessingml\.document|ms-word\.document|wordprocessingml\.template|ms-word\.template/i.test(types)) return 'docx';
    if (/presentationml\.(presentation|slideshow|template)|ms-powerpoint\.(presentation|slideshow|template)/i.test(types)) return 'pptx';
    if (/spreadsheetml\.(sheet|template)|ms-excel\.(sheet|template)/i.test(types)) return 'xlsx';
  }
  if (zip.has('mimetype')) {
    const type = new TextDecoder().decode(zip.read('mimetype')).trim();
    if (ODF_TYPES[type]) return ODF_TYPES[type];
  }
  if (zip.has('META-INF/manifest.xml')) {
    const manifest = zip.readText('META-INF/manifest.xml') ?? '';
    const root = /<manifest:file-entry\b[^>]*\bmanifest:full-path="\/"[^>]*>/.exec(manifest)?.[0] ?? '';
    const type = /manifest:media-type="([^"]*)"/.exec(root)?.[1];
    if (type && ODF_TYPES[type]) return ODF_TYPES[type];
  }
  if (zip.has('META-INF/container.xml')) return 'epub';
  return undefined;
}

export function isPdf(bytes: Uint8Array): boolean {
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 1024));
  return head.includes('%PDF-');
}

export function isRtf(bytes: Uint8Array): boolean {
  let i = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  while (i < bytes.length && (bytes[i] === 0x20 || bytes[i] === 0x09 || bytes[i] === 0x0a || bytes[i] === 0x0d)) i++;
  return new TextDecoder('latin1').decode(bytes.subarray(i, i + 5)) === '{\\rtf';
}

export function formatFromCompound(file: CompoundFile): FormatId | undefined {
  if (file.stream('WordDocument')) return 'doc';
  if (file.stream('PowerPoint Document')) return 'ppt';
  if (file.stream('Workbook') || file.stream('Book')) return 'xlsx';
  return undefined;
}

export function formatFromBytes(bytes: Uint8Array): FormatId | undefined {
  try {
    if (isZip(bytes)) return formatFromPackage(new ZipPackage(bytes, { ...DEFAULT_LIMITS }));
    if (isCompound(bytes)) return formatFromCompound(new CompoundFile(bytes));
  } catch {
    return undefined;
  }
  if (isPdf(bytes)) return 'pdf';
  if (isRtf(bytes)) return 'rtf';
  return undefined;
}
