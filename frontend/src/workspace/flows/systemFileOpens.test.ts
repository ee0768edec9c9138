import { describe, expect, it } from 'vitest';
import { followSystemFileOpens } from './systemFileOpens';

function fakeHost(queued: Promise<string[]>) {
  let listener: ((data: unknown) => void) | null = null;
  const adapter = {
    on: (name: string, callback: (data: unknown) => void) => {
      expect(name).toBe('nuvra:open-file');
      listener = callback;
      return () => void (listener = null);
    },
    documents: { startFileOpenHandling: () => queued },
  };
  return { adapter, emit: (data: unknown) => listener?.(data) };
}

describe('system file hand-over', () => {
  it('opens queued and event paths one after another, never at once', async () => {
    const host = fakeHost(Promise.resolve([' /a.nuvradoc ', '']));
    const started: string[] = [];
    const finish: (() => void)[] = [];
    const open = (path: string) => {
      started.push(path);
      return new Promise<void>((resolve) => finish.push(resolve));
    };
    const drain = async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    };
    followSystemFileOpens(host.adapter, open, () => {});
    await drain();
    // A second copy of a path arrives while the first open runs.
    host.emit('/b.pdf');
    host.emit('/b.pdf');
    await drain();
    expect(started).toEqual(['/a.nuvradoc']);
    finish.shift()!();
    await drain();
    expect(started).toEqual(['/a.nuvradoc', '/b.pdf']);
    finish.shift()!();
    await drain();
    expect(started).toEqual(['/a.nuvradoc', '/b.pdf', '/b.pdf']);
  });

  it('a failed queue call shows its message, else the fallback', async () => {
    for (const [error, text] of [[new Error('sin puente'), 'sin puente'], [new Error(''), 'No se pudo iniciar la apertura de archivos del sistema.']] as const) {
      const statuses: string[] = [];
      followSystemFileOpens(fakeHost(Promise.reject(error)).adapter, async () => {}, (t) => statuses.push(t));
      await new Promise((r) => setTimeout(r, 0));
      expect(statuses).toEqual([text]);
    }
  });

  it('stops opening after unsubscribing', async () => {
    const host = fakeHost(Promise.resolve([]));
    const opened: string[] = [];
    const stop = followSystemFileOpens(host.adapter, async (p) => void opened.push(p), () => {});
    stop();
    host.emit('/late.md');
    await new Promise((r) => setTimeout(r, 0));
    expect(opened).toEqual([]);
  });
});
