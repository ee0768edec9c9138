// Scripted answers of a loopback model for the deck studio: the outline,
// each slide's expansion, the visual review and the whole-deck audit, told
// apart by their token caps. In "hang" mode slide work is taken and never
// answered; in "hold" mode the first slide is designed and every later
// slide's expansion is held open. Everything else (web searches) is 404.
import { ModelServer, type RecordedRequest, type ScriptedAnswer } from './modelServer';

export const DECK_MODEL = 'gpt-5';

export const OUTLINE_TITLES = ['El costo solar cae un tercio', 'La red absorbe el pico de mediodía', 'La inversión se paga en seis años'];

const OUTLINE_TOKENS = 3200;
const EXPANSION_TOKENS = 5200;
const REVIEW_TOKENS = 4200;
const AUDIT_TOKENS = 2600;

function outlineReply(): string {
  const slides = OUTLINE_TITLES.map((title, i) => ({
    id: `s${i + 1}`,
    title,
    intent: 'Demostrar con datos que esta afirmación cambia la decisión de la dirección.',
    role: 'evidence',
    visualIntent: i === 1 ? 'frase destacada' : 'tabla comparativa',
  }));
  return JSON.stringify({ title: 'Energía solar en escuelas', artDirection: { concept: 'Luz que ordena los datos', compositionStyle: 'editorial' }, slides });
}

// The outline slide an expansion asks for, as the studio's prompt names it.
function designing(user: string): string {
  const marker = 'Diseña SÓLO estas, en este orden:\n- ';
  const at = user.indexOf(marker);
  if (at < 0) return '';
  const start = at + marker.length;
  return user.slice(start, user.indexOf(' | ', start));
}

function slideReply(title: string): string {
  if (title === OUTLINE_TITLES[1]) {
    return JSON.stringify({
      slides: [
        {
          title,
          templateId: 'statement',
          body: 'La red eléctrica ya absorbe el pico de producción del mediodía gracias a la gestión de la demanda y a tarifas horarias que premian el consumo temprano.',
        },
      ],
    });
  }
  return JSON.stringify({
    slides: [
      {
        title,
        templateId: 'title-bullets',
        bullets: [
          'El precio del panel bajó de forma sostenida cada año',
          'La instalación se volvió más rápida y más barata',
          'Los incentivos locales reducen el costo inicial',
          'La financiación verde acorta el periodo de retorno',
        ],
        table: { rows: [['Año', 'Costo'], ['2020', '100'], ['2024', '66']] },
      },
    ],
  });
}

type DeckCall = 'outline' | 'expansion' | 'review' | 'audit' | `other:${string}`;

const CALLS: Record<number, DeckCall> = {
  [OUTLINE_TOKENS]: 'outline',
  [EXPANSION_TOKENS]: 'expansion',
  [REVIEW_TOKENS]: 'review',
  [AUDIT_TOKENS]: 'audit',
};

export function deckCall(request: RecordedRequest): DeckCall {
  const cap = request.body.max_tokens;
  return CALLS[cap as number] ?? `other:${String(cap)}`;
}

export function userText(request: RecordedRequest): string {
  const user = request.body.messages?.find((m) => m.role === 'user');
  const content: unknown = user?.content;
  if (typeof content === 'string') return content;
  if (Array.isArray(content)) return content.map((part) => (typeof part?.text === 'string' ? part.text : '')).join('');
  return '';
}

function deckReply(request: RecordedRequest): string {
  switch (deckCall(request)) {
    case 'outline':
      return outlineReply();
    case 'expansion':
      return slideReply(designing(userText(request)));
    case 'review':
      return JSON.stringify({ selectedCandidateId: '', slides: [] });
    case 'audit':
      return JSON.stringify({ decisions: [], warnings: [] });
    default:
      return 'llamada inesperada';
  }
}

export type DeckMode = 'answer' | 'hang' | 'hold';

// The server and the mode its next answers follow (a test may change it).
export type DeckModelServer = ModelServer & { mode: DeckMode };

function held(request: RecordedRequest, mode: DeckMode): boolean {
  if (mode === 'hang') return deckCall(request) !== 'outline';
  if (mode === 'hold') return deckCall(request) === 'expansion' && designing(userText(request)) !== OUTLINE_TITLES[0];
  return false;
}

// A started model server answering the deck studio; held calls wait until
// the application lets go of them (or release()).
export async function startDeckModel(mode: DeckMode = 'answer'): Promise<DeckModelServer> {
  const server: DeckModelServer = Object.assign(
    new ModelServer(DECK_MODEL, (request): string | ScriptedAnswer => {
      const chunks = [deckReply(request)];
      return held(request, server.mode) ? { chunks, holdAfter: 0 } : { chunks };
    }),
    { mode },
  );
  await server.start();
  return server;
}

export const deckCalls = (server: ModelServer, call: DeckCall) => server.chatRequests().filter((r) => deckCall(r) === call).length;

// Held calls whose connection the application closed.
export const droppedCalls = (server: ModelServer) => server.chatRequests().filter((r) => r.closedEarly).length;

// Calls whose connection is still open.
export const openCalls = (server: ModelServer) => server.chatRequests().filter((r) => !r.closed);
