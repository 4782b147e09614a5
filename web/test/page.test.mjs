// The page in headless Chromium and Firefox, each at a desktop and a phone
// viewport unless a test chooses its own: real keys typed into the terminal
// widget, the page served by a plain static server on the loopback, each test
// in a browser context of its own. Each test leaves a screenshot of its end
// in VELTA_SCREENSHOT_DIR, in a folder for each engine and viewport. VELTA_BROWSER_TESTS=native runs only the comparisons
// of the widget's bytes with a native velta's on a pseudo-terminal, which
// skip when VELTA_NATIVE_BINARY names no program; otherwise only the others.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  accessibleNames,
  drivable,
  everyBrowser,
  kPhone,
  kSmallPhone,
  openInColourScheme,
  openPage,
  serveStatic,
  setOffline,
} from './browser.mjs';

const webDir = process.env.VELTA_WEB_DIR;
const fixtures = process.env.VELTA_FIXTURES;
const screenshotDir = process.env.VELTA_SCREENSHOT_DIR;
const nativeProgram = process.env.VELTA_NATIVE_BINARY;
const ptyRunner = new URL('./native-pty.py', import.meta.url).pathname;
const kPrompt = 'Enter solutions to search for(24-8192)? ';
const comparing = process.env.VELTA_BROWSER_TESTS === 'native';
const pageTest = everyBrowser(comparing ? () => {} : test);
const nativeTest = everyBrowser(comparing ? test : () => {});

let server;

before(async () => {
  server = await serveStatic(webDir);
});

after(async () => {
  if (server) await server.close();
});

const fixture = (name) => fs.readFileSync(path.join(fixtures, name));

// A page in the target's engine, at its viewport unless told another, not
// yet loaded.
async function openBlank(target, { viewport = target.viewport, origin = server.origin, context = null } = {}) {
  return { ...(await openPage(await target.browser(), origin, { viewport, context })), target };
}

// A page at the prompt, its terminal holding the focus.
async function open(target, { query = '', origin = server.origin, ...options } = {}) {
  const session = await openBlank(target, { origin, ...options });
  await session.page.goto(`${origin}/index.html${query}`);
  await waitForScreen(session.page, '?');
  return session;
}

function screenText(page) {
  return page.$eval('.xterm-rows', (rows) => Array.from(rows.children, (row) => row.textContent.trimEnd()).join('\n'));
}

async function waitForScreen(page, text, timeout = 30000) {
  await page.waitForFunction(
    (wanted) => {
      const rows = document.querySelector('.xterm-rows');
      return rows?.textContent.includes(wanted) === true;
    },
    { timeout, polling: 5 },
    text,
  );
}

async function waitForEnd(page, timeout = 60000) {
  await page.waitForFunction(() => window.veltaPage.ended, { timeout, polling: 5 });
}

async function typeLine(page, line) {
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
}

async function ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

const statusText = (page) => page.$eval('#status', (status) => status.textContent);
const activeId = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.className);

// The bytes behind a download link; null when there is none.
async function downloadBytes(page, name) {
  return page.evaluate(async (file) => {
    const link = document.querySelector(`a[download="${file}"]`);
    if (!link) return null;
    const response = await fetch(link.href);
    return Array.from(new Uint8Array(await response.arrayBuffer()));
  }, name);
}

async function reportBytes(page) {
  const bytes = await downloadBytes(page, 'velta.txt');
  return bytes && Buffer.from(bytes);
}

async function terminalBytes(page) {
  return Buffer.from(await page.evaluate(() => window.veltaPage.bytes.flat()));
}

// The screenshot of a session's page, in its engine's and viewport's folder.
async function snap({ page, target }, name, options = {}) {
  const dir = path.join(screenshotDir, target.slug);
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, `${name}.png`), ...options });
}

async function finish(name, session) {
  await snap(session, name);
  assert.deepEqual(session.errors, [], 'no error on the page');
  assert.deepEqual(session.foreign, [], 'nothing loaded from another host');
  await session.close();
}

