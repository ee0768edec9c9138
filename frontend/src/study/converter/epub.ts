// EPUB books: the container's root file, its manifest and spine give the chapters in reading order.
import type { ReadContext } from './context';
import { encrypted, malformed, missingPart } from './errors';
import { HtmlConverter } from './html';
import { openPackage, resolvePart, skippable, xmlPart } from './package';
import { attr, descendants } from './xml';

export function readEpub(bytes: Uint8Array, ctx: ReadContext): void {
  const zip = openPackage(bytes, ctx);
  const container = xmlPart(zip, 'META-INF/container.xml', ctx);
  if (!container) throw missingPart('META-INF/container.xml');
  const rootPath = attr(descendants(container, 'rootfile')[0], 'full-path');
  if (!rootPath) throw malformed('META-INF/container.xml', 'no root file');
  const opf = xmlPart(zip, rootPath, ctx);
  if (!opf) throw missingPart(rootPath);
  const manifest = new Map<string, { href: string; type: string }>();
  for (const item of descendants(opf, 'item')) {
    const id = attr(item, 'id');
    const href = attr(item, 'href');
    if (id && href) manifest.set(id, { href: resolvePart(rootPath, href), type: attr(item, 'media-type') ?? '' });
  }
  // Chapters listed as encrypted (other than obfuscated fonts) cannot be read.
  const locked = new Set<string>();
  const encryption = skippable(ctx, 'META-INF/encryption.xml', 'skipping corrupt part', () => xmlPart(zip, 'META-INF/encryption.xml', ctx));
  for (const data of encryption ? descendants(encryption, 'EncryptedData') : []) {
    const method = attr(descendants(data, 'EncryptionMethod')[0], 'Algorithm') ?? '';
    const uri = attr(descendants(data, 'CipherReference')[0], 'URI');
    if (uri && !/embedding|obfuscation/i.test(method)) locked.add(resolvePart('', uri));
  }
  const spine = descendants(opf, 'itemref').map((ref) => manifest.get(attr(ref, 'idref') ?? ''));
  let read = 0;
  let lockedCount = 0;
  for (const item of spine) {
    if (!item) {
      ctx.warn('skipping chapter missing from the manifest');
      continue;
    }
    if (locked.has(item.href)) {
      lockedCount++;
      ctx.warn(`skipping encrypted chapter: ${item.href}`);
      continue;
    }
    const blocks = skippable(ctx, item.href, 'skipping unreadable chapter', () => {
      const root = xmlPart(zip, item.href, ctx, true);
      if (!root) throw missingPart(item.href);
      const body = descendants(root, 'body')[0] ?? root;
      return new HtmlConverter(zip, item.href, ctx).blocks(body.children);
    });
    if (!blocks) continue;
    read++;
    ctx.doc.blocks.push(...blocks);
  }
  if (spine.length && !read) {
    if (lockedCount) throw encrypted('the book is encrypted');
    throw malformed(rootPath, 'no chapter in the book could be read');
  }
}
