// Compound (OLE2) files: our own small reader of the sector tables and the top-level
// directory. Chains are followed with a visited set, so loops in a damaged file end,
// and no stream is larger than the sectors the file really has.
import { encrypted, malformed, unsupported } from './errors';

export const isCompound = (b: Uint8Array) =>
  b.length >= 8 && b[0] === 0xd0 && b[1] === 0xcf && b[2] === 0x11 && b[3] === 0xe0 && b[4] === 0xa1 && b[5] === 0xb1 && b[6] === 0x1a && b[7] === 0xe1;

const END = 0xfffffffe;
const FREE = 0xffffffff;

interface Entry {
  name: string;
  type: number;
  start: number;
  size: number;
}

export class CompoundFile {
  private readonly view: DataView;
  private readonly sectorSize: number;
  private readonly fat: Uint32Array;
  private readonly top = new Map<string, Entry>();
  private miniFat?: Uint32Array;
  private miniStream?: Uint8Array;
  private readonly root: Entry;
  private readonly miniCutoff: number;

  constructor(private readonly bytes: Uint8Array) {
    if (!isCompound(bytes) || bytes.length < 512) throw malformed('', 'damaged compound file (header)');
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const shift = this.u16(0x1e);
    if (shift !== 9 && shift !== 12) throw malformed('', 'damaged compound file (sector size)');
    this.sectorSize = 1 << shift;
    this.miniCutoff = this.u32(0x38) || 4096;
    const sectors = Math.floor((bytes.length - this.sectorSize) / this.sectorSize) + 1;

    // The sector allocation table's own sectors: 109 in the header, the rest in a chain of extension sectors.
    const fatSectors: number[] = [];
    for (let i = 0; i < 109; i++) {
      const s = this.u32(0x4c + i * 4);
      if (s !== FREE && s !== END) fatSectors.push(s);
    }
    let difat = this.u32(0x44);
    const seen = new Set<number>();
    const perSector = this.sectorSize / 4 - 1;
    while (difat !== END && difat !== FREE && difat < sectors && !seen.has(difat)) {
      seen.add(difat);
      const base = this.offset(difat);
      for (let i = 0; i < perSector; i++) {
        const s = this.u32(base + i * 4);
        if (s !== FREE && s !== END) fatSectors.push(s);
      }
      difat = this.u32(base + perSector * 4);
    }
    const fat = new Uint32Array(Math.min(fatSectors.length, sectors) * (this.sectorSize / 4));
    fatSectors.slice(0, sectors).forEach((s, k) => {
      const base = this.offset(s);
      if (base + this.sectorSize > bytes.length) return;
      for (let i = 0; i < this.sectorSize / 4; i++) fat[k * (this.sectorSize / 4) + i] = this.u32(base + i * 4);
    });
    this.fat = fat;

    const dir = this.chain(this.u32(0x30), this.fat, this.sectorSize, (s) => this.sectorBytes(s));
    const entries: { entry: Entry; left: number; right: number; child: number }[] = [];
    for (let p = 0; p + 128 <= dir.length; p += 128) {
      const nameLength = Math.min(64, dir[p + 0x40] | (dir[p + 0x41] << 8));
      const name = new TextDecoder('utf-16le').decode(dir.subarray(p, p + Math.max(0, nameLength - 2)));
      const d = new DataView(dir.buffer, dir.byteOffset + p, 128);
      entries.push({
        entry: { name, type: dir[p + 0x42], start: d.getUint32(0x74, true), size: d.getUint32(0x78, true) },
        left: d.getUint32(0x44, true),
        right: d.getUint32(0x48, true),
        child: d.getUint32(0x4c, true),
      });
    }
    if (!entries.length || entries[0].entry.type !== 5) throw malformed('', 'damaged compound file (no root entry)');
    this.root = entries[0].entry;
    // Names directly under the root: its child and that child's siblings.
    const stack = [entries[0].child];
    const visited = new Set<number>();
    while (stack.length) {
      const id = stack.pop()!;
      if (id >= entries.length || visited.has(id)) continue;
      visited.add(id);
      const e = entries[id];
      if (!this.top.has(e.entry.name.toLowerCase())) this.top.set(e.entry.name.toLowerCase(), e.entry);
      stack.push(e.left, e.right);
    }
  }

  private u16(o: number) { return this.view.getUint16(o, true); }
  private u32(o: number) { return o + 4 <= this.view.byteLength ? this.view.getUint32(o, true) : END; }
  private offset(sector: number) { return (sector + 1) * this.sectorSize; }

  private sectorBytes(sector: number): Uint8Array | undefined {
    const start = this.offset(sector);
    if (start >= this.bytes.length) return undefined;
    return this.bytes.subarray(start, Math.min(start + this.sectorSize, this.bytes.length));
  }

  private chain(start: number, table: Uint32Array, _size: number, sector: (n: number) => Uint8Array | undefined, limit = Infinity): Uint8Array {
    const parts: Uint8Array[] = [];
    const seen = new Set<number>();
    let total = 0;
    let s = start;
    while (s !== END && s !== FREE && s < table.length && !seen.has(s) && total < limit) {
      seen.add(s);
      const part = sector(s);
      if (!part) break;
      parts.push(part);
      total += part.length;
      s = table[s];
    }
    const out = new Uint8Array(Math.min(total, limit));
    let at = 0;
    for (const part of parts) {
      const take = Math.min(part.length, out.length - at);
      out.set(part.subarray(0, take), at);
      at += take;
      if (at >= out.length) break;
    }
    return out;
  }

  stream(name: string): Uint8Array | undefined {
    const entry = this.top.get(name.toLowerCase());
    if (!entry || entry.type !== 2) return undefined;
    if (entry.size < this.miniCutoff) {
      if (!this.miniStream) {
        this.miniStream = this.chain(this.root.start, this.fat, this.sectorSize, (s) => this.sectorBytes(s), this.root.size);
        const table = this.chain(this.u32(0x3c), this.fat, this.sectorSize, (s) => this.sectorBytes(s));
        this.miniFat = new Uint32Array(table.buffer, table.byteOffset, table.length >> 2);
      }
      const mini = this.miniStream;
      return this.chain(entry.start, this.miniFat!, 64, (s) => (s * 64 < mini.length ? mini.subarray(s * 64, Math.min(s * 64 + 64, mini.length)) : undefined), entry.size);
    }
    return this.chain(entry.start, this.fat, this.sectorSize, (s) => this.sectorBytes(s), entry.size);
  }

  has(name: string): boolean {
    return this.top.has(name.toLowerCase());
  }

  // An Office Open XML file saved with a password is a compound file with these two streams.
  isEncryptedPackage(): boolean {
    return this.has('EncryptionInfo') && this.has('EncryptedPackage');
  }
}

export function refuseCompoundAsPackage(bytes: Uint8Array): void {
  if (!isCompound(bytes)) return;
  const file = new CompoundFile(bytes);
  if (file.isEncryptedPackage()) throw encrypted('the package is password-protected');
  throw unsupported('OLE compound document where an OOXML package was expected (legacy binary format?)');
}