// Whether there is a native program to compare with; the test skips if not.
function nativeThere(t) {
  if (nativeProgram && fs.existsSync(nativeProgram) && fs.statSync(nativeProgram).isFile()) return true;
  t.skip(`no native program at '${nativeProgram}' to compare the terminal's bytes with`);
  return false;
}

// The native program's bytes on a pseudo-terminal of `columns`.
function nativeBytes(keys, columns = 80) {
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velta-pty-'));
  const native = spawnSync('python3', [ptyRunner, nativeProgram, keys, workDir, String(columns)], {
    maxBuffer: 1 << 26,
  });
  fs.rmSync(workDir, { recursive: true, force: true });
  assert.equal(native.status, 0, String(native.stderr));
  return native.stdout;
}

// The report read as the results view must show it: each solved number's
// expression, √ as U+221A.
function expectedSolutions(report) {
  const solved = new Map();
  const lines = report.toString('latin1').split('\r\n').slice(0, -1);
  lines.forEach((line, index) => {
    const text = line.slice(0, line.lastIndexOf('='));
    if (text !== '<none>') solved.set(index + 1, text.replaceAll('\u00fb', '\u221a'));
  });
  return { count: lines.length, solved };
}

// The results view against the report: the table row by row, and the find
// box for a solved number, an unsolved one and one outside 1..N.
async function checkResults(page, report) {
  const { count, solved } = expectedSolutions(report);
  const rows = await page.$$eval('table#solutions tbody tr', (trs) =>
    trs.map((tr) => [Number(tr.dataset.n), tr.cells[1].textContent]),
  );
  assert.deepEqual(rows, [...solved.entries()], 'one row per solved number, in numeric order');
  assert.match(await page.$eval('#found', (p) => p.textContent), new RegExp(`^${solved.size} of ${count} `));
  const unsolved = [...Array(count).keys()].map((i) => i + 1).find((n) => !solved.has(n));
  const [someSolved] = [...solved.keys()].slice(-1);
  const cases = [
    [String(someSolved), `${someSolved} = ${solved.get(someSolved)}`],
    ...(unsolved ? [[` ${unsolved} `, `No expression of four 4s was found for ${unsolved}.`]] : []),
    [String(count + 1), `${count + 1} lies outside 1 to ${count}, the numbers of this run.`],
    ['0', `0 lies outside 1 to ${count}, the numbers of this run.`],
    ['abc', `Type a whole number from 1 to ${count}.`],
  ];
  for (const [typed, answer] of cases) {
    await page.$eval('#find', (input) => {
      input.value = '';
    });
    await page.type('#find', typed);
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#lookup', (p) => p.textContent), answer, `lookup of '${typed}'`);
  }
  await page.$eval('#find', (input) => {
    input.value = '';
  });
  await page.type('#find', String(someSolved));
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.$$eval('tr.chosen', (rows) => rows.map((row) => row.dataset.n)), [String(someSolved)]);
  const inView = await page.$eval('tr.chosen', (row) => {
    const box = document.getElementById('table-box').getBoundingClientRect();
    const place = row.getBoundingClientRect();
    return place.top >= box.top && place.bottom <= box.bottom;
  });
  assert.ok(inView, 'the found row is scrolled into the table');
}

// No sideways scrolling, and the terminal inside the window.
async function checkFits(page) {
  const fit = await page.evaluate(() => ({
    scroll: document.documentElement.scrollWidth,
    width: window.innerWidth,
    terminalRight: document.querySelector('.xterm-screen').getBoundingClientRect().right,
  }));
  assert.ok(fit.scroll <= fit.width, `the page is ${fit.scroll} px wide in a window of ${fit.width}`);
  assert.ok(fit.terminalRight <= fit.width, `the terminal ends at ${fit.terminalRight} px`);
}

