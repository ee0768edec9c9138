// The assistant panel as the end-to-end cases drive it: open it and pick a
// model in its menu, as a user would.
import type { AppWindow } from './app';
import type { ElementRef } from './webdriver';

export const PANEL = '[data-testid="assistant-panel"]';
export const PROMPT = `${PANEL} textarea[aria-label="Instrucción para la IA"]`;

export async function openPanel(app: AppWindow): Promise<void> {
  if (await app.session.execute<boolean>(`return document.querySelector(arguments[0])?.getAttribute('data-open') === 'true';`, PANEL)) return;
  await app.click('Abrir asistente AI');
  await app.element(PROMPT);
}

export async function openPanelWithModel(app: AppWindow, model: string): Promise<void> {
  await openPanel(app);
  const picker = `${PANEL} .nuvra-ai__picker > button[aria-haspopup="menu"]`;
  if ((await app.textOf(picker)) === model) return;
  await app.until('a ready model listed', `return !document.querySelector(arguments[0])?.textContent.includes('Sin modelos listos');`, picker);
  await app.clickCss(picker);
  const item = await app.until<ElementRef>(
    `the model ${model} in the menu`,
    `return [...document.querySelectorAll('[role="menu"][aria-label="Modelos disponibles"] [role="menuitem"]')].find((el) => el.querySelector('span')?.textContent === arguments[0]) || null;`,
    model,
  );
  await app.click(item);
  await app.until('the model chosen', `return document.querySelector(arguments[0])?.textContent === arguments[1];`, picker, model);
}
