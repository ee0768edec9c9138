// Outside readers of what the application writes: python-docx for Word
// files and pdfinfo for PDFs, the Debian programs.
import { spawnSync } from 'node:child_process';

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