pageTest(
  'a whole run for N = 8192: report, results, downloads, scrollback and focus',
  { ownViewports: true },
  async (_t, target) => {
    const session = await open(target);
    const { page } = session;
    assert.equal(await activeId(page), 'xterm-helper-textarea', 'the terminal has the focus on load');
    assert.equal(await page.evaluate(() => window.veltaPage.columns()), 80);
    await checkFits(page);
    await snap(session, 'desktop-first-visit');
    await typeLine(page, '8192');
    await waitForEnd(page);
    assert.match(
      await statusText(page),
      /^Finished: 1300 of 8192 numbers have an expression; the report is ready \(exit status 0\)\.$/,
    );
    const screen = await screenText(page);
    assert.match(
      screen,
      /544000 calculations complete\.\n1300 solutions of 8192 found\.\nSolutions written to velta\.txt/,
    );
    const report = await reportBytes(page);
    assert.ok(report.equals(fixture('N8192.velta.txt')), 'the report is the fixture');
    const utf8 = Buffer.from(await downloadBytes(page, 'velta-utf8.txt'));
    assert.ok(utf8.equals(Buffer.from(report.toString('latin1').replaceAll('\u00fb', '\u221a'), 'utf8')));
    const statuses = await page.evaluate(() => window.veltaPage.statuses);
    assert.ok(
      statuses.some((s) => /^Loading Velta: \d+ KB of \d+ KB arrived/.test(s)),
      statuses.join('\n'),
    );
    assert.ok(statuses.includes('Waiting for N: type a whole number from 24 to 8192 in the terminal, then Enter.'));
    assert.ok(statuses.includes('Searching: solution set 17 of 17…'));
    // The whole run stays in the scrollback, its first line the banner.
    const lines = (await page.evaluate(() => window.veltaPage.bufferLines())).map((line) => line.trimEnd());
    const banner = lines.findIndex((line) => line.startsWith('Velta v1.2a'));
    assert.ok(banner >= 0 && lines.slice(0, banner).every((line) => line.trim() === '' || line.startsWith(kPrompt)));
    assert.ok(lines.includes('Solution set: 1 of 17'), 'the first header is kept');
    assert.equal(lines.filter((line) => / = /.test(line)).length, 1300, 'every echo line is kept');
    // The view is built from the report (its time is the page benchmark's);
    // the focus goes to it.
    assert.equal(await activeId(page), 'find');
    await snap(session, 'desktop-after-8192');
    await checkResults(page, report);
    await page.$eval('#find', (input) => {
      input.value = '';
    });
    await page.type('#find', '100');
    await page.keyboard.press('Enter');
    await snap(session, 'desktop-lookup', { fullPage: true });
    // The picture: one tab stop, whose arrow keys move the chosen cell.
    await page.focus('#picture');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.$eval('#cell', (p) => p.textContent), `102 = ${expectedSolutions(report).solved.get(102)}`);
    // Both downloads as a click saves them, byte for byte.
    assert.ok((await target.downloadByClick(page, 'a[download="velta.txt"]')).equals(report), 'velta.txt saved');
    assert.ok(
      (await target.downloadByClick(page, 'a[download="velta-utf8.txt"]')).equals(utf8),
      'velta-utf8.txt saved',
    );
    await finish('whole-run-8192', session);
  },
);

nativeTest(
  'native bytes: N = 8192 at 80 columns, as a native velta writes them to a terminal',
  { ownViewports: true },
  async (t, target) => {
    if (!nativeThere(t)) return;
    const native = nativeBytes('8192\r');
    const session = await open(target);
    await typeLine(session.page, '8192');
    await waitForEnd(session.page);
    const bytes = await terminalBytes(session.page);
    await finish('native-bytes-80', session);
    assert.ok(bytes.includes('1300 solutions of 8192 found.'));
    assert.ok(bytes.equals(native), 'the widget got the bytes the native program writes to a terminal');
  },
);

