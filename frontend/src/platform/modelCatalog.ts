// What the page knows of a model from the catalog, the providers' product
// names, and whether a model can design decks; the assistant panel and the
// deck studio both read these.

export interface PanelModel {
  id: string;
  name: string;
  provider: string;
  ready: boolean;
  availability: string;
  parameters: string;
  supports: string[];
  contextWindow: number;
  [field: string]: unknown;
}

const PROVIDER_LABELS: Record<string, string> = {
  nuvra: 'Nuvra Runtime',
  'nuvra-writer': 'Nuvra Cloud',
  ollama: 'Ollama',
  lmstudio: 'LM Studio',
  openai: 'OpenAI',
  deepseek: 'DeepSeek',
  'opencode-go': 'OpenCode Go',
};

export const providerLabel = (id: string) => (Object.hasOwn(PROVIDER_LABELS, id) ? PROVIDER_LABELS[id] : id);

// Gives the message why a model cannot design decks; empty when it can.
export function deckModelMessage(model: Pick<PanelModel, 'id' | 'provider'> | null | undefined): string {
  if (!model || !model.id.trim()) return 'Configura un modelo de alta capacidad por API para diseñar presentaciones.';
  const provider = model.provider.trim().toLowerCase();
  if (provider !== 'openai' && provider !== 'deepseek' && provider !== 'opencode-go') {
    return 'Las presentaciones usan modelos de alta capacidad por API (OpenAI, DeepSeek u OpenCode Go), no modelos locales.';
  }
  const id = model.id.toLowerCase();
  if (id.includes('flash') && provider !== 'deepseek') return `“${model.id}” prioriza velocidad. Para presentaciones, Flash sólo está habilitado con DeepSeek.`;
  const specialised = ['mini', 'nano', 'small', 'lite', 'embedding', 'moderation', 'realtime', 'audio', 'tts', 'transcribe', 'image', 'coder'];
  if (specialised.some((word) => id.includes(word))) {
    return `“${model.id}” prioriza velocidad o una tarea especializada. Elige un modelo general o de razonamiento de alta capacidad.`;
  }
  return '';
}
