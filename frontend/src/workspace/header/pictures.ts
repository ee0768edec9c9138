// A picked picture file as a data: address with its natural size, when the
// browser can decode it.
export interface Picture {
  src: string;
  alt: string;
  width?: number;
  height?: number;
}

export type SizeReader = (src: string) => Promise<{ width: number; height: number } | null>;

const readAsDataUrl = (file: Blob) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('No se pudo leer la imagen.'));
    reader.readAsDataURL(file);
  });

export const naturalSize: SizeReader = (src) =>
  new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth > 0 && image.naturalHeight > 0 ? { width: image.naturalWidth, height: image.naturalHeight } : null);
    image.onerror = () => resolve(null);
    image.src = src;
  });

export async function readPicture(file: File, sizeOf: SizeReader = naturalSize): Promise<Picture> {
  const src = await readAsDataUrl(file);
  const size = await sizeOf(src);
  return size ? { src, alt: file.name, width: size.width, height: size.height } : { src, alt: file.name };
}