nativeTest(
  'native bytes: on a narrow screen the program is told the width, as natively',
  { ownViewports: true },
  async (t, target) => {
    if (!nativeThere(t)) return;
    const session = await open(target, { viewport: kSmallPhone });
    const { page } = session;
    const columns = await page.evaluate(() => window.veltaPage.columns());
    assert.ok(columns < 80 && columns >= 30, `${columns} columns at 320 px`);
    await checkFits(page);
    // A line longer than the row: the editor wraps it and moves over the wrap.
    const typed = `${' '.repeat(columns)}100`;
    await page.keyboard.type(typed);
    await page.keyboard.press('Home');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await waitForEnd(page);
    assert.match(await statusText(page), /exit status 0\b/);
    await checkFits(page);
    const bytes = await terminalBytes(page);
    await finish('narrow-width', session);

    const keys = `${typed}\x1b[H\x1b[F\r`;
    const native = nativeBytes(keys, columns);
    assert.ok(bytes.equals(native), `the widget got the bytes of a native velta on ${columns} columns`);
    assert.ok(!native.equals(nativeBytes(keys, 80)), 'the width changes the bytes');
  },
);

pageTest(
  'the phone at 390 px with touch, and 200 % zoom: fitted, and the results of N = 100 by touch',
  { ownViewports: true },
  async (_t, target) => {
    const phone = await open(target, { viewport: kPhone });
    const { page } = phone;
    await checkFits(page);
    await snap(phone, 'phone-first-visit');
    await page.tap('.xterm-screen');
    await typeLine(page, '100');
    await waitForEnd(page);
    await checkFits(page);
    await snap(phone, 'phone-after-100');
    const report = await reportBytes(page);
    assert.ok(report.equals(fixture('N100.velta.txt')));
    await checkResults(page, report);
    await snap(phone, 'phone-lookup', { fullPage: true });
    // A tap on the picture's cell of 12 names it.
    // 100 cells a row inside a margin of 4 px.
    const box = await page.$eval('#picture', (canvas) => {
      const r = canvas.getBoundingClientRect();
      return { x: r.x + 4, y: r.y + 4, cell: (r.width - 8) / 100 };
    });
    await page.touchscreen.tap(box.x + box.cell * 11.5, box.y + box.cell * 0.5);
    assert.match(await page.$eval('#cell', (p) => p.textContent), /^12 = /);
    await finish('phone', phone);

    // At 320 px fewer columns, the page still no wider than the window.
    const small = await open(target, { viewport: kSmallPhone });
    assert.ok((await small.page.evaluate(() => window.veltaPage.columns())) < 80);
    await checkFits(small.page);
    await small.page.tap('.xterm-screen');
    await typeLine(small.page, '8192');
    await waitForEnd(small.page);
    await checkFits(small.page);
    await finish('small-phone-8192', small);

    // A window made narrow at the prompt gives the widget fewer columns.
    // (No touch nor mobile: puppeteer would reload the page for those.)
    const resized = await open(target);
    await resized.page.evaluate(() => {
      window.notReloaded = true;
    });
    await resized.page.setViewport({ width: 320, height: 640 });
    await resized.page.waitForFunction(() => window.veltaPage.columns() < 80);
    assert.equal(await resized.page.evaluate(() => window.notReloaded), true);
    await checkFits(resized.page);
    await finish('resized', resized);

    // 200 % zoom of a 1280 px window is a 640 px one: 80 columns still fit.
    const zoomed = await open(target, { viewport: { width: 640, height: 400, deviceScaleFactor: 2 } });
    assert.equal(await zoomed.page.evaluate(() => window.veltaPage.columns()), 80);
    await checkFits(zoomed.page);
    await finish('zoom-200', zoomed);
  },
);

