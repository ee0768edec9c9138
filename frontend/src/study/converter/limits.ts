// Safety limits. Every one is counted on what a reader actually produces
// (bytes inflated, elements parsed, cells expanded), never on sizes a file declares.
import { resourceLimit } from './errors';

export const LIMIT_NAMES = [
  'max_entry_count',
  'max_entry_bytes',
  'max_total_bytes',
  'max_asset_total_bytes',
  'max_xml_nodes',
  'max_xml_depth',
  'max_expansion',
  'max_expansion_text_bytes',
  'max_records',
  'max_record_depth',
] as const;

export type LimitName = (typeof LIMIT_NAMES)[number];
export type Limits = Record<LimitName, number>;

const MiB = 1024 * 1024;

export const DEFAULT_LIMITS: Readonly<Limits> = Object.freeze({
  max_entry_count: 100_000,
  max_entry_bytes: 128 * MiB,
  max_total_bytes: 512 * MiB,
  max_asset_total_bytes: 128 * MiB,
  max_xml_nodes: 2_000_000,
  max_xml_depth: 256,
  max_expansion: 4_000_000,
  max_expansion_text_bytes: 64 * MiB,
  max_records: 16_000_000,
  max_record_depth: 64,
});

// Per-conversion counters shared by every reader of one file.
export class Budget {
  readonly limits: Limits;
  private assetBytes = 0;
  private expandedCells = 0;
  private expandedTextBytes = 0;

  constructor(limits?: Partial<Limits>) {
    this.limits = { ...DEFAULT_LIMITS, ...limits };
  }

  chargeAsset(bytes: number): boolean {
    if (this.assetBytes + bytes > this.limits.max_asset_total_bytes) {
      throw resourceLimit('max_asset_total_bytes', 'embedded assets exceed the retained-bytes cap');
    }
    this.assetBytes += bytes;
    return true;
  }

  chargeCells(cells: number, cause: 'span' | 'repeat'): void {
    this.expandedCells += cells;
    if (this.expandedCells > this.limits.max_expansion) {
      throw resourceLimit('max_expansion', `table ${cause} expansion exceeds the content budget`);
    }
  }

  chargeRepeatedText(bytes: number): void {
    this.expandedTextBytes += bytes;
    if (this.expandedTextBytes > this.limits.max_expansion_text_bytes) {
      throw resourceLimit('max_expansion_text_bytes', 'table repeat expansion duplicates more text than the budget');
    }
  }
}
