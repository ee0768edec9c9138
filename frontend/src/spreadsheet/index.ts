export * from './workbookTypes';
export * from './addresses';
export * from './workbookModel';
export { spreadsheetErrorCodes, type SpreadsheetErrorCode } from './formulaValues';
export { formatSpreadsheetValue, SpreadsheetCalculator, type SpreadsheetPatchChange } from './calculationEngine';
export * from './calculationWorkerHandler';
export { createSpreadsheetCalculationWorker } from './calculationWorkerClient';
