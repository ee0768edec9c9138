// Status-bar figures of the editor: caret line and column, current page and
// word, line and character counts.
export interface TextCounts {
  words: number;
  lines: number;
  characters: number;
}

export function textCounts(text: string): TextCounts {
  return {
    words: text.trim() ? text.trim().split(/\s+/u).length : 0,
    lines: text ? text.split('\n').length : 0,
    characters: Array.from(text).length,
  };
}

// From the text before the selection start (blocks joined by line feeds).
export function cursorLineColumn(textBefore: string): { line: number; column: number } {
  const lines = textBefore.split('\n');
  return { line: lines.length, column: Array.from(lines[lines.length - 1]).length + 1 };
}

export function currentPage(caretTop: number, surfaceTop: number, pageHeight: number, gap: number, pageCount: number): number {
  const h = Number.isFinite(pageHeight) && pageHeight > 0 ? pageHeight : 1056;
  const g = Number.isFinite(gap) && gap >= 0 ? gap : 42;
  const page = Math.floor((caretTop - surfaceTop) / (h + g)) + 1;
  return Math.min(Math.max(1, pageCount), Math.max(1, page));
}
