// Shared set-up for browser tests: builds a bundle with Vite into a temp
// folder, serves it from 127.0.0.1 and drives Debian's Chromium through
// playwright-core.
import { chromium, type Browser, type Page } from 'playwright-core';
import { build, type PluginOption } from 'vite';
import react from '@vitejs/plugin-react';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const chromiumPath = process.env.NUVRA_TEST_CHROMIUM ?? '/usr/bin/chromium';
export const frontendRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const mimeTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export interface BrowserHarness {
  page: Page;
  baseUrl: string;
  // The built bundle being served.
  outDir: string;
  close(): Promise<void>;
}

export type BundleInput = { kind: 'app' } | { kind: 'entry'; entry: string; plugins?: PluginOption[] };

// Builds either the real app (index.html) or a test entry module into a
// page of its own, then opens it.
export async function openHarness(input: BundleInput): Promise<BrowserHarness> {
  if (!existsSync(chromiumPath)) {
    throw new Error(`chromium not found at ${chromiumPath}; install the Debian package "chromium"`);
  }
  const outDir = mkdtempSync(path.join(tmpdir(), 'nuvra-browser-'));
  if (input.kind === 'app') {
    // test.sh has just built the app from these sources: its build is used.
    const built = process.env.NUVRA_BROWSER_APP_DIST;
    if (built && existsSync(path.join(built, 'index.html'))) cpSync(built, outDir, { recursive: true });
    else await build({ root: frontendRoot, logLevel: 'error', build: { outDir, emptyOutDir: true } });
  } else {
    await build({
      root: frontendRoot,
      configFile: false,
      logLevel: 'error',
      plugins: [react(), ...(input.plugins ?? [])],
      // Library builds keep process.env; React entries need it replaced (the
      // test run compiles JSX for React's development build).
      define: { 'process.env.NODE_ENV': JSON.stringify('development') },
      build: {
        outDir,
        emptyOutDir: true,
        minify: false,
        lib: { entry: path.resolve(frontendRoot, input.entry), formats: ['es'], fileName: () => 'entry.js' },
      },
    });
    await import('node:fs').then((fs) =>
      fs.writeFileSync(
        path.join(outDir, 'index.html'),
        '<!doctype html><html lang="es"><head><meta charset="UTF-8"><title>test</title>' +
          // The entry's own styles, which a library build leaves unlinked.
          fs
            .readdirSync(outDir)
            .filter((name) => name.endsWith('.css'))
            .map((name) => `<link rel="stylesheet" href="./${name}">`)
            .join('') +
          '<script type="module" src="./entry.js"></script></head><body></body></html>',
      ),
    );
  }
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
    const file = path.resolve(outDir, '.' + rel);
    if (!file.startsWith(outDir) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': mimeTypes[path.extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('test server has no port');
  const baseUrl = `http://127.0.0.1:${address.port}`;
  const browser: Browser = await chromium.launch({
    executablePath: chromiumPath,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
    ],
  });
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await page.goto(`${baseUrl}/index.html`);
  if (input.kind === 'entry') await page.waitForFunction(() => 'nuvraTest' in window);
  if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
  return {
    page,
    baseUrl,
    outDir,
    async close() {
      await browser.close();
      await new Promise<void>((resolve) => server.close(() => resolve()));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
