// Study-area file helpers: a file's bytes as Base64 and back.
import { userFailure } from '../../platform/userErrors';

export function fileToBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(userFailure('No se pudo leer el PDF del Vault.'));
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      const comma = url.indexOf(',');
      if (comma < 0) reject(userFailure('No se pudo preparar el PDF del Vault.'));
      else resolve(url.slice(comma + 1));
    };
    reader.readAsDataURL(file);
  });
}

export function base64ToFile(base64: string, name: string, mime: string): File {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new File([bytes], name, { type: mime });
}
