// Test helpers: a fake platform adapter, controllable answers and a small
// renderer over react-dom/client.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { vi } from 'vitest';
import type { PlatformAdapter, Session } from './types';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export function session(id: string, displayName = 'Ana López'): Session {
  return {
    accessExpiresAt: '2030-01-01T00:00:00Z',
    refreshExpiresAt: '2030-02-01T00:00:00Z',
    user: { id, email: `${id}@example.com`, displayName, role: 'user', status: 'active', emailVerified: true, createdAt: '2025-01-01T00:00:00Z' },
    deviceName: 'equipo',
  };
}

export const signedOut: Session = { accessExpiresAt: '', refreshExpiresAt: '', user: { id: '', email: '', displayName: '', role: '', status: '', emailVerified: false, createdAt: '' }, deviceName: '' };

type Account = PlatformAdapter['account'];

export function fakeAdapter(isDesktop: boolean, account: Partial<Account> = {}) {
  const fallback = () => Promise.reject(new Error('no esperado'));
  const calls: Account = {
    login: vi.fn(fallback),
    register: vi.fn(fallback),
    restoreSession: vi.fn(async () => null),
    syncSession: vi.fn(async () => null),
    requestEmailVerification: vi.fn(fallback),
    requestPasswordReset: vi.fn(fallback),
    generateWriter: vi.fn(fallback),
    logout: vi.fn(async () => {}),
    serviceAddress: vi.fn(async () => 'http://127.0.0.1:48740'),
    ...account,
  };
  const adapter: PlatformAdapter = {
    capabilities: { isDesktop, nativeFileDialogs: isDesktop, fileSystemPaths: isDesktop, localModels: isDesktop, deckStudio: isDesktop, systemFonts: isDesktop, selfUpdate: isDesktop, nativeEvents: isDesktop, pdfReader: isDesktop },
    documents: {} as PlatformAdapter['documents'],
    exports: {} as PlatformAdapter['exports'],
    ai: {} as PlatformAdapter['ai'],
    system: {} as PlatformAdapter['system'],
    account: calls,
    on: () => () => {},
  };
  return adapter;
}

export interface Rendered {
  host: HTMLElement;
  root: Root;
  unmount(): Promise<void>;
}

export async function render(node: ReactNode): Promise<Rendered> {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(node));
  return {
    host,
    root,
    unmount: async () => {
      await act(async () => root.unmount());
      host.remove();
    },
  };
}

// Lets pending promise callbacks and the renders they cause run.
export const settle = () => act(async () => {});

export async function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export async function click(element: Element | null) {
  if (!element) throw new Error('element not found');
  await act(async () => {
    (element as HTMLElement).click();
  });
}

export function button(host: ParentNode, text: string): HTMLButtonElement {
  const found = [...host.querySelectorAll('button')].find((candidate) => candidate.textContent?.trim() === text);
  if (!found) throw new Error(`button "${text}" not found`);
  return found;
}

export class MemoryStorage implements Storage {
  private items: Map<string, string>;
  constructor(initial: Record<string, string> = {}) {
    this.items = new Map(Object.entries(initial));
  }
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}
