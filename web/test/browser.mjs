// The browser for the page's tests and benchmarks: how it is started, how a
// page is opened in it, and the few things only Chromium's own protocol can
// do, each behind a helper of its own.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// Files as they are, with their type and nothing else: no isolation headers.
// The names in `missing` answer 404, as from a server that lacks them; port 0
// takes a free one.
export async function serveStatic(dir, { missing = [], port = 0 } = {}) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    const known = file.startsWith(root) && fs.existsSync(file) && fs.statSync(file).isFile();
    if (!known || missing.includes(path.basename(file))) {
      response.writeHead(404);
      response.end();
      return;
    }
    const body = fs.readFileSync(file);
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const close = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
  return { origin, close };
}

export async function launchBrowser() {
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return puppeteer.launch({
    executablePath: process.env.VELTA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      ...(asRoot ? ['--no-sandbox'] : []),
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
    ],
  });
}

export const kDesktop = { width: 1280, height: 800 };
export const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const kSmallPhone = { width: 320, height: 640, isMobile: true, hasTouch: true };

// A page in a browser context of its own (a first visit: no cache, no
// worker), with every error it raises and every request it makes outside
// `origin` collected.
export async function openPage(browser, origin, { viewport = kDesktop, context = null } = {}) {
  const ownContext = context || (await browser.createBrowserContext());
  const page = await ownContext.newPage();
  await page.setViewport(viewport);
  const errors = [];
  const foreign = [];
  page.on('pageerror', (error) => errors.push(error.stack || String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) foreign.push(url);
  });
  const close = async () => {
    await page.close();
    if (!context) await ownContext.close();
  };
  return { page, errors, foreign, context: ownContext, close };
}

// Chromium's own protocol: the colour scheme the page is shown in.
export async function useColourScheme(page, scheme) {
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
}

// Chromium's own protocol: the network cut off, or given back.
export async function setOffline(page, offline) {
  await page.setOfflineMode(offline);
}

// Chromium's own protocol: every name in the accessibility tree, in order.
export async function accessibleNames(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const names = [];
  const walk = (node) => {
    if (node.name) names.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  if (tree) walk(tree);
  return names;
}
