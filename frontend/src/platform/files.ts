// Saving to and opening from the user's disk in a plain browser: the file
// pickers where the browser has them, else a download or a file input.

export interface FileType {
  description: string;
  mime: string;
  extensions: string[];
}

export interface SaveOutcome {
  cancelled: boolean;
  handle?: FileSystemFileHandleLike;
}

export interface FileSystemFileHandleLike {
  name?: string;
  createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }>;
  getFile?(): Promise<File>;
  queryPermission?(options: { mode: 'readwrite' }): Promise<string>;
  requestPermission?(options: { mode: 'readwrite' }): Promise<string>;
}

interface PickerWindow {
  showSaveFilePicker?: (options: unknown) => Promise<FileSystemFileHandleLike>;
  showOpenFilePicker?: (options: unknown) => Promise<FileSystemFileHandleLike[]>;
}

const picker = () => (typeof window === 'undefined' ? {} : (window as unknown as PickerWindow));

const isAbort = (err: unknown) => err instanceof Error && err.name === 'AbortError';

// A title as a file name: characters no file system takes become spaces.
export function fileNameFromTitle(title: string): string {
  const cleaned = title
    // eslint-disable-next-line no-control-regex
    .replace(/[<>:"/\\|?*\u0000-\u001f]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[. ]+$/, '');
  return cleaned || 'Documento sin título';
}

export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

async function allowed(handle: FileSystemFileHandleLike): Promise<boolean> {
  if (!handle.requestPermission) return true;
  if ((await handle.queryPermission?.({ mode: 'readwrite' })) === 'granted') return true;
  return (await handle.requestPermission({ mode: 'readwrite' })) === 'granted';
}

async function writeHandle(handle: FileSystemFileHandleLike, blob: Blob): Promise<void> {
  if (!(await allowed(handle))) throw new Error('permission denied');
  const writable = await handle.createWritable();
  await writable.write(blob);
  await writable.close();
}

export async function saveFile(blob: Blob, suggestedName: string, type: FileType): Promise<SaveOutcome> {
  const show = picker().showSaveFilePicker;
  if (show) {
    try {
      const handle = await show({
        suggestedName,
        types: [{ description: type.description, accept: { [type.mime]: type.extensions } }],
      });
      await writeHandle(handle, blob);
      return { cancelled: false, handle };
    } catch (err) {
      if (isAbort(err)) return { cancelled: true };
    }
  }
  downloadBlob(blob, suggestedName);
  return { cancelled: false };
}

// Writes through a handle kept from an earlier save, else downloads.
export async function writeToHandle(handle: FileSystemFileHandleLike | undefined, blob: Blob, name: string): Promise<void> {
  if (handle) {
    try {
      await writeHandle(handle, blob);
      return;
    } catch {
      // Refused or failed: the data still reaches the user as a download.
    }
  }
  downloadBlob(blob, name);
}

export interface PickedFile {
  file: File;
  handle?: FileSystemFileHandleLike;
}

function inputPick(accept: string): Promise<PickedFile | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.style.display = 'none';
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      input.remove();
      resolve(file ? { file } : null);
    });
    input.addEventListener('cancel', () => {
      input.remove();
      resolve(null);
    });
    document.body.appendChild(input);
    input.click();
  });
}

export async function openFile(accept: string): Promise<PickedFile | null> {
  const show = picker().showOpenFilePicker;
  if (show) {
    try {
      const [handle] = await show({ multiple: false });
      if (!handle?.getFile) return null;
      return { file: await handle.getFile(), handle };
    } catch (err) {
      if (isAbort(err)) return null;
    }
  }
  return inputPick(accept);
}
