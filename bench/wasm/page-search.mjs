// The search on the page in headless Chromium, Enter to the end of the run
// (report and summary included), for N = 8192, five runs; and the page's
// total download. Run from build-wasm/npm (where puppeteer-core is):
//   node ../../bench/wasm/page-search.mjs ../web
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

// puppeteer-core from the folder this runs in, not from beside this file.
const puppeteer = createRequire(path.join(process.cwd(), 'bench.js'))('puppeteer-core');

const webDir = path.resolve(process.argv[2] || '../web');
const server = http.createServer((request, response) => {
  const file = path.join(webDir, new URL(request.url, 'http://x').pathname);
  if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
let downloaded = 0;
const times = [];
for (let run = 0; run < 5; ++run) {
  const page = await browser.newPage();
  downloaded = 0;
  page.on('response', async (response) => {
    if (response.url().startsWith(origin)) downloaded += (await response.buffer()).length;
  });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('?'));
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.type('8192');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.veltaPage.ended, { polling: 5, timeout: 60000 });
  times.push(await page.evaluate(() => window.veltaPage.endedAt - window.veltaPage.enterTypedAt));
  await page.close();
}
// A Ctrl-C typed in the search, at full speed: the time from the key to the end.
const breaks = [];
for (let run = 0; run < 10; ++run) {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('?'));
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.type('8192');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.xterm-rows').textContent.includes('Solution set: '), { polling: 1 });
  await page.keyboard.down('Control');
  // From the moment the key is sent: the page hears it only at its next turn.
  const sentAt = Date.now();
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => window.veltaPage.ended, { polling: 5, timeout: 60000 });
  const { endedAt, exitStatus, origin: pageOrigin } = await page.evaluate(() => ({
    ...window.veltaPage,
    origin: performance.timeOrigin,
  }));
  if (exitStatus === 130) breaks.push(pageOrigin + endedAt - sentAt);
  await page.close();
}
await browser.close();
server.close();
console.log(`Ctrl-C in the search to the end: ${breaks.map((t) => t.toFixed(0)).join(', ')} ms`);
times.sort((a, b) => a - b);
console.log(`search for N = 8192, Enter to the end: ${times.map((t) => t.toFixed(0)).join(', ')} ms (median ${times[2].toFixed(0)} ms)`);
console.log(`page download: ${downloaded} bytes`);
