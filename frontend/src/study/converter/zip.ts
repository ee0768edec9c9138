// ZIP packages read from bytes. Entries inflate in small steps so the entry and
// package budgets are checked against bytes actually produced.
import { Inflate } from 'fflate';
import { rawMessage } from '../../platform/userErrors';
import { ConverterError, encrypted, malformed, resourceLimit } from './errors';
import type { Limits } from './limits';

export interface ZipEntry {
  name: string;
  method: number;
  flags: number;
  compressedSize: number;
  declaredSize: number;
  localOffset: number;
}

const STEP = 16 * 1024;
const u16 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const u32 = (b: Uint8Array, o: number) => (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16)) + b[o + 3] * 0x1000000;
const u64 = (b: Uint8Array, o: number) => u32(b, o) + u32(b, o + 4) * 0x100000000;

export const isZip = (b: Uint8Array) => b.length >= 4 && b[0] === 0x50 && b[1] === 0x4b && (b[2] === 3 || b[2] === 5) && (b[3] === 4 || b[3] === 6);

export class ZipPackage {
  readonly entries = new Map<string, ZipEntry>();
  private readonly lowerNames = new Map<string, string>();
  private used = 0;
  private readonly cache = new Map<string, Uint8Array>();

  constructor(private readonly bytes: Uint8Array, private readonly limits: Limits) {
    this.readDirectory();
  }

  private readDirectory(): void {
    const b = this.bytes;
    let eocd = -1;
    for (let i = b.length - 22; i >= Math.max(0, b.length - 22 - 0xffff); i--) {
      if (b[i] === 0x50 && b[i + 1] === 0x4b && b[i + 2] === 5 && b[i + 3] === 6) { eocd = i; break; }
    }
    if (eocd < 0) throw malformed('', 'not a ZIP package or its central directory is missing');
    let dirOffset = u32(b, eocd + 16);
    let dirSize = u32(b, eocd + 12);
    const locator = eocd - 20;
    if (locator >= 0 && u32(b, locator) === 0x07064b50) {
      const z64 = u64(b, locator + 8);
      if (z64 + 56 <= b.length && u32(b, z64) === 0x06064b50) {
        dirSize = u64(b, z64 + 40);
        dirOffset = u64(b, z64 + 48);
      }
    }
    if (dirOffset + dirSize > b.length) throw malformed('', 'central directory lies outside the file');
    let p = dirOffset;
    const end = dirOffset + dirSize;
    while (p + 46 <= end && u32(b, p) === 0x02014b50) {
      if (this.entries.size >= this.limits.max_entry_count) throw resourceLimit('max_entry_count', 'too many entries in the package');
      const flags = u16(b, p + 8);
      const method = u16(b, p + 10);
      let compressedSize = u32(b, p + 20);
      let declaredSize = u32(b, p + 24);
      const nameLen = u16(b, p + 28);
      const extraLen = u16(b, p + 30);
      const commentLen = u16(b, p + 32);
      let localOffset = u32(b, p + 42);
      const nameBytes = b.subarray(p + 46, p + 46 + nameLen);
      const name = new TextDecoder(flags & 0x800 ? 'utf-8' : 'utf-8').decode(nameBytes);
      // ZIP64 sizes live in the extra field.
      let x = p + 46 + nameLen;
      const xEnd = x + extraLen;
      while (x + 4 <= xEnd) {
        const id = u16(b, x);
        const size = u16(b, x + 2);
        if (id === 1) {
          let q = x + 4;
          if (declaredSize === 0xffffffff) { declaredSize = u64(b, q); q += 8; }
          if (compressedSize === 0xffffffff) { compressedSize = u64(b, q); q += 8; }
          if (localOffset === 0xffffffff) localOffset = u64(b, q);
        }
        x += 4 + size;
      }
      const entry = { name, method, flags, compressedSize, declaredSize, localOffset };
      const clean = name.replace(/^\/+/, '');
      if (!this.entries.has(clean)) {
        this.entries.set(clean, entry);
        this.lowerNames.set(clean.toLowerCase(), clean);
      }
      p += 46 + nameLen + extraLen + commentLen;
    }
  }

  // Exact name first, then the same name in another letter case (packages written by hand vary).
  resolve(name: string): string | undefined {
    const clean = name.replace(/^\/+/, '');
    if (this.entries.has(clean)) return clean;
    return this.lowerNames.get(clean.toLowerCase());
  }

  has(name: string): boolean {
    return this.resolve(name) !== undefined;
  }

  names(): string[] {
    return [...this.entries.keys()];
  }

  read(name: string): Uint8Array | undefined {
    const key = this.resolve(name);
    if (key === undefined) return undefined;
    const hit = this.cache.get(key);
    if (hit) return hit;
    const entry = this.entries.get(key)!;
    const data = this.inflate(entry);
    this.cache.set(key, data);
    return data;
  }

  readText(name: string): string | undefined {
    const data = this.read(name);
    if (!data) return undefined;
    if (data[0] === 0xef && data[1] === 0xbb && data[2] === 0xbf) return new TextDecoder().decode(data.subarray(3));
    if ((data[0] === 0xff && data[1] === 0xfe) || (data[0] === 0xfe && data[1] === 0xff)) {
      return new TextDecoder(data[0] === 0xff ? 'utf-16le' : 'utf-16be').decode(data.subarray(2));
    }
    return new TextDecoder().decode(data);
  }

  private inflate(entry: ZipEntry): Uint8Array {
    const b = this.bytes;
    if (entry.flags & 1) throw encrypted(`entry ${entry.name} is encrypted`);
    if (entry.declaredSize > this.limits.max_entry_bytes) {
      throw resourceLimit('max_entry_bytes', `entry ${entry.name} declares more than the entry limit`);
    }
    const o = entry.localOffset;
    if (o + 30 > b.length || u32(b, o) !== 0x04034b50) throw malformed(entry.name, 'bad local header');
    const start = o + 30 + u16(b, o + 26) + u16(b, o + 28);
    const stop = Math.min(b.length, start + entry.compressedSize);
    if (start > b.length) throw malformed(entry.name, 'entry data lies outside the file');
    const remaining = this.limits.max_total_bytes - this.used;
    const cap = Math.min(this.limits.max_entry_bytes, remaining);
    const overflow = () =>
      cap < this.limits.max_entry_bytes
        ? resourceLimit('max_total_bytes', "exceeds the archive's remaining decompression budget")
        : resourceLimit('max_entry_bytes', `entry ${entry.name} yields more than the entry limit`);

    if (entry.method === 0) {
      const size = stop - start;
      if (size > cap) throw overflow();
      this.used += size;
      return b.subarray(start, stop);
    }
    if (entry.method !== 8) throw new ConverterError('unsupported', `entry ${entry.name} uses compression method ${entry.method}`);

    const chunks: Uint8Array[] = [];
    let produced = 0;
    let done = false;
    const inflater = new Inflate((chunk, final) => {
      produced += chunk.length;
      if (produced > cap) throw overflow();
      chunks.push(chunk);
      if (final) done = true;
    });
    try {
      for (let p = start; p < stop && !done; p += STEP) {
        const end = Math.min(stop, p + STEP);
        inflater.push(b.subarray(p, end), end === stop);
      }
      if (!done) inflater.push(new Uint8Array(0), true);
    } catch (error) {
      if (error instanceof ConverterError) throw error;
      throw malformed(entry.name, `damaged compressed data (${rawMessage(error, String(error))})`);
    }
    this.used += produced;
    if (chunks.length === 1) return chunks[0];
    const out = new Uint8Array(produced);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }
}