pageTest('the light and the dark scheme: the page follows the system, the terminal stays black', async (_t, target) => {
  const colours = {};
  for (const scheme of ['light', 'dark']) {
    const session = {
      ...(await openInColourScheme(target, server.origin, scheme, { viewport: target.viewport })),
      target,
    };
    await session.page.goto(`${server.origin}/index.html`);
    await waitForScreen(session.page, '?');
    colours[scheme] = await session.page.evaluate(() => ({
      page: getComputedStyle(document.body).backgroundColor,
      terminal: getComputedStyle(document.querySelector('.xterm-viewport')).backgroundColor,
    }));
    await typeLine(session.page, '100');
    await waitForEnd(session.page);
    await finish(`scheme-${scheme}`, session);
  }
  assert.notEqual(colours.light.page, colours.dark.page);
  const light = colours.light.page.match(/\d+/g).map(Number);
  assert.ok(Math.min(...light) > 200, `a light page: ${colours.light.page}`);
  assert.equal(colours.light.terminal, 'rgb(0, 0, 0)');
  assert.equal(colours.dark.terminal, 'rgb(0, 0, 0)');
});

pageTest('the keyboard: Tab and Shift+Tab leave the terminal, which shows a focus ring', async (_t, target) => {
  const session = await open(target);
  const { page } = session;
  const ring = () => page.$eval('#terminal-box', (box) => getComputedStyle(box).borderTopColor);
  const focused = await ring();
  await page.keyboard.press('Tab');
  assert.notEqual(await activeId(page), 'xterm-helper-textarea', 'Tab left the terminal');
  assert.notEqual(await ring(), focused, 'the ring goes with the focus');
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.notEqual(await activeId(page), 'xterm-helper-textarea', 'Shift+Tab left the terminal');
  assert.equal(
    await page.evaluate(() => window.veltaPage.bytes.flat().includes(9)),
    false,
    'no Tab reached the program',
  );
  await finish('tab-out', session);
});

pageTest(
  'a second Enter right after the first keeps the finished run, until the button is pressed',
  async (_t, target) => {
    const session = await open(target);
    const { page } = session;
    await typeLine(page, '24');
    await new Promise((resolve) => setTimeout(resolve, 150));
    await page.keyboard.press('Enter');
    await waitForEnd(page);
    await new Promise((resolve) => setTimeout(resolve, 150));
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.veltaPage.runs), 1);
    assert.match(await screenText(page), /Solutions written to velta\.txt/);
    assert.ok((await reportBytes(page)).equals(fixture('N24.velta.txt')));
    assert.notEqual(await downloadBytes(page, 'velta-utf8.txt'), null);
    assert.equal(await page.$eval('#results', (part) => part.hidden), false);
    await finish('double-enter', session);
  },
);

pageTest('the accessibility tree holds the prompt, the label, the summary and the results', async (t, target) => {
  if (!drivable(t, target, 'read the accessibility tree')) return;
  const session = await open(target);
  const { page } = session;
  await page.waitForFunction(() => document.querySelector('.xterm-accessibility-tree')?.textContent.includes('?'));
  const atPrompt = (await accessibleNames(page)).join('\n');
  assert.match(atPrompt, /Enter solutions to search for\(24-8192\)\?/);
  assert.match(atPrompt, /Velta: type a number from 24 to 8192, then Enter/);
  await typeLine(page, '100');
  await waitForEnd(page);
  await page.waitForFunction(() => document.querySelector('.xterm-accessibility-tree').textContent.includes('found.'));
  const atEnd = (await accessibleNames(page)).join('\n');
  assert.match(atEnd, /100 solutions of 100 found\./);
  assert.match(atEnd, /Solutions written to velta\.txt/);
  assert.match(atEnd, /Finished: 100 of 100 numbers have an expression/);
  assert.match(atEnd, /Find a number/);
  assert.match(atEnd, /√4/, 'the table reads the root as √');
  assert.equal(await page.$eval('#picture', (canvas) => canvas.getAttribute('aria-hidden')), 'true');
  await finish('accessibility', session);
});

