// A reduced reader of the assistant's action envelope, for chat answers
// that reach the page as plain text in browser mode.
import type { ChatResult, JsonObject } from './types';

const MODES = ['answer', 'insertAfterSelection', 'replaceSelection', 'replaceDocument', 'deleteSelection'];

export function readEnvelope(text: string, provider: string, model: string, durationMs: number): ChatResult {
  const body = text
    .trim()
    .replace(/^```(?:xml|html)?[ \t]*\n?/i, '')
    .replace(/\n?```\s*$/, '');
  const plain: ChatResult = { provider, model, content: body, parsed: false, durationMs };
  const element = /<nuvra-action\b([^>]*)>([\s\S]*?)<\/nuvra-action\s*>/i.exec(body);
  if (!element) return plain;
  const mode = /\bmode\s*=\s*(?:"([^"]*)"|'([^']*)')/i.exec(element[1]);
  const modeValue = mode ? (mode[1] ?? mode[2]) : '';
  if (!MODES.includes(modeValue)) return plain;
  const inner = element[2];
  const contentElement = /<nuvra-content\b[^>]*>([\s\S]*?)<\/nuvra-content\s*>/i.exec(inner);
  const content = modeValue === 'deleteSelection' ? '' : (contentElement ? contentElement[1] : inner).trim();
  let plan: JsonObject | undefined;
  const planElement = /<nuvra-plan\b[^>]*>([\s\S]*?)<\/nuvra-plan\s*>/i.exec(inner);
  if (planElement) {
    try {
      plan = JSON.parse(planElement[1]) as JsonObject;
    } catch {
      plan = undefined;
    }
  }
  const action: JsonObject = { mode: modeValue, content };
  if (plan !== undefined) action.plan = plan;
  return { provider, model, content, action, parsed: true, durationMs };
}
