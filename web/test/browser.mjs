// The browsers for the page's tests and benchmarks: how each engine is
// started, how a page is opened in it, and the few things that only one
// engine's protocol can do, each behind a helper of its own. Chromium is
// driven over the Chrome DevTools Protocol and Firefox over WebDriver BiDi,
// both through puppeteer-core; `everyBrowser` runs a test's body once for
// each engine at a desktop and a phone viewport, as subtests named after them.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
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

const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;

// Nothing but the page's own requests leaves either browser: no updates,
// no sync, no telemetry, no settings fetched from a vendor's server. Each
// saves downloads to the folder it is given, without a question: Firefox by
// its preferences, Chromium once it is told so for a browser context.
export const engines = [
  {
    name: 'Chromium',
    slug: 'chromium',
    executablePath: process.env.VELTA_CHROMIUM || '/usr/bin/chromium',
    options: () => ({
      browser: 'chrome',
      args: [
        ...(asRoot ? ['--no-sandbox'] : []),
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
        '--disable-quic',
        // Its own services it calls even so (accounts, component updates):
        // every name but the loopback's resolves to nothing.
        '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
      ],
    }),
    saveDownloads: (context, downloads) => context.setDownloadBehavior({ policy: 'allow', downloadPath: downloads }),
  },
  {
    name: 'Firefox',
    slug: 'firefox',
    executablePath: process.env.VELTA_FIREFOX || '/usr/bin/firefox-esr',
    options: (downloads, prefs = {}) => ({
      browser: 'firefox',
      // Firefox takes the settings server from its preferences only with
      // this variable set; without it, it asks the vendor's server, whatever
      // the preference says. Port 9 on the loopback answers nothing.
      env: { MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
      extraPrefsFirefox: {
        'services.settings.server': 'http://127.0.0.1:9/v1',
        'browser.download.dir': downloads,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        ...prefs,
      },
    }),
    saveDownloads: async () => {},
  },
];

// The homes and download folders of this process's browsers, removed when
// it exits; puppeteer makes each browser a fresh profile and removes it.
let scratch = null;
const downloadFolders = new WeakMap();

// A browser of the engine (Chromium unless told), with a home and a download
// folder of its own. `prefs` are Firefox preferences.
export async function launchBrowser(engine = engines[0], prefs = {}) {
  if (!scratch) {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velta-browsers-'));
    process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
  }
  const dir = fs.mkdtempSync(path.join(scratch, `${engine.slug}-`));
  const home = path.join(dir, 'home');
  const downloads = path.join(dir, 'downloads');
  fs.mkdirSync(home);
  fs.mkdirSync(downloads);
  const options = engine.options(downloads, prefs);
  const browser = await puppeteer.launch({
    ...options,
    executablePath: engine.executablePath,
    headless: true,
    // A home of its own, since Firefox keeps caches and crash reports there.
    env: { ...process.env, HOME: home, ...options.env },
  });
  downloadFolders.set(browser, downloads);
  return browser;
}

export const kDesktop = { width: 1280, height: 800 };
export const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const kSmallPhone = { width: 320, height: 640, isMobile: true, hasTouch: true };

const kViewports = [
  { name: 'desktop', viewport: kDesktop },
  { name: 'phone', viewport: kPhone },
];

// The tests' browsers, each launched on first use and closed after the
// file's last test; keyed by engine and the preferences they differ in.
const launched = new Map();

function launchFor(engine, variant = '', prefs = {}) {
  const key = `${engine.slug}${variant}`;
  if (!launched.has(key)) launched.set(key, launchBrowser(engine, prefs));
  return launched.get(key);
}

async function closeBrowsers() {
  for (const launch of launched.values()) await (await launch).close();
}

// One engine at one viewport: what a test's body gets beside its context.
function makeTarget(engine, { name, viewport }) {
  return {
    name: `${engine.name}, ${name}`,
    slug: `${engine.slug}-${name}`,
    engine,
    viewport,
    browser() {
      return launchFor(engine);
    },
    // The bytes of the file that a click on the link saves, as a person's
    // click would, once the browser has finished writing it.
    async downloadByClick(page, selector) {
      const downloads = downloadFolders.get(page.browser());
      const name = await page.$eval(selector, (link) => link.download);
      const file = path.join(downloads, name);
      fs.rmSync(file, { force: true });
      await engine.saveDownloads(page.browserContext(), downloads);
      await page.click(selector);
      for (let waited = 0; waited < 10000; waited += 20) {
        const unfinished = fs.readdirSync(downloads).some((entry) => entry.startsWith(name) && entry !== name);
        if (fs.existsSync(file) && !unfinished) return fs.readFileSync(file);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      throw new Error(`${engine.name} saved no ${name} in ${downloads}`);
    },
  };
}

// VELTA_ENGINES=firefox (or chromium) limits a run to one engine.
const wantedEngines = (process.env.VELTA_ENGINES || 'chromium,firefox').split(',');
const testedEngines = engines.filter((engine) => wantedEngines.includes(engine.slug));

// `test` (node's, or one that registers nothing) made to run its body once
// per engine and viewport, as subtests; with { ownViewports: true } once per
// engine, the body choosing its viewports (the target's is the desktop). An
// engine that is not installed has its subtests skipped, with its path named.
let closing = false;

export function everyBrowser(test) {
  return (name, options, body) => {
    if (typeof options === 'function') [options, body] = [{}, options];
    if (!closing) {
      after(closeBrowsers);
      closing = true;
    }
    const viewports = options.ownViewports ? kViewports.slice(0, 1) : kViewports;
    const targets = testedEngines.flatMap((engine) => viewports.map((viewport) => makeTarget(engine, viewport)));
    test(name, async (t) => {
      for (const target of targets) {
        await t.test(options.ownViewports ? target.engine.name : target.name, async (subtest) => {
          if (!fs.existsSync(target.engine.executablePath)) {
            subtest.skip(`no ${target.engine.name} at ${target.engine.executablePath}`);
            return;
          }
          await body(subtest, target);
        });
      }
    });
  };
}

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

// A page, not yet loaded, shown in the colour scheme `scheme` as if the
// system had it. Chromium sets it per page through its own protocol; Firefox
// takes it from a preference, so there the page opens in a browser of its
// own that was launched with it.
export async function openInColourScheme(target, origin, scheme, options) {
  if (target.engine.slug === 'chromium') {
    const session = await openPage(await target.browser(), origin, options);
    await session.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    return session;
  }
  const override = { dark: 0, light: 1 }[scheme];
  const browser = await launchFor(target.engine, `-${scheme}`, {
    'layout.css.prefers-color-scheme.content-override': override,
  });
  return openPage(browser, origin, options);
}

// The network cut off, or given back (WebDriver BiDi's network conditions in
// Firefox).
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

// A check that only Chromium can be driven to make cannot be made in Firefox:
// there the subtest is skipped with the feature and the reason named, and the
// caller returns. True when the check can go on.
export function drivable(t, target, feature, reason = 'only the Chrome DevTools Protocol offers it') {
  if (target.engine.slug === 'chromium') return true;
  t.skip(`${target.engine.name} cannot be driven to ${feature}: ${reason}`);
  return false;
}
