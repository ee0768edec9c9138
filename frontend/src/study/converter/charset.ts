// Legacy character sets through the platform's decoders (WHATWG encodings).

const CODEPAGES: Record<number, string> = {
  437: 'ibm866', 708: 'iso-8859-6', 720: 'ibm866', 850: 'windows-1252', 852: 'iso-8859-2', 866: 'ibm866', 874: 'windows-874',
  932: 'shift_jis', 936: 'gbk', 949: 'euc-kr', 950: 'big5', 1200: 'utf-16le', 1201: 'utf-16be',
  1250: 'windows-1250', 1251: 'windows-1251', 1252: 'windows-1252', 1253: 'windows-1253', 1254: 'windows-1254',
  1255: 'windows-1255', 1256: 'windows-1256', 1257: 'windows-1257', 1258: 'windows-1258',
  10000: 'macintosh', 10007: 'x-mac-cyrillic', 20866: 'koi8-r', 21866: 'koi8-u', 28591: 'windows-1252', 28592: 'iso-8859-2',
  28595: 'iso-8859-5', 28597: 'iso-8859-7', 28605: 'iso-8859-15', 65001: 'utf-8',
};

// RTF and Word font charsets to code pages.
const CHARSETS: Record<number, number> = { 0: 1252, 77: 10000, 128: 932, 129: 949, 134: 936, 136: 950, 161: 1253, 162: 1254, 163: 1258, 177: 1255, 178: 1256, 186: 1257, 204: 1251, 222: 874, 238: 1250 };

const decoders = new Map<string, TextDecoder>();

export function decoderFor(codepage: number): TextDecoder {
  const label = CODEPAGES[codepage] ?? 'windows-1252';
  let d = decoders.get(label);
  if (!d) {
    try {
      d = new TextDecoder(label);
    } catch {
      d = new TextDecoder('windows-1252');
    }
    decoders.set(label, d);
  }
  return d;
}

export const codepageForCharset = (charset: number) => CHARSETS[charset];

// Text files of unknown encoding: a byte-order mark decides, else UTF-8 when it decodes cleanly, else Windows-1252.
export function decodeUnknownText(bytes: Uint8Array): string {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return new TextDecoder('utf-8').decode(bytes.subarray(3));
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return decoderFor(1252).decode(bytes);
  }
}
