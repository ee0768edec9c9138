/// <reference types="vite/client" />
// Nunito Sans for print. The headless browser reads the print HTML from a
// file and may load nothing but data: URLs, so the faces travel inside it.
// Latin and Latin Extended cover Spanish and the other Western languages; one
// variable file per style gives the real regular, bold and heading weights.
// This module is loaded only when a print is built, so the page's start-up
// script does not carry the font bytes.
import latinExtItalic from '@fontsource-variable/nunito-sans/files/nunito-sans-latin-ext-wght-italic.woff2?inline';
import latinExtNormal from '@fontsource-variable/nunito-sans/files/nunito-sans-latin-ext-wght-normal.woff2?inline';
import latinItalic from '@fontsource-variable/nunito-sans/files/nunito-sans-latin-wght-italic.woff2?inline';
import latinNormal from '@fontsource-variable/nunito-sans/files/nunito-sans-latin-wght-normal.woff2?inline';

export const PRINT_TYPEFACE_FAMILY = 'Nunito Sans';

// The subsets' ranges as the font package declares them.
const LATIN =
  'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD';
const LATIN_EXT =
  'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF';

interface Face {
  style: 'normal' | 'italic';
  unicodeRange: string;
  data: string;
}

// Latin Extended first: a later face wins where ranges overlap.
const FACES: Face[] = [
  { style: 'normal', unicodeRange: LATIN_EXT, data: latinExtNormal },
  { style: 'normal', unicodeRange: LATIN, data: latinNormal },
  { style: 'italic', unicodeRange: LATIN_EXT, data: latinExtItalic },
  { style: 'italic', unicodeRange: LATIN, data: latinItalic },
];

// The @font-face rules; the italic ones only when the print has italic text.
export function printTypefaceRules(withItalic: boolean): string[] {
  return FACES.filter((face) => withItalic || face.style === 'normal').map(
    (face) =>
      `@font-face { font-family: '${PRINT_TYPEFACE_FAMILY}'; font-style: ${face.style}; font-weight: 200 1000; ` +
      `src: url("${face.data}") format("woff2"); unicode-range: ${face.unicodeRange}; }`,
  );
}
