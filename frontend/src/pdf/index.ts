export { PdfReader, type PdfReaderProps } from './PdfReader';
export * from './annotations';
export * from './pdfTab';
