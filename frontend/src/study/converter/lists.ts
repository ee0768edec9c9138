// Turns a run of numbered or bulleted paragraphs (flat, with levels) into nested lists.
import type { Block, List, MarkerKind } from './model';

export interface ListPlacement {
  key: string;
  level: number;
  marker: MarkerKind;
  start: number;
  checked?: boolean;
}

export class ListAssembler {
  private stack: { level: number; key: string; list: List }[] = [];

  constructor(private readonly out: Block[]) {}

  add(block: Block, placement?: ListPlacement): void {
    if (!placement) {
      this.stack = [];
      this.out.push(block);
      return;
    }
    const level = Math.max(0, Math.min(placement.level, 8));
    while (this.stack.length && this.stack[this.stack.length - 1].level > level) this.stack.pop();
    let top = this.stack[this.stack.length - 1];
    const item = placement.checked === undefined ? { blocks: [block] } : { blocks: [block], checked: placement.checked };
    if (top && top.level === level && top.key === placement.key && top.list.marker.kind === placement.marker) {
      top.list.items.push(item);
      return;
    }
    if (top && top.level === level) {
      this.stack.pop();
      top = this.stack[this.stack.length - 1];
    }
    const list: List = { marker: { kind: placement.marker }, start: placement.start, items: [item] };
    const listBlock: Block = { kind: 'list', level, content: [], list };
    if (top) top.list.items[top.list.items.length - 1].blocks.push(listBlock);
    else this.out.push(listBlock);
    this.stack.push({ level, key: placement.key, list });
  }

  // A block that belongs to the current item (a second paragraph, a table) rather than ending the list.
  addToItem(block: Block): boolean {
    const top = this.stack[this.stack.length - 1];
    if (!top) return false;
    top.list.items[top.list.items.length - 1].blocks.push(block);
    return true;
  }

  end(): void {
    this.stack = [];
  }
}
