// The deck studio's flow in the real window, shared by the tests that need
// a generated deck: the loopback model in place of "OpenAI", and the brief
// and outline of a three-slide deck answered step by step.
import { expect } from 'vitest';
import type { AppWindow } from './app';
import { DECK_MODEL } from './deckModel';
import type { TestCase } from './harness';
import type { ModelServer } from './modelServer';

export const STATUS = '[data-testid="status-line"]';
export const COMPOSER = 'textarea[aria-label="Instrucción para la IA"]';
export const PANE = 'section[aria-label="Presentación"]';

// The application reaches "OpenAI" at the loopback server, and its web
// research goes there too (where it finds nothing).
export function useModelServer(c: TestCase, server: ModelServer): void {
  c.env.OPENAI_BASE_URL = server.url;
  c.env.OPENAI_API_KEY = 'sk-e2e';
  c.env.NUVRA_TEST_WEB_SEARCH_URL = server.url;
}

export const STUDIO = 'aside[aria-label="Asistente de presentaciones"]';

// A control of the studio's own panel.
export async function studio(app: AppWindow, name: string): Promise<void> {
  await app.click(await app.control(name, STUDIO));
}

export async function send(app: AppWindow, text: string): Promise<void> {
  await app.until('the composer enabled', `const box = document.querySelector(arguments[0]); return !!box && !box.disabled;`, COMPOSER);
  await app.type(COMPOSER, text);
  await studio(app, 'Enviar');
}

// The control is inside the visible part of the studio's scrolling body.
async function inView(app: AppWindow, name: string): Promise<void> {
  const control = await app.control(name, STUDIO);
  await app.until(
    `"${name}" scrolled into view`,
    `const body = document.querySelector(arguments[1] + ' .nuvra-deck-overlay__body').getBoundingClientRect();
     const r = arguments[0].getBoundingClientRect();
     return r.top >= body.top - 1 && r.bottom <= body.bottom + 1;`,
    control,
    STUDIO,
  );
}

// From a new presentation to an approved outline of three slides.
export async function briefAndOutline(app: AppWindow, topic = 'Energía solar en escuelas'): Promise<void> {
  await app.click('Nuvra Slides');
  await app.waitForScreen('editor');
  await app.click('Abrir asistente AI');
  await app.until('the deck model chosen', `return document.querySelector('select[aria-label="Modelo activo"]')?.value === arguments[0];`, `openai::${DECK_MODEL}`);
  await send(app, topic);
  await answerBrief(app);
}

// The questions, from the first to the outline.
export async function answerBrief(app: AppWindow): Promise<void> {
  await app.waitForText('¿Quién va a ver esta presentación?');
  await send(app, 'Dirección');
  await app.waitForText('¿Qué debe entender, decidir o hacer esa audiencia al terminar?');
  await send(app, 'Que apruebe el piloto');
  await studio(app, 'Profesional');
  await send(app, '25');
  await app.waitForText('Elige entre 3 y 20 diapositivas.');
  await send(app, 'unas 3');
  await studio(app, 'Nocturno');
  await studio(app, 'Conciso');
  await studio(app, 'Nada más');
  await app.waitForText('Perfecto. Antes de diseñar las slides, éste es el encargo que entendí:');
  await app.until('the brief summarised', `return document.querySelector(arguments[0])?.textContent.includes('3 slides · Profesional');`, STUDIO);
  await inView(app, 'Proponer estructura');
  await studio(app, 'Proponer estructura');
  await app.waitForText('Esta es la historia que propongo');
  await app.until('the outline slides', `return document.querySelectorAll('textarea[aria-label^="Título de la diapositiva"]').length === 3;`);
  // The art direction reads in words, not as the model's values.
  await app.waitForText('Composición: Editorial');
  const art = await app.textOf('section[aria-label="Dirección de arte"] ul');
  expect(art).not.toMatch(/(^|: )(editorial|balanced|airy|compact)\b/);
  // Each title is shown whole, across the studio's width.
  await app.until(
    'the titles shown whole',
    `const list = document.querySelector('.nuvra-deck-studio__slides');
     return [...list.querySelectorAll('textarea')].every((box) => box.value.length > 0 && box.scrollHeight <= box.clientHeight + 1 && box.scrollWidth <= box.clientWidth && box.clientWidth >= list.clientWidth * 0.6);`,
  );
}
