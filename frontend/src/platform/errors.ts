// Errors the adapter raises besides the backend's own failure texts.

export class NotAvailableError extends Error {
  readonly feature: string;
  // Its text is written for the user (userErrors.ts).
  readonly code = 'user-message';
  constructor(feature: string) {
    super(`${feature} solo está disponible en la aplicación de escritorio.`);
    this.name = 'NotAvailableError';
    this.feature = feature;
  }
}

export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  constructor(status: number, code: string, message: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
  }
}