pageTest(
  'a missing or a damaged velta.wasm: the status says so, and Retry loads it once it is there',
  async (t, target) => {
    // Servers and folders go when the test ends, failed or not, so that none
    // keeps the test run from ending.
    const missing = await serveStatic(webDir, { missing: ['velta.wasm'] });
    t.after(missing.close);
    const session = await openBlank(target, { origin: missing.origin });
    const { page } = session;
    await page.goto(`${missing.origin}/index.html`);
    await page.waitForSelector('#retry:not([hidden])');
    assert.match(await statusText(page), /^Velta cannot be loaded: velta\.wasm could not be loaded \(HTTP 404\)/);
    assert.equal(await activeId(page), 'status');
    session.errors.length = 0; // the browser's own line for the 404
    await finish('missing-wasm', session);

    const damagedDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velta-page-'));
    fs.cpSync(webDir, damagedDir, { recursive: true });
    t.after(() => fs.rmSync(damagedDir, { recursive: true, force: true }));
    fs.writeFileSync(path.join(damagedDir, 'velta.wasm'), 'not a program');
    const damaged = await serveStatic(damagedDir);
    t.after(damaged.close);
    const second = await openBlank(target, { origin: damaged.origin });
    await second.page.goto(`${damaged.origin}/index.html`);
    await second.page.waitForSelector('#retry:not([hidden])');
    assert.match(await statusText(second.page), /velta\.wasm is damaged/);
    // The offline worker's install over, whichever way it went: it must not
    // have kept the damaged program to answer the Retry with.
    await second.page.waitForFunction(
      async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return !registration || (!registration.installing && !registration.waiting);
      },
      { polling: 50 },
    );
    fs.copyFileSync(path.join(webDir, 'velta.wasm'), path.join(damagedDir, 'velta.wasm'));
    await second.page.click('#retry');
    await waitForScreen(second.page, '?');
    await second.page.focus('.xterm-helper-textarea');
    await typeLine(second.page, '24');
    await waitForEnd(second.page);
    assert.match(await statusText(second.page), /exit status 0\b/);
    await finish('damaged-wasm', second);
  },
);

pageTest(
  'offline: a second visit runs with the network off, and a new build replaces the caches',
  async (t, target) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velta-page-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    fs.cpSync(webDir, dir, { recursive: true });
    let host = await serveStatic(dir);
    t.after(() => host.close());
    const caches = (page) => page.evaluate(() => caches.keys());
    const first = await open(target, { origin: host.origin });
    await first.page.evaluate(() => navigator.serviceWorker.ready);
    const build = /const kBuild = '([0-9a-f]{16})'/.exec(fs.readFileSync(path.join(dir, 'sw.js'), 'utf8'))[1];
    assert.deepEqual(await caches(first.page), [`velta-page-${build}`]);

    // The network cut off and the server gone: the page still runs.
    await setOffline(first.page, true);
    const port = new URL(host.origin).port;
    await host.close();
    await first.page.reload();
    await waitForScreen(first.page, '?');
    await first.page.focus('.xterm-helper-textarea');
    await typeLine(first.page, '24');
    await waitForEnd(first.page);
    assert.ok((await reportBytes(first.page)).equals(fixture('N24.velta.txt')));
    await snap(first, 'offline');

    // Back online with a new build on the same origin: its caches replace the old.
    const worker = path.join(dir, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(build, '0123456789abcdef'));
    host = await serveStatic(dir, { port: Number(port) });
    await setOffline(first.page, false);
    await first.page.reload();
    await first.page.waitForFunction(async () => (await caches.keys()).join() === 'velta-page-0123456789abcdef', {
      polling: 50,
      timeout: 15000,
    });
    await finish('offline-and-new-build', first);
  },
);

pageTest('a line that is not a number, one beyond the range, and N out of range ask again', async (_t, target) => {
  const session = await open(target);
  const { page } = session;
  for (const line of ['abc', '24,1', '1E39', '23.9', '8193']) await typeLine(page, line);
  await waitForScreen(page, '(24-8192)? 8193');
  const screen = await screenText(page);
  assert.equal(screen.match(/Redo from start/g).length, 3);
  assert.match(
    screen,
    /\? 1E39\n\nOverflow\nRedo from start\n\? 23\.9\nEnter solutions to search for\(24-8192\)\? 8193/,
  );
  await typeLine(page, '24');
  await waitForEnd(page);
  assert.match(await statusText(page), /exit status 0\b/);
  assert.ok((await reportBytes(page)).equals(fixture('N24.velta.txt')));
  await finish('redo-and-overflow', session);
});

