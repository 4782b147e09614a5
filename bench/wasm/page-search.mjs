// The page in headless Chromium, each visit a cold one (a browser context of
// its own): the time from the navigation to the prompt, the search for
// N = 8192 from Enter to the end of the run (report and summary included),
// the results view's build, a Ctrl-C in the search, and the weight of the
// page's files as they are and as gzip would send them. With a second page folder the two are timed in turn, A B
// B A ..., side by side. Run from build-wasm/npm (where puppeteer-core and
// the tests' browser module are):
//   node ../../bench/wasm/page-search.mjs ../web [OTHER_WEB_DIR] [RUNS]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const { launchBrowser, serveStatic } = await import(path.join(process.cwd(), 'test', 'browser.mjs'));

const dirs = [process.argv[2] || '../web', process.argv[3]].filter(Boolean).map((dir) => path.resolve(dir));
const runs = Number(process.argv[4]) || 5;
const browser = await launchBrowser();
const servers = await Promise.all(dirs.map((dir) => serveStatic(dir)));

async function visit(origin) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('?'), {
    polling: 'raf',
  });
  const prompt = await page.evaluate(() => performance.now());
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.type('8192');
  // The renderer's own busy time too (Chromium's metrics), which a loaded
  // machine disturbs less than the clock.
  const before = (await page.metrics()).TaskDuration;
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.veltaPage.ended, { polling: 5, timeout: 60000 });
  const busy = ((await page.metrics()).TaskDuration - before) * 1000;
  const { endedAt, enterTypedAt, viewMs } = await page.evaluate(() => window.veltaPage);
  await context.close();
  return { prompt, search: endedAt - enterTypedAt, busy, view: viewMs };
}

// A Ctrl-C typed in the search at full speed: the time from the key sent to
// the end of the run.
async function breakInSearch(origin) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('?'));
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.type('8192');
  await page.keyboard.press('Enter');
  // Into the search, which takes well over 100 ms.
  await new Promise((resolve) => setTimeout(resolve, 40));
  await page.keyboard.down('Control');
  const sentAt = Date.now();
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => window.veltaPage.ended, { polling: 5, timeout: 60000 });
  const { endedAt, exitStatus, timeOrigin } = await page.evaluate(() => ({
    ...window.veltaPage,
    timeOrigin: performance.timeOrigin,
  }));
  await context.close();
  return exitStatus === 130 ? timeOrigin + endedAt - sentAt : null;
}

const figures = dirs.map(() => []);
for (let run = 0; run < runs; ++run) {
  const order = run % 2 === 0 ? dirs.keys() : [...dirs.keys()].reverse();
  for (const which of order) figures[which].push(await visit(servers[which].origin));
}
const breaks = dirs.map(() => []);
for (let run = 0; run < 6; ++run) {
  for (const which of dirs.keys()) breaks[which].push(await breakInSearch(servers[which].origin));
}
await browser.close();
await Promise.all(servers.map((server) => server.close()));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
dirs.forEach((dir, which) => {
  const all = figures[which];
  const files = fs.readdirSync(dir).filter((name) => !name.endsWith('.gz') && fs.statSync(path.join(dir, name)).isFile());
  const bytes = files.map((name) => fs.readFileSync(path.join(dir, name)));
  const plain = bytes.reduce((sum, b) => sum + b.length, 0);
  const gzipped = bytes.reduce((sum, b) => sum + zlib.gzipSync(b, { level: 9 }).length, 0);
  console.log(`${dir}:`);
  console.log(`  navigation to the prompt: ${list(all.map((f) => f.prompt))} ms (median ${median(all.map((f) => f.prompt)).toFixed(0)})`);
  console.log(`  N = 8192, Enter to the end: ${list(all.map((f) => f.search))} ms (median ${median(all.map((f) => f.search)).toFixed(0)})`);
  console.log(`  renderer busy from Enter to the end: ${list(all.map((f) => f.busy))} ms (median ${median(all.map((f) => f.busy)).toFixed(0)})`);
  if (all[0].view !== undefined && all[0].view !== null) {
    console.log(`  results view built: ${all.map((f) => f.view.toFixed(1)).join(', ')} ms`);
  }
  console.log(`  Ctrl-C in the search to the end: ${list(breaks[which].filter((b) => b !== null))} ms`);
  console.log(`  the page's files: ${plain} bytes, ${gzipped} gzipped (${files.length} files)`);
});
if (dirs.length === 2) {
  const ratios = figures[0].map((f, run) => f.search / figures[1][run].search);
  console.log(`search A/B pair by pair: ${ratios.map((r) => r.toFixed(2)).join(', ')} (median ${median(ratios).toFixed(2)})`);
  const busy = figures[0].map((f, run) => f.busy / figures[1][run].busy);
  console.log(`renderer busy A/B pair by pair: ${busy.map((r) => r.toFixed(2)).join(', ')} (median ${median(busy).toFixed(2)})`);
}
