// Readability of the study area in the real window, in both themes: the
// Vault with a subject and a note, the tutor with an answer, and the lab
// with a deck the tutor designed, during a review.
import { afterEach, describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { currentTheme, Findings, toggleTheme } from './axe';
import { useCases } from './harness';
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
    { question: '¿Dónde ocurre la fotosíntesis?', answer: 'En el cloroplasto', type: 'flashcard' },
    { question: '¿Qué produce la fotosíntesis?', answer: 'Glucosa', type: 'flashcard' },
  ],
};
const reply = (request: RecordedRequest) =>
  isDesigner(request) ? `\`\`\`json\n${JSON.stringify(DECK)}\n\`\`\`` : TUTOR_ANSWER;

// A question to the tutor and its answer on screen.
async function ask(app: AppWindow): Promise<void> {
  const before = await app.session.execute<number>(`return document.querySelectorAll('.nuvra-tutor-message[data-role="assistant"]').length;`);
  await app.fill('textarea[aria-label="Pregunta lo que quieras…"]', '¿Dónde ocurre la fotosíntesis?');
  await app.click('Enviar pregunta');
  await app.until(
    'the answer',
    `const answers = [...document.querySelectorAll('.nuvra-tutor-message[data-role="assistant"]')];
     return answers.length > arguments[0] && [...answers.at(-1).querySelectorAll('strong')].some((el) => el.textContent === 'cloroplasto');`,
    before,
  );
}

async function section(app: AppWindow, name: string): Promise<void> {
  await app.click(await app.control(name, '[role="tablist"][aria-label="Secciones de la academia"]'));
}

describe('contrast of the study area', () => {
  it('the Vault, the tutor and the lab are readable in both themes', async () => {
    const c = await openCase('contrast-study');
    server = new ModelServer(MODEL, reply);
    await server.start();
    c.env.OPENAI_BASE_URL = server.url;
    c.env.OPENAI_API_KEY = 'e2e-key';
    const app = await c.launchSignedIn();
    const findings = new Findings();
    const first = await currentTheme(app);

    // What the screens show: a subject with a note, an answer, a deck.
    await app.click('Vault');
    await app.waitForScreen('corvel');
    await app.click('Crear materia');
    await app.fill('input[aria-label="Nombre de la materia"]', 'Biología');
    await app.click('Crear');
    await app.waitForText('Biología está lista para recibir contenido');
    const word = c.file('Apuntes de biología.docx');
    writeWordFile(word);
    await importInto(app, word, DOCX_TYPE, 'Apuntes de biología');

    await section(app, 'El Dozoziv AI');
    await app.until('the model ready', `return [...document.querySelectorAll('.nuvra-tutor-controls select option')].some((o) => o.selected && o.value.endsWith('::' + arguments[0]));`, MODEL);
    await ask(app);
    await app.click('Flashcards');
    await app.waitForText('Configurar flashcards');
    await app.click('Crear material');
    await app.waitForText('Fotosíntesis esencial · 2 elementos guardados');

    for (const pass of [0, 1]) {
      if (pass === 1) {
        await section(app, 'Inicio');
        await app.waitForScreen('home');
        expect(await toggleTheme(app)).not.toBe(first);
        await app.click('Vault');
        await app.waitForScreen('corvel');
      }
      await section(app, 'Vault');
      await app.waitForText('Apuntes de biología');
      await findings.check(app, 'vault');
      await section(app, 'El Dozoziv AI');
      await app.click('Nueva conversación');
      await ask(app);
      await findings.check(app, 'tutor');
      await section(app, 'Laboratorio');
      await app.until('two due cards', `return document.querySelectorAll('[data-testid^="due-card-"]').length === 2;`);
      await findings.check(app, 'lab');
      await app.click('Estudiar mazo');
      await app.until('the first front', `return !!document.querySelector('[data-testid="flashcard-front"]');`);
      await app.click('Voltear tarjeta');
      await app.until('the back', `return !!document.querySelector('[data-testid="flashcard-back"]');`);
      await findings.check(app, 'lab-review');
      await app.click('Cerrar sesión');
      await app.until('the lab again', `return document.querySelectorAll('[data-testid^="due-card-"]').length === 2;`);
    }
    findings.expectNone();
  }, 1_200_000);
});
