// Outside readers of what the application writes: python-docx for Word
// files and pdfinfo for PDFs, the Debian programs.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';

// The paragraphs' texts of a Word file.
export function wordParagraphs(path: string): string[] {
  const r = spawnSync('/usr/bin/python3', ['-c', 'import docx, json, sys; print(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs]))', path], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`python-docx could not read ${path}: ${r.stderr}`);
  return JSON.parse(r.stdout) as string[];
}

// pdfinfo's fields ("Pages", "Title"…).
export function pdfInfo(path: string): Record<string, string> {
  const r = spawnSync('pdfinfo', [path], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`pdfinfo could not read ${path}: ${r.stderr}`);
  return Object.fromEntries(
    r.stdout
      .split('\n')
      .filter((line) => line.includes(':'))
      .map((line) => [line.slice(0, line.indexOf(':')).trim(), line.slice(line.indexOf(':') + 1).trim()]),
  );
}

export interface WordRun {
  text: string;
  bold: boolean;
  italic: boolean;
  // Points, when the run sets its own size.
  size: number | null;
  // "RRGGBB", when the run sets its own colour.
  color: string | null;
}

export interface WordParagraph {
  text: string;
  // python-docx's alignment name ("CENTER"…), when set.
  alignment: string | null;
  style: string;
  // The paragraph is a list item (it carries numbering).
  numbered: boolean;
  runs: WordRun[];
}

// The paragraphs of a Word file with their runs' direct formatting.
export function wordParagraphsWithRuns(path: string): WordParagraph[] {
  const script = `
import docx, json, sys
def name(value):
    # Older python-docx gives enum values whose text is "CENTER (1)".
    return None if value is None else (getattr(value, "name", None) or str(value).split(" ")[0])
out = []
for p in docx.Document(sys.argv[1]).paragraphs:
    ppr = p._p.pPr
    out.append({
        "text": p.text,
        "alignment": name(p.alignment),
        "style": p.style.name if p.style is not None else "",
        "numbered": ppr is not None and ppr.numPr is not None,
        "runs": [{
            "text": r.text,
            "bold": bool(r.bold),
            "italic": bool(r.italic),
            "size": r.font.size.pt if r.font.size is not None else None,
            "color": str(r.font.color.rgb) if r.font.color is not None and r.font.color.type is not None and r.font.color.rgb is not None else None,
        } for r in p.runs],
    })
print(json.dumps(out))
`;
  const r = spawnSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`python-docx could not read ${path}: ${r.stderr}`);
  return JSON.parse(r.stdout) as WordParagraph[];
}

// The number of tables of a Word file and their sizes (rows × columns).
export function wordTables(path: string): { rows: number; columns: number }[] {
  const r = spawnSync('/usr/bin/python3', ['-c', 'import docx, json, sys; print(json.dumps([{"rows": len(t.rows), "columns": len(t.columns)} for t in docx.Document(sys.argv[1]).tables]))', path], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`python-docx could not read ${path}: ${r.stderr}`);
  return JSON.parse(r.stdout) as { rows: number; columns: number }[];
}

// A solid-colour RGB picture of the given size, written as a PNG file.
export function writePng(path: string, width: number, height: number, rgb: [number, number, number] = [40, 120, 200]): void {
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  writeFileSync(path, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(pixels)), chunk('IEND', Buffer.alloc(0))]));
}

// The pictures placed in a Word file's text, with their sizes in EMU.
export function wordPictures(path: string): { width: number; height: number }[] {
  const r = spawnSync('/usr/bin/python3', ['-c', 'import docx, json, sys; print(json.dumps([{"width": s.width, "height": s.height} for s in docx.Document(sys.argv[1]).inline_shapes]))', path], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`python-docx could not read ${path}: ${r.stderr}`);
  return JSON.parse(r.stdout) as { width: number; height: number }[];
}
