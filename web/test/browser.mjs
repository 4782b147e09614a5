// The browsers the page tests and the page's benchmark drive, and the one
// place that launches them: Chromium over the Chrome DevTools Protocol and
// Firefox over WebDriver BiDi, both through puppeteer-core. `test` runs its
// body once for every engine at a desktop and a phone viewport, as subtests
// named after them; each engine is launched once, on first use, with a fresh
// profile and home of its own, and closed when the file's tests end.
import { test as nodeTest, after } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;

// Nothing but the page's own requests leaves either browser: no updates,
// no sync, no telemetry, no settings fetched from a vendor's server.
export const engines = [
  {
    name: 'Chromium',
    slug: 'chromium',
    executablePath: process.env.VELTA_CHROMIUM || '/usr/bin/chromium',
    options: {
      browser: 'chrome',
      args: [
        ...(asRoot ? ['--no-sandbox'] : []),
        '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
        '--disable-quic',
        // Its own services it calls even so (accounts, component updates):
        // every name but the loopback's resolves to nothing.
        '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
      ],
    },
    downloadsTo: (folder) => ({ downloadBehavior: { policy: 'allow', downloadPath: folder } }),
  },
  {
    name: 'Firefox',
    slug: 'firefox',
    executablePath: process.env.VELTA_FIREFOX || '/usr/bin/firefox-esr',
    options: {
      browser: 'firefox',
      // Firefox takes the settings server from its preferences only with
      // this variable set; without it, it asks the vendor's server, whatever
      // the preference says. Port 9 on the loopback answers nothing.
      env: { MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
      extraPrefsFirefox: {
        'services.settings.server': 'http://127.0.0.1:9/v1',
      },
    },
    // Downloads go to the folder without a question.
    downloadsTo: (folder) => ({
      extraPrefsFirefox: {
        'browser.download.dir': folder,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
      },
    }),
  },
];

const kViewports = [
  { name: 'desktop', viewport: { width: 900, height: 640 } },
  { name: 'phone', viewport: { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true } },
];

// VELTA_ENGINES=firefox (or chromium) limits a run to one engine.
const wantedEngines = (process.env.VELTA_ENGINES || 'chromium,firefox').split(',');

// A browser of the engine in a temporary folder of its own, removed by close.
export async function launchBrowser(engine) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `velta-${engine.slug}-`));
  const home = path.join(dir, 'home');
  const downloads = path.join(dir, 'downloads');
  fs.mkdirSync(home);
  fs.mkdirSync(downloads);
  const toDownloads = engine.downloadsTo(downloads);
  const browser = await puppeteer.launch({
    ...engine.options,
    ...toDownloads,
    extraPrefsFirefox: { ...engine.options.extraPrefsFirefox, ...toDownloads.extraPrefsFirefox },
    executablePath: engine.executablePath,
    headless: true,
    userDataDir: path.join(dir, 'profile'),
    // A home of its own, since Firefox keeps caches and crash reports there.
    env: { ...process.env, HOME: home, ...engine.options.env },
  });
  return {
    browser,
    downloads,
    async close() {
      await browser.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

const launched = new Map();  // engine slug -> the launch, once the tests need it

function launchFor(engine) {
  if (!launched.has(engine.slug)) launched.set(engine.slug, launchBrowser(engine));
  return launched.get(engine.slug);
}

async function closeBrowsers() {
  for (const launch of launched.values()) await (await launch).close();
}

// One engine at one viewport: what a test body gets beside its test context.
function makeTarget(engine, { name, viewport }) {
  return {
    name: `${engine.name}, ${name}`,
    slug: `${engine.slug}-${name}`,
    engine: engine.name,
    viewport,
    async newPage() {
      const page = await (await launchFor(engine)).browser.newPage();
      await page.setViewport(viewport);
      return page;
    },
    // The bytes of the file that a click on the link saves, as a person's
    // click would, once the browser has finished writing it.
    async downloadByClick(page, selector) {
      const { downloads } = await launchFor(engine);
      const name = await page.$eval(selector, (link) => link.download);
      const file = path.join(downloads, name);
      fs.rmSync(file, { force: true });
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

export const targets = engines
  .filter((engine) => wantedEngines.includes(engine.slug))
  .flatMap((engine) => kViewports.map((viewport) => ({ engine, target: makeTarget(engine, viewport) })));

let closesBrowsers = false;

// The body runs as one subtest per engine and viewport; an engine that is not
// installed skips its subtests and says where it was looked for. The first
// test of a file closes the browsers after the file's last.
export function test(name, body) {
  if (!closesBrowsers) {
    after(closeBrowsers);
    closesBrowsers = true;
  }
  nodeTest(name, async (t) => {
    for (const { engine, target } of targets) {
      await t.test(target.name, async (subtest) => {
        if (!fs.existsSync(engine.executablePath)) {
          subtest.skip(`no ${engine.name} at ${engine.executablePath}`);
          return;
        }
        await body(subtest, target);
      });
    }
  });
}
