// Compound (OLE2) files through cfb: streams by name, and the encrypted-package test.
import * as CFB from 'cfb';
import { encrypted, malformed, unsupported } from './errors';

export const isCompound = (b: Uint8Array) =>
  b.length >= 8 && b[0] === 0xd0 && b[1] === 0xcf && b[2] === 0x11 && b[3] === 0xe0 && b[4] === 0xa1 && b[5] === 0xb1 && b[6] === 0x1a && b[7] === 0xe1;

export class CompoundFile {
  private readonly container: CFB.CFB$Container;

  constructor(bytes: Uint8Array) {
    try {
      this.container = CFB.read(bytes, { type: 'array' });
    } catch (error) {
      throw malformed('', `damaged compound file (${error instanceof Error ? error.message : String(error)})`);
    }
  }

  stream(name: string): Uint8Array | undefined {
    const lower = name.toLowerCase();
    for (let i = 0; i < this.container.FileIndex.length; i++) {
      const entry = this.container.FileIndex[i];
      if (entry.type === 2 && entry.name.toLowerCase() === lower && this.container.FullPaths[i].split('/').length <= 3) {
        const content = entry.content as Uint8Array | number[] | undefined;
        if (!content) return new Uint8Array(0);
        return content instanceof Uint8Array ? new Uint8Array(content.buffer, content.byteOffset, content.length) : Uint8Array.from(content);
      }
    }
    return undefined;
  }

  has(name: string): boolean {
    const lower = name.toLowerCase();
    return this.container.FileIndex.some((e) => e.name.toLowerCase() === lower);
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
