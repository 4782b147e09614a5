// The page in headless Chromium and Firefox, side by side: five rounds, each
// a fresh page in one engine and then the other, timing the prompt (from the
// page's navigation to the prompt on the widget) and the search for N = 8192
// (Enter to the end of the run, report and summary included); then ten
// Ctrl-C typed in the search in each engine. Run from
// build-wasm/npm (where puppeteer-core and the tests' browser module are):
//   node ../../bench/wasm/page-engines.mjs ../web
import path from 'node:path';

// The browsers as the tests launch them, from the folder this runs in.
const { engines, launchBrowser, serveStatic } = await import(path.join(process.cwd(), 'test', 'browser.mjs'));

const server = await serveStatic(path.resolve(process.argv[2] || '../web'));
const origin = server.origin;

const browsers = await Promise.all(engines.map((engine) => launchBrowser(engine)));
const versions = await Promise.all(browsers.map((browser) => browser.version()));

// A fresh page at the prompt, a first visit (a browser context of its own);
// the moment the prompt reached the widget is noted by the page itself, so
// that no polling delay is counted.
async function openAtPrompt(browser) {
  const page = await (await browser.createBrowserContext()).newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(() => {
    new MutationObserver((_, observer) => {
      const rows = document.querySelector('.xterm-rows');
      if (rows && rows.textContent.includes('(24-8192)?')) {
        window.promptShownAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.promptShownAt !== undefined, { polling: 5, timeout: 60000 });
  await page.focus('.xterm-helper-textarea');
  return page;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = engines.map(() => ({ prompt: [], search: [], breaks: [] }));

for (let round = 0; round < 5; ++round) {
  for (const [index, browser] of browsers.entries()) {
    const page = await openAtPrompt(browser);
    await page.keyboard.type('8192');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.veltaPage.ended, { polling: 5, timeout: 60000 });
    const run = await page.evaluate(() => ({
      prompt: window.promptShownAt,
      search: window.veltaPage.endedAt - window.veltaPage.enterTypedAt,
    }));
    figures[index].prompt.push(run.prompt);
    figures[index].search.push(run.search);
    await page.browserContext().close();
  }
}

// A Ctrl-C typed in the search at full speed, once the search shows its
// first set: from the key's arrival on the page to the end, as the page notes
// both; the page hears the key only at the search's next turn.
for (let round = 0; round < 10; ++round) {
  for (const [index, browser] of browsers.entries()) {
    const page = await openAtPrompt(browser);
    await page.keyboard.type('8192');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => window.veltaPage.ended || document.querySelector('.xterm-rows').textContent.includes('Solution set: '),
      { polling: 1 },
    );
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.veltaPage.ended, { polling: 5, timeout: 60000 });
    const { breakTypedAt, endedAt, exitStatus } = await page.evaluate(() => window.veltaPage);
    if (exitStatus === 130) figures[index].breaks.push(endedAt - breakTypedAt);
    await page.browserContext().close();
  }
}

for (const browser of browsers) await browser.close();
await server.close();

const list = (values) => values.map((value) => value.toFixed(0)).join(', ');
for (const [index, engine] of engines.entries()) {
  const { prompt, search, breaks } = figures[index];
  const version = `${engine.name} (${versions[index]})`;
  console.log(`${version}: navigation to the prompt ${list(prompt)} ms (median ${median(prompt).toFixed(0)} ms)`);
  console.log(`${version}: search for N = 8192, Enter to the end ${list(search)} ms (median ${median(search).toFixed(0)} ms)`);
  console.log(`${version}: Ctrl-C in the search, its arrival to the end ${list(breaks)} ms (${breaks.length} of 10 runs ended by the key; in the others it reached the page after the search)`);
}
