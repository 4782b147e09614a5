// The browsers the page tests drive, and the one place that launches them:
// Chromium over the Chrome DevTools Protocol and Firefox over WebDriver BiDi,
// both through puppeteer-core, each at a desktop and a phone viewport.
// `test` runs its body once for every engine and viewport, as subtests named
// after them; each engine is launched once, on first use, with a fresh
// profile and home of its own, and closed when the file's tests end.
import { test as nodeTest, after } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;

// Nothing but the page's own requests leaves either browser: no updates,
// no sync, no telemetry, no settings fetched from a vendor's server.
const kEngines = [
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
      ],
    },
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
  },
];

const kViewports = [
  { name: 'desktop', viewport: { width: 900, height: 640 } },
  { name: 'phone', viewport: { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true } },
];

// VELTA_ENGINES=firefox (or chromium) limits a run to one engine.
const wantedEngines = (process.env.VELTA_ENGINES || 'chromium,firefox').split(',');

const launched = new Map();  // engine slug -> { browser, dir } once launched

async function launchBrowser(engine) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `velta-${engine.slug}-`));
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  const browser = await puppeteer.launch({
    ...engine.options,
    executablePath: engine.executablePath,
    headless: true,
    userDataDir: path.join(dir, 'profile'),
    // A home of its own, since Firefox keeps caches and crash reports there.
    env: { ...process.env, HOME: home, ...engine.options.env },
  });
  return { browser, dir };
}

function browserFor(engine) {
  if (!launched.has(engine.slug)) launched.set(engine.slug, launchBrowser(engine));
  return launched.get(engine.slug).then((entry) => entry.browser);
}

after(async () => {
  for (const entry of launched.values()) {
    const { browser, dir } = await entry;
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// One engine at one viewport: what a test body gets beside its test context.
function makeTarget(engine, { name, viewport }) {
  return {
    name: `${engine.name}, ${name}`,
    slug: `${engine.slug}-${name}`,
    engine: engine.name,
    viewport,
    async newPage() {
      const page = await (await browserFor(engine)).newPage();
      await page.setViewport(viewport);
      return page;
    },
  };
}

export const targets = kEngines
  .filter((engine) => wantedEngines.includes(engine.slug))
  .flatMap((engine) => kViewports.map((viewport) => ({ engine, target: makeTarget(engine, viewport) })));

// The body runs as one subtest per engine and viewport; an engine that is not
// installed skips its subtests and says where it was looked for.
export function test(name, body) {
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