// The paste event as the page gets it from a clipboard: neither headless
// engine copies or pastes for the keys a driver types.
pageTest('a line pasted with its line end runs as typed, the CR LF one Enter', async (t, target) => {
  const reason = 'a paste event made by a script carries no data there, and the keys paste nothing headless';
  if (!drivable(t, target, 'paste', reason)) return;
  const session = await open(target);
  const { page } = session;
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '100\r\n');
    const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    document.querySelector('.xterm-helper-textarea').dispatchEvent(paste);
  });
  await waitForEnd(page);
  assert.match(await statusText(page), /exit status 0\b/);
  assert.match(await screenText(page), /100 solutions of 100 found\./);
  assert.ok((await reportBytes(page)).equals(fixture('N100.velta.txt')));
  await finish('paste', session);
});

pageTest('the editing keys, the 255-character limit with its bell, and no job control', async (_t, target) => {
  const session = await open(target);
  const { page } = session;
  // "1x0": Left, Backspace takes the x, End and 0 make 100.
  await page.keyboard.type('1x0');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('End');
  await page.keyboard.type('0');
  // Home and Delete take the 1 away, and it comes back at the start.
  await page.keyboard.press('Home');
  await page.keyboard.press('Delete');
  await page.keyboard.type('1');
  // Ctrl-Z and Ctrl-\ do nothing on a page.
  await ctrl(page, 'KeyZ');
  await ctrl(page, 'Backslash');
  // A word typed at the end and taken back with Ctrl-W.
  await page.keyboard.press('End');
  await page.keyboard.type(' 55');
  await ctrl(page, 'KeyW');
  assert.equal(await page.evaluate(() => window.veltaPage.bells), 0);
  await page.waitForFunction(
    () =>
      document
        .querySelector('.xterm-rows')
        .firstElementChild.textContent.replace(/\u00a0/g, ' ')
        .trimEnd()
        .endsWith('? 100'),
    { polling: 5 },
  );
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.match(await statusText(page), /exit status 0\b/);
  await waitForScreen(page, '100 solutions of 100 found.');
  assert.ok((await reportBytes(page)).equals(fixture('N100.velta.txt')));
  await finish('editing-keys', session);

  const limit = await open(target);
  await limit.page.keyboard.type('1'.repeat(255));
  assert.equal(await limit.page.evaluate(() => window.veltaPage.bells), 0);
  await limit.page.keyboard.type('1');
  await limit.page.waitForFunction(() => window.veltaPage.bells === 1, { polling: 5 });
  await ctrl(limit.page, 'KeyU');
  await typeLine(limit.page, '24');
  await waitForEnd(limit.page);
  assert.match(await statusText(limit.page), /exit status 0\b/);
  await finish('line-limit', limit);
});

pageTest('Ctrl-C at the prompt: *Break*, "press a key", the key wait, status 130 and no report', async (_t, target) => {
  const session = await open(target);
  const { page } = session;
  await page.keyboard.type('12');
  await ctrl(page, 'KeyC');
  await waitForScreen(page, 'Hit any key to return to system');
  // A narrow screen may wrap the prompt's line; the wait's line starts a row of its own.
  const screen = await screenText(page);
  assert.match(screen.replaceAll('\n', ''), /\? 12\*Break\*Hit any key to return to system/);
  assert.match(screen, /\nHit any key to return to system/);
  assert.equal(await statusText(page), 'Stopped by Ctrl-C: press a key in the terminal to end.');
  // A key in the pause does not end the wait; one after it does.
  await page.keyboard.type('x');
  await new Promise((resolve) => setTimeout(resolve, 700));
  assert.equal(await page.evaluate(() => window.veltaPage.ended), false);
  await page.keyboard.type('y');
  await waitForEnd(page);
  assert.equal(await statusText(page), 'Stopped by Ctrl-C: no report (exit status 130).');
  assert.equal(await activeId(page), 'status', 'the focus goes to the status, not to the button');
  assert.equal(await reportBytes(page), null);
  await finish('break-at-prompt', session);
});

