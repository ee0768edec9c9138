// The study area in the real window with an OpenAI-compatible model server on
// loopback: a Word file and a PDF imported into a subject and found by
// search, a tutor answer grounded in the imported text, flashcards designed
// by the tutor and one of them reviewed in the lab.
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { repoRoot } from './paths';
import { ModelServer, type RecordedRequest } from './modelServer';
import { DOCX_TYPE, importInto, isDesigner, MODEL, TUTOR_ANSWER, writeWordFile } from './studyFixture';

const openCase = useCases();
let server: ModelServer | undefined;
afterEach(async () => {
  await server?.stop();
  server = undefined;
});

const DECK = {
  title: 'Fotosíntesis esencial',
  description: 'Dónde y cómo ocurre la fotosíntesis',
  items: [
    { question: '¿Dónde ocurre la fotosíntesis?', answer: 'En el cloroplasto', type: 'flashcard', explanation: 'El cloroplasto capta la luz.' },
    { question: '¿Qué produce la fotosíntesis?', answer: 'Glucosa', type: 'flashcard' },
    { front: '¿Qué energía usa la fotosíntesis?', back: 'La luz' },
  ],
};

const reply = (request: RecordedRequest) =>
  isDesigner(request) ? `Aquí está tu material:\n\`\`\`json\n${JSON.stringify(DECK)}\n\`\`\`\nSuerte.` : TUTOR_ANSWER;

const cardTitles = (app: AppWindow) =>
  app.session.execute<string[]>(`return [...document.querySelectorAll('[data-testid^="vault-note-"] strong')].map((el) => el.textContent);`);

describe('study area', () => {
  it('imports a Word file and a PDF, answers from them, designs flashcards and schedules a review', async () => {
    const c = await openCase('study');
    server = new ModelServer(MODEL, reply);
    await server.start();
    c.env.OPENAI_BASE_URL = server.url;
    c.env.OPENAI_API_KEY = 'e2e-key';
    const app = await c.launchSignedIn();

    await app.click('Vault');
    await app.waitForScreen('corvel');
    await app.waitForText('Tu Vault está listo');

    await app.click('Crear materia');
    await app.fill('input[aria-label="Nombre de la materia"]', 'Biología');
    await app.click('Crear');
    await app.waitForText('Biología está lista para recibir contenido');

    const word = c.file('Apuntes de biología.docx');
    writeWordFile(word);
    await importInto(app, word, DOCX_TYPE, 'Apuntes de biología');
    await importInto(app, path.join(repoRoot, 'testdata/office/report-python-docx.pdf'), 'application/pdf', 'report-python-docx');
    await app.until('both in the subject', `return document.querySelector('[data-testid="vault-counter"]')?.textContent === '2 elementos en esta vista';`);

    await app.fill('input[aria-label="Busca un tema..."]', 'fotosíntesis');
    await app.until('one result', `return document.querySelector('[data-testid="vault-counter"]')?.textContent === '1 resultados';`);
    expect(await cardTitles(app)).toEqual(['Apuntes de biología']);
    await app.fill('input[aria-label="Busca un tema..."]', 'crecimiento región');
    await app.until('the PDF found', `return document.querySelector('[data-testid="vault-counter"]')?.textContent === '1 resultados';`);
    expect(await cardTitles(app)).toEqual(['report-python-docx']);

    // The tutor answers from the Word file's text.
    await app.click('El Dozoziv AI');
    await app.until('the model ready', `return [...document.querySelectorAll('.nuvra-tutor-controls select option')].some((o) => o.selected && o.value.endsWith('::' + arguments[0]));`, MODEL);
    await app.fill('textarea[aria-label="Pregunta lo que quieras…"]', '¿Dónde ocurre la fotosíntesis?');
    await app.click('Enviar pregunta');
    await app.until('the answer', `return [...document.querySelectorAll('.nuvra-tutor-message[data-role="assistant"] strong')].some((el) => el.textContent === 'cloroplasto');`);
    const asked = server.chatRequests().find((request) => !isDesigner(request) && (request.body.messages ?? []).some((m) => m.content === '¿Dónde ocurre la fotosíntesis?'));
    expect(asked, 'the question reached the model').toBeTruthy();
    const system = (asked!.body.messages ?? []).find((m) => m.role === 'system')?.content ?? '';
    expect(system).toContain('Eres Dozoziv IA de Nuvra Corvel.');
    expect(system).toMatch(/\[#note-[0-9a-f-]+:1\] Apuntes de biología\n[^]*La fotosíntesis ocurre en el cloroplasto/);
    expect(asked!.body.temperature as number).toBeCloseTo(0.3);

    // Flashcards designed from the conversation's topic.
    await app.click('Flashcards');
    await app.waitForText('Configurar flashcards');
    await app.click('Crear material');
    await app.waitForText('Fotosíntesis esencial · 3 elementos guardados');
    const designed = server.chatRequests().find(isDesigner);
    expect(designed?.body.messages?.find((m) => m.role === 'user')?.content).toContain('Crea un mazo de flashcards de 12 elementos sobre "¿Dónde ocurre la fotosíntesis?"');
    await app.click('Abrir Laboratorio');

    // One card reviewed: it leaves today's list and comes back tomorrow.
    await app.until('three due cards', `return document.querySelectorAll('[data-testid^="due-card-"]').length === 3;`);
    await app.click('Estudiar mazo');
    await app.until('the first front', `return document.querySelector('[data-testid="flashcard-front"]')?.textContent === arguments[0];`, '¿Dónde ocurre la fotosíntesis?');
    await app.click('Voltear tarjeta');
    await app.until('the back', `return document.querySelector('[data-testid="flashcard-back"]')?.textContent === 'En el cloroplasto';`);
    await app.click('Bien');
    const status = await app.until<string>('the next review date', `const t = document.querySelector('[data-testid="lab-status"]')?.textContent || ''; return t.startsWith('Próximo repaso: ') ? t : null;`);
    await app.click('Cerrar sesión');
    await app.until('two due cards', `return document.querySelectorAll('[data-testid^="due-card-"]').length === 2;`);

    const stored = await app.session.execute<{ dueAt: string; intervalDays: number; repetitions: number; shown: string }>(
      `return (async () => {
         const info = (await indexedDB.databases()).find((d) => d.name.startsWith('nuvra-corvel-v2:'));
         const db = await new Promise((resolve, reject) => { const r = indexedDB.open(info.name); r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
         const cards = await new Promise((resolve) => { const r = db.transaction('cards').objectStore('cards').getAll(); r.onsuccess = () => resolve(r.result); });
         db.close();
         const card = cards.find((c) => c.front === '¿Dónde ocurre la fotosíntesis?');
         return { dueAt: card.dueAt, intervalDays: card.intervalDays, repetitions: card.repetitions,
                  shown: new Intl.DateTimeFormat('es-MX', { dateStyle: 'long' }).format(new Date(card.dueAt)) };
       })();`,
    );
    expect(stored).toMatchObject({ intervalDays: 1, repetitions: 1 });
    expect(status).toBe(`Próximo repaso: ${stored.shown}`);
    // Two imports, a conversion in the worker and two model turns: more than one case's usual share of a loaded machine.
  }, 600_000);
});
