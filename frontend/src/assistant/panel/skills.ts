// The tasks ("skills") the panel offers, by mode and model class.
import type { PanelModel } from '../../platform/modelCatalog';
import { isPresentationMode, modelClass } from './catalog';

export interface SkillRow {
  id: string;
  name: string;
  description: string;
}

const row = (id: string, name: string, description: string): SkillRow => ({ id, name, description });

export const DECK_SKILLS: SkillRow[] = [row('presentation-deck', 'Diseñar slides', 'Narrativa, layouts, tipografía, visuales y revisión diapositiva por diapositiva.')];

export const DOCUMENT_SKILLS: SkillRow[] = [
  row('auto', 'Automático', 'La IA elige el trabajo adecuado según tu instrucción.'),
  row('academic-essay', 'Ensayo', 'Tesis, argumentos, desarrollo, conclusión y referencias.'),
  row('research-report', 'Investigación', 'Búsqueda, evidencia verificable, citas y bibliografía.'),
  row('executive-report', 'Informe', 'Resumen ejecutivo, hallazgos, tablas y recomendaciones.'),
  row('editorial-cover', 'Portada', 'Composición editorial, jerarquía, color y datos de autoría.'),
];

export const LOCAL_SKILLS: SkillRow[] = [
  row('local-assist', 'Ayuda rápida', 'Responde o realiza una edición breve y concreta.'),
  row('local-summary', 'Resumir', 'Extrae ideas clave sin perder el sentido original.'),
  row('local-rewrite', 'Mejorar texto', 'Corrige claridad, gramática y estilo del fragmento.'),
  row('local-outline', 'Organizar', 'Convierte contenido en secciones, listas o pasos.'),
  row('local-study', 'Estudiar', 'Explica conceptos y crea preguntas de repaso.'),
];

export const FOCUS_SKILLS: SkillRow[] = [
  row('focus-assist', 'Asistencia', 'Resuelve tareas concretas con mayor profundidad.'),
  row('focus-summary', 'Resumen profundo', 'Sintetiza argumentos, datos y conclusiones importantes.'),
  row('focus-rewrite', 'Redactar mejor', 'Reestructura y mejora textos conservando su intención.'),
  row('focus-analysis', 'Analizar', 'Compara ideas, identifica relaciones y deriva conclusiones.'),
  row('focus-research', 'Investigar', 'Investigación guiada con evidencia y fuentes verificadas.'),
  row('focus-draft', 'Crear documento', 'Documentos completos: portada, secciones y conclusión cuando el tema lo pide.'),
  row('focus-study', 'Estudio avanzado', 'Explica, relaciona conceptos y genera preguntas de repaso.'),
];

export function skillsFor(mode: string, model: PanelModel | null | undefined): SkillRow[] {
  if (isPresentationMode(mode)) return DECK_SKILLS;
  const kind = modelClass(model);
  return kind === 'focus' ? FOCUS_SKILLS : kind === 'local' ? LOCAL_SKILLS : DOCUMENT_SKILLS;
}

export const initialSkill = (mode: string) => (isPresentationMode(mode) ? 'presentation-deck' : 'auto');

// The selected skill when it is offered, else the list's first row.
export function offeredSkill(mode: string, model: PanelModel | null | undefined, selected: string): string {
  const list = skillsFor(mode, model);
  return list.some((s) => s.id === selected) ? selected : list[0].id;
}

export const skillName = (id: string) => [...DECK_SKILLS, ...DOCUMENT_SKILLS, ...LOCAL_SKILLS, ...FOCUS_SKILLS].find((s) => s.id === id)?.name ?? id;
