// Starts the calculation worker for an editor; the editor terminates it on close.
export function createSpreadsheetCalculationWorker(): Worker {
  return new Worker(new URL('./spreadsheetCalculation.worker.ts', import.meta.url), { type: 'module' });
}