pageTest(
  'Ctrl-C in the search ends it: the status names the set, echoed lines stay, status 130',
  async (_t, target) => {
    // Every look of the search a turn of a few milliseconds, so the key lands in it.
    const session = await open(target, { query: '?slow=3' });
    const { page } = session;
    await typeLine(page, '8192');
    await waitForScreen(page, 'Solution set: 2 of 17');
    assert.match(await statusText(page), /^Searching: solution set \d+ of 17…$/);
    await ctrl(page, 'KeyC');
    await waitForEnd(page);
    // How soon it ends is the page benchmark's figure; here, that it ends
    // inside the search, with no summary and no report.
    assert.match(await statusText(page), /status 130\b/);
    assert.equal(await reportBytes(page), null);
    assert.equal(await page.$eval('#results', (part) => part.hidden), true);
    const bytes = await terminalBytes(page);
    assert.ok(bytes.subarray(bytes.length - 4).equals(Buffer.from('\x1b[0m')), 'the colours are reset at the end');
    assert.doesNotMatch(await screenText(page), /calculations complete/);
    await finish('break-in-search', session);
  },
);

pageTest(
  'a fatal error shows its line on the terminal, the code and reason in the status, status 1',
  async (_t, target) => {
    // A folder where velta.txt goes: the report cannot be written.
    const session = await open(target, { query: '?blocked-report' });
    const { page } = session;
    await typeLine(page, '24');
    await waitForEnd(page);
    const status = await statusText(page);
    assert.match(status, /^Fatal error 75\b.*\(exit status 1\)\.$/);
    // The reason is the one the program wrote on standard error.
    const words = /velta: fatal error 75: ([^\r\n]+)/.exec(await page.evaluate(() => window.veltaPage.errorText));
    assert.ok(words, 'the program named the fatal error in words on standard error');
    assert.equal(status, `Fatal error 75: ${words[1]}; no report (exit status 1).`);
    const screen = await screenText(page);
    assert.match(screen, /Fatal error {2}75/);
    // The words' line ends on the screen as on a terminal: back to the left edge.
    const bytes = (await terminalBytes(page)).toString('latin1');
    const shown = bytes.slice(bytes.lastIndexOf('velta: fatal error 75: '));
    assert.ok(shown.endsWith('\r\n\x1b[0m') && shown.split('\n').length === 2, JSON.stringify(shown));
    assert.doesNotMatch(screen, /calculations complete/);
    assert.equal(await reportBytes(page), null);
    assert.equal(await activeId(page), 'status');
    await finish('fatal-error', session);
  },
);

pageTest('the button starts a fresh run on a cleared terminal', async (_t, target) => {
  const session = await open(target);
  const { page } = session;
  await typeLine(page, '24');
  await waitForEnd(page);
  assert.equal(await page.$eval('#again', (button) => button.hidden), false);
  await page.click('#again');
  await waitForScreen(page, kPrompt);
  assert.doesNotMatch(await screenText(page), /Velta v1\.2a/);
  assert.doesNotMatch(await statusText(page), /status \d/);
  assert.equal(await reportBytes(page), null);
  assert.equal(await page.$eval('#results', (part) => part.hidden), true);
  assert.equal(await page.$eval('#again', (button) => button.hidden), true);
  assert.equal(await activeId(page), 'xterm-helper-textarea');
  await typeLine(page, '100');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 0\b/);
  assert.equal(await page.evaluate(() => window.veltaPage.runs), 2);
  assert.ok((await reportBytes(page)).equals(fixture('N100.velta.txt')));
  await finish('second-run', session);
});
