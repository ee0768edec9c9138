// Where the end-to-end tests find the built programs and their fixtures.
import path from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.NUVRA_BUILD_DIR ?? 'build');
export const appBinary = path.join(buildDir, 'nuvra');
// The program `nuvra` becomes for a window launch (the same process).
export const windowBinary = path.join(buildDir, 'nuvra-window');
export const cloudBinary = path.join(buildDir, 'cloud', 'nuvra-cloud');
export const screenshotFolder = path.join(tmpdir(), 'nuvra-e2e-screenshots');
