// Rules of the sign-in form that do not depend on React.

export type SignInMode = 'login' | 'register' | 'forgot' | 'verify' | 'resetSent';

export const ACCESS_FALLBACK = 'No fue posible completar el acceso.';
export const RESEND_FALLBACK = 'No fue posible reenviar el correo.';

const characters = (text: string) => [...text].length;

// The first problem of a registration form, or '' when it may be sent.
export function registrationProblem(displayName: string, password: string, confirmation: string): string {
  if (characters(displayName.trim()) < 2) return 'Escribe un nombre de al menos 2 caracteres.';
  if (characters(password) < 12) return 'La contraseña debe tener al menos 12 caracteres.';
  if (password !== confirmation) return 'Las contraseñas no coinciden.';
  return '';
}

// A login refused because the address is not confirmed yet leads to the
// verification view rather than an error.
export const asksForVerification = (message: string) => message.toLowerCase().includes('confirma tu correo');
