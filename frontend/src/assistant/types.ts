// The assistant's document action as the backend returns it, and the shape
// of every apply outcome.
import type { NativeDocument } from '../document/types';

export type DocumentMode = 'answer' | 'insertAfterSelection' | 'replaceSelection' | 'replaceDocument' | 'deleteSelection';

export interface PreflightIssue {
  code: string;
  severity: string;
  message: string;
  blockId?: string;
  page?: number;
}

export interface PreflightReport {
  status: string;
  estimatedPageCount: number;
  issues?: PreflightIssue[];
}

export interface DocumentAction {
  mode: DocumentMode | string;
  content?: string;
  skillId?: string;
  plan?: Record<string, unknown>;
  compiledDocument?: NativeDocument;
  preflight?: PreflightReport;
  note?: string;
}

export interface ApplyResult {
  ok: boolean;
  reason: string;
}

export interface SourceSelection {
  from: number;
  to: number;
  text: string;
}

export interface ApplyOptions {
  allowPageBreaks: boolean;
  contentFormat: 'html' | 'markdown';
  sourceSelection?: SourceSelection | null;
}

export const DOCUMENT_OPTIONS: ApplyOptions = { allowPageBreaks: true, contentFormat: 'html' };
export const NOTE_OPTIONS: ApplyOptions = { allowPageBreaks: false, contentFormat: 'markdown' };

const MODE_LABELS: Record<string, string> = {
  answer: 'Respuesta al chat (no modifica el documento)',
  insertAfterSelection: 'Insertar despues del cursor o de la seleccion',
  replaceSelection: 'Reemplazar la seleccion actual',
  replaceDocument: 'Reemplazar todo el documento',
  deleteSelection: 'Borrar la seleccion actual',
};

export function modeLabel(mode: string): string {
  return Object.hasOwn(MODE_LABELS, mode) ? MODE_LABELS[mode] : `Modo desconocido: ${mode}`;
}

export const ok = (reason: string): ApplyResult => ({ ok: true, reason });
export const refuse = (reason: string): ApplyResult => ({ ok: false, reason });

// A report with status "error" blocks every apply path. The reason is the
// first error issue's message (a warning listed before it would mislead),
// else the first issue's.
export function preflightRefusal(action: DocumentAction): ApplyResult | null {
  const report = action.preflight;
  if (report?.status !== 'error') return null;
  const issues = report.issues ?? [];
  const issue = issues.find((i) => i.severity === 'error' && i.message?.trim()) ?? issues.find((i) => i.message?.trim());
  return refuse(issue?.message ?? 'el preflight editorial encontró errores');
}

export const hasCompiledDocument = (action: DocumentAction): boolean =>
  !!action.compiledDocument && (action.mode === 'replaceDocument' || action.mode === 'insertAfterSelection');
