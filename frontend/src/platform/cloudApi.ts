// The cloud service's web API as the page uses it in a plain browser:
// cookies for the session, JSON both ways, failures as ApiError.
import { ApiError } from './errors';

export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface DownloadedFile {
  name: string;
  blob: Blob;
}

export interface CloudClient {
  baseUrl: string;
  request<T = unknown>(method: string, path: string, body?: unknown, init?: RequestInit): Promise<T>;
  download(path: string, body: unknown): Promise<DownloadedFile>;
  // The raw response of a request that must be read as it arrives.
  open(path: string, body: unknown, init: RequestInit): Promise<Response>;
}

const NETWORK_MESSAGE = 'No fue posible conectar con Nuvra Cloud.';

export async function apiErrorFrom(response: Response): Promise<ApiError> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = undefined;
  }
  const error = (body && typeof body === 'object' ? (body as { error?: { code?: unknown; message?: unknown } }).error : undefined) ?? {};
  const code = typeof error.code === 'string' && error.code ? error.code : 'unknown_error';
  const message = typeof error.message === 'string' ? error.message.trim() : '';
  return new ApiError(response.status, code, message || `Nuvra Cloud respondió con estado ${response.status}.`);
}

export function networkError(): ApiError {
  return new ApiError(0, 'network_error', NETWORK_MESSAGE);
}

// filename="a b.pdf", filename=a.pdf or filename*=UTF-8''a%20b.pdf
export function dispositionFileName(header: string | null): string {
  if (header) {
    const extended = /filename\*\s*=\s*(?:UTF-8'')?"?([^";]+)"?/i.exec(header);
    if (extended) {
      try {
        return decodeURIComponent(extended[1]);
      } catch {
        // Fall through to the plain form.
      }
    }
    const plain = /filename\s*=\s*"([^"]*)"|filename\s*=\s*([^;]+)/i.exec(header);
    const name = (plain?.[1] ?? plain?.[2] ?? '').trim();
    if (name) return name;
  }
  return 'documento';
}

export function createCloudClient(baseUrl: string, fetchImpl: Fetch = (input, init) => fetch(input, init)): CloudClient {
  const base = baseUrl.replace(/\/+$/, '');

  async function send(method: string, path: string, body: unknown, init: RequestInit = {}): Promise<Response> {
    const headers: Record<string, string> = { Accept: 'application/json', ...(init.headers as Record<string, string> | undefined) };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    let response: Response;
    try {
      response = await fetchImpl(base + path, {
        ...init,
        method,
        credentials: 'include',
        headers,
        body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
      });
    } catch (err) {
      if (init.signal?.aborted) throw err;
      throw networkError();
    }
    if (response.status < 200 || response.status > 299) throw await apiErrorFrom(response);
    return response;
  }

  return {
    baseUrl: base,
    async request<T>(method: string, path: string, body?: unknown, init?: RequestInit): Promise<T> {
      const response = await send(method, path, body, init);
      if (response.status === 204) return undefined as T;
      const text = await response.text();
      return (text === '' ? undefined : JSON.parse(text)) as T;
    },
    async download(path: string, body: unknown): Promise<DownloadedFile> {
      const response = await send('POST', path, body);
      return { name: dispositionFileName(response.headers.get('Content-Disposition')), blob: await response.blob() };
    },
    open: (path, body, init) => send('POST', path, body, init),
  };
}
