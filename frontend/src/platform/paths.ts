// Names read off a file path, whichever separator the system uses. A leading
// dot starts a name, not an extension (".notas" has none).

/** The last segment of a path. */
export const fileName = (path: string) => path.split(/[\\/]/).pop() ?? '';

/** The file name without its extension. */
export function fileStem(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The extension of a path, lower case without the dot, or ''. */
export function extensionOf(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}
