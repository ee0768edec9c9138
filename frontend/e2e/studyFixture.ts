// What the study cases share: the tutor's loopback model, the note's fact in
// a Word file by an independent writer (python-docx), and importing a file
// into the Vault as its chooser would.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { AppWindow } from './app';
import type { RecordedRequest } from './modelServer';

export const MODEL = 'tutor-e2e';
export const FACT = 'La fotosíntesis ocurre en el cloroplasto y convierte la luz en glucosa.';
export const TUTOR_ANSWER = 'Según tus apuntes, la fotosíntesis ocurre en el **cloroplasto**, donde la luz se convierte en glucosa.';
export const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

// Whether the request is the lab's material designer rather than the tutor.
export const isDesigner = (request: RecordedRequest) =>
  (request.body.messages ?? []).some((m) => m.role === 'system' && m.content.startsWith('Diseñas experiencias'));

export function writeWordFile(file: string): void {
  const script = 'import docx, sys\nd = docx.Document()\nd.add_heading("Biología celular", 1)\nd.add_paragraph(sys.argv[2])\nd.save(sys.argv[1])';
  const r = spawnSync('/usr/bin/python3', ['-c', script, file, FACT], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`python-docx: ${r.stderr}`);
}

// Hands a file to the Vault's file field as its chooser would (the window's
// own file chooser cannot be answered by the test).
export async function chooseFile(app: AppWindow, file: string, type: string): Promise<void> {
  await app.control('Importar archivo');
  await app.session.execute(
    `const input = document.querySelector('[data-testid="vault-file-input"]');
     const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const transfer = new DataTransfer();
     transfer.items.add(new File([bytes], arguments[1], { type: arguments[2] }));
     input.files = transfer.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
    readFileSync(file).toString('base64'),
    path.basename(file),
    type,
  );
}

// Imports the file into the open subject and waits for its note.
export async function importInto(app: AppWindow, file: string, type: string, title: string): Promise<void> {
  await chooseFile(app, file, type);
  await app.waitForText('¿A qué materia pertenece?');
  await app.click('Importar aquí');
  await app.until(`the note "${title}"`, `return [...document.querySelectorAll('[data-testid^="vault-note-"] strong')].some((el) => el.textContent === arguments[0]);`, title);
  await app.until('the import to end', `return !document.querySelector('[aria-label^="Importando "]');`);
}
