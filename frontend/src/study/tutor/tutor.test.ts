import { describe, expect, it } from 'vitest';
import type { VaultChunk } from './retrieval';
import {
  askSystemText,
  chatTitleFor,
  designerDefaults,
  designerSystemText,
  levelInstruction,
  materialRecords,
  materialRequestText,
  parseGeneratedMaterial,
  type MaterialRequest,
} from './tutor';

const item = (n: number) => ({ question: `P${n}`, answer: `R${n}` });

describe('parseGeneratedMaterial', () => {
  it('reads a fenced json block with commentary around it and keeps the first n items', () => {
    const items = Array.from({ length: 40 }, (_, i) => item(i + 1));
    const reply = `Claro, aquí está:\n\`\`\`json\n${JSON.stringify({ title: ' Mazo ', description: ' Alcance ', items })}\n\`\`\`\n¡Éxito!`;
    const parsed = parseGeneratedMaterial(reply, 12);
    expect(parsed.title).toBe('Mazo');
    expect(parsed.description).toBe('Alcance');
    expect(parsed.items.map((i) => i.question)).toEqual(items.slice(0, 12).map((i) => i.question));
  });

  it('accepts front/back items, keeps known types and cleans options, and drops unusable items', () => {
    const parsed = parseGeneratedMaterial(
      'texto {"title":"T","items":[{"front":" F ","back":" B ","type":"multiple-choice","options":[" a ","",3,"b","c","d","e","f","g"],"hint":" h ","explanation":" e "},{"question":"Q","answer":"A","type":"essay"},{"question":"sin respuesta"},"x"]} fin',
    );
    expect(parsed.items).toEqual([
      { question: 'F', answer: 'B', type: 'multiple-choice', options: ['a', 'b', 'c', 'd', 'e', 'f'], hint: 'h', explanation: 'e' },
      { question: 'Q', answer: 'A' },
    ]);
  });

  it.each([
    ['no JSON at all', 'no tengo nada', 'Dozoziv no devolvió material válido. Inténtalo de nuevo.'],
    ['JSON that does not parse', '{"title": "x", items: }', 'No pudimos interpretar el material generado. Inténtalo de nuevo.'],
    ['a list instead of an object', '```json\n[1,2]\n```', 'El material generado está vacío.'],
    ['no title', '{"items":[{"question":"a","answer":"b"}]}', 'El material generado no contiene preguntas utilizables.'],
    ['no usable item', '{"title":"T","items":[{"question":"a"}]}', 'El material generado no contiene preguntas utilizables.'],
  ])('refuses %s', (_name, reply, message) => {
    expect(() => parseGeneratedMaterial(reply)).toThrow(message);
  });
});

describe('tutor prompts', () => {
  it.each([
    [1, 'Usa analogías sencillas y comprueba comprensión.'],
    [2, 'Usa analogías sencillas y comprueba comprensión.'],
    [3, 'Explica paso a paso con un ejemplo breve.'],
    [4, 'Ve directo a una explicación formal con supuestos y demostración.'],
    [5, 'Ve directo a una explicación formal con supuestos y demostración.'],
  ])('level %d asks for its own explanation', (level, instruction) => {
    expect(levelInstruction(level)).toBe(instruction);
    expect(askSystemText(level, [])).toContain(` ${instruction} `);
  });

  it('carries the retrieved chunks with their note ids, or says there are none', () => {
    const chunks: VaultChunk[] = [
      { noteId: 'note-a', title: 'Biología', subjectId: 's', chunkIndex: 0, text: 'La célula.', score: 3 },
      { noteId: 'note-b', title: 'Química', subjectId: 's', chunkIndex: 2, text: 'El átomo.', score: 1 },
    ];
    expect(askSystemText(3, chunks).endsWith('Fuentes disponibles:\n[#note-a:1] Biología\nLa célula.\n\n[#note-b:3] Química\nEl átomo.')).toBe(true);
    expect(askSystemText(3, []).endsWith('Fuentes disponibles:\nNo hay fuentes relevantes para esta pregunta.')).toBe(true);
  });

  it('titles a conversation with the collapsed question cut to 62 characters', () => {
    expect(chatTitleFor('  ¿Qué   es\n\tuna célula?  ')).toBe('¿Qué es una célula?');
    expect(chatTitleFor('x'.repeat(80))).toHaveLength(62);
    expect(chatTitleFor('   ')).toBe('Nueva conversación');
  });
});

