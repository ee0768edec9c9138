export const greeting = 'hola';