describe('material designer', () => {
  const request = (fields: Partial<MaterialRequest>): MaterialRequest => ({ ...designerDefaults('exam', undefined, 's1', true, 3), topic: ' Ciclos ', ...fields });

  it('fills its defaults from the conversation, the Vault and the level', () => {
    const chat = {
      id: 'c',
      title: 't',
      subjectId: '',
      confidence: 1,
      archived: false,
      createdAt: '',
      updatedAt: '',
      messages: [
        { id: 'm1', role: 'user' as const, content: 'primera', createdAt: '' },
        { id: 'm2', role: 'user' as const, content: 'y'.repeat(200), createdAt: '' },
        { id: 'm3', role: 'assistant' as const, content: 'respuesta', createdAt: '' },
      ],
    };
    expect(designerDefaults('flashcards', chat, 's1', false, 1)).toMatchObject({ topic: 'y'.repeat(180), sourceMode: 'general', difficulty: 'foundations', count: 12 });
    expect(designerDefaults('exam', undefined, '', true, 3)).toMatchObject({ topic: '', sourceMode: 'vault', difficulty: 'intermediate', count: 10, examFormat: 'mixed', timeLimitMinutes: 20 });
    expect(designerDefaults('practice', undefined, '', true, 5)).toMatchObject({ difficulty: 'advanced', count: 6, practiceMode: 'guided' });
  });

  it.each([
    [{ kind: 'exam', examFormat: 'multiple-choice', count: 50 }, 'Crea un examen simulado de 30 elementos sobre "Ciclos". Objetivo: comprobar y fortalecer la comprensión. Nivel: intermediate. Formato: sólo opción múltiple con distractores plausibles.'],
    [{ kind: 'flashcards', count: 1, objective: ' Memorizar ' }, 'Crea un mazo de flashcards de 3 elementos sobre "Ciclos". Objetivo: Memorizar. Nivel: intermediate. Cada tarjeta debe tener un frente que active el recuerdo y un reverso autónomo, claro y explicativo.'],
    [{ kind: 'practice', practiceMode: 'mastery', count: 6 }, 'Crea un sesión de práctica guiada de 6 elementos sobre "Ciclos". Objetivo: comprobar y fortalecer la comprensión. Nivel: intermediate. Modo de práctica: mastery; crea ejercicios aplicados con pista y explicación para retroalimentación inmediata.'],
  ] as const)('writes the request text %#', (fields, text) => {
    expect(materialRequestText(request(fields))).toBe(text);
  });

  it('asks for JSON of the kind with the subject, the difficulty and the sources', () => {
    const system = designerSystemText(request({ kind: 'practice', count: 4 }), 'Física', '');
    expect(system.startsWith('Diseñas experiencias de estudio rigurosas para Nuvra Corvel. Devuelve únicamente JSON válido')).toBe(true);
    expect(system).toContain('"hint"');
    expect(system).toContain('Genera exactamente 4 elementos distintos');
    expect(system).toContain('Materia: Física. Dificultad: intermediate. Fuentes:\nNo se solicitaron fuentes del Vault');
  });

  it('turns parsed items into due cards and one collection with the kind fields', () => {
    let n = 0;
    const at = '2026-03-01T10:00:00.000Z';
    const material = { title: 'Examen', items: [{ question: 'a', answer: 'b' }, { question: 'c', answer: 'd', type: 'multiple-choice' as const, options: ['d', 'e'] }] };
    const { cards, collection } = materialRecords(material, request({ kind: 'exam', timeLimitMinutes: 45 }), at, (p) => `${p}-${++n}`);
    expect(cards.map((c) => [c.id, c.questionType, c.dueAt, c.ease, c.repetitions, c.intervalDays])).toEqual([
      ['card-1', 'open', at, 2.5, 0, 0],
      ['card-2', 'multiple-choice', at, 2.5, 0, 0],
    ]);
    expect(cards[1].options).toEqual(['d', 'e']);
    expect(collection).toMatchObject({ id: 'study-collection-3', kind: 'exam', cardIds: ['card-1', 'card-2'], topic: 'Ciclos', examFormat: 'mixed', timeLimitMinutes: 45, createdBy: 'ai', subjectId: 's1' });
    expect(collection).not.toHaveProperty('practiceMode');
    expect(collection).not.toHaveProperty('objective');
  });
});
