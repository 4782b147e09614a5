// The page in headless Chromium and Firefox, each at a desktop and a phone
// viewport: real keys typed into the terminal widget, the page served by a
// plain static server on the loopback. Each test leaves a screenshot of its
// end in VELTA_SCREENSHOT_DIR, one folder per engine and viewport.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from './browser.mjs';

const webDir = process.env.VELTA_WEB_DIR;
const fixtures = process.env.VELTA_FIXTURES;
const screenshotDir = process.env.VELTA_SCREENSHOT_DIR;
const nativeProgram = process.env.VELTA_NATIVE_BINARY;
const ptyRunner = new URL('./native-pty.py', import.meta.url).pathname;

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

let server;
let origin;

// Files as they are, with their type and nothing else: no isolation headers.
function serveStatic(dir) {
  return http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
}

before(async () => {
  server = serveStatic(path.resolve(webDir));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(() => {
  if (server) server.close();
});

// A page at the prompt in the target's engine and viewport, with every error
// it raises and every request it makes outside the loopback server collected.
async function openPage(target, query = '') {
  const page = await target.newPage();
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
  await page.goto(`${origin}/index.html${query}`);
  await waitForScreen(page, '?');
  await page.focus('.xterm-helper-textarea');
  return { page, errors, foreign, target };
}

function screenText(page) {
  return page.$eval('.xterm-rows', (rows) => Array.from(rows.children, (row) => row.textContent.trimEnd()).join('\n'));
}

async function waitForScreen(page, text, timeout = 30000) {
  await page.waitForFunction(
    (wanted) => {
      const rows = document.querySelector('.xterm-rows');
      return rows !== null && rows.textContent.includes(wanted);
    },
    { timeout, polling: 5 },
    text,
  );
}

async function waitForEnd(page, timeout = 60000) {
  await page.waitForFunction(() => window.veltaPage.ended, { timeout, polling: 5 });
}

async function ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

async function statusText(page) {
  return page.$eval('#status', (status) => status.textContent);
}

// The bytes of the report behind the download link; null when there is none.
async function reportBytes(page) {
  return page.evaluate(async () => {
    const link = document.querySelector('a[download="velta.txt"]');
    if (!link) return null;
    const response = await fetch(link.href);
    return Array.from(new Uint8Array(await response.arrayBuffer()));
  });
}

async function terminalBytes(page) {
  return Buffer.from(await page.evaluate(() => window.veltaPage.bytes.flat()));
}

async function snap({ page, target }, name) {
  const dir = path.join(screenshotDir, target.slug);
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, `${name}.png`) });
}

async function finish(name, session) {
  const { page, errors, foreign } = session;
  await snap(session, name);
  assert.deepEqual(errors, [], 'no error on the page');
  assert.deepEqual(foreign, [], 'nothing loaded from another host');
  await page.close();
}

test('a whole run for N = 8192: the report, its download by a click and the terminal bytes of the native program', async (t, target) => {
  const session = await openPage(target);
  const { page } = session;
  assert.doesNotMatch(await statusText(page), /status \d/);
  await page.keyboard.type('8192');
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 0\b/);
  await waitForScreen(page, 'Solutions written to velta.txt');
  const screen = await screenText(page);
  assert.match(screen, /544000 calculations complete\./);
  assert.match(screen, /1300 solutions of 8192 found\./);
  assert.match(screen, /Solutions written to velta\.txt/);
  assert.match(screen, /√/);
  const report = Buffer.from(await reportBytes(page));
  assert.ok(report.equals(fs.readFileSync(path.join(fixtures, 'N8192.velta.txt'))), 'the report is the fixture');
  const saved = await target.downloadByClick(page, 'a[download="velta.txt"]');
  assert.ok(saved.equals(report), 'a click on the link saves the report byte for byte');
  const bytes = await terminalBytes(page);
  await finish('whole-run-8192', session);

  if (!nativeProgram || !fs.existsSync(nativeProgram)) {
    t.skip(`no native program at '${nativeProgram}' to compare the terminal's bytes with`);
    return;
  }
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velta-pty-'));
  const native = spawnSync('python3', [ptyRunner, nativeProgram, '8192\r', workDir], { maxBuffer: 1 << 26 });
  fs.rmSync(workDir, { recursive: true, force: true });
  assert.equal(native.status, 0, String(native.stderr));
  assert.ok(native.stdout.includes("1300 solutions of 8192 found."));
  assert.ok(bytes.equals(native.stdout), 'the widget got the bytes the native program writes to a terminal');
});

test('a line that is not a number, one beyond the range, and N out of range ask again', async (t, target) => {
  const session = await openPage(target);
  const { page } = session;
  for (const line of ['abc', '24,1', '1E39', '23.9', '8193']) {
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
  }
  await waitForScreen(page, '(24-8192)? 8193');
  const screen = await screenText(page);
  assert.equal(screen.match(/Redo from start/g).length, 3);
  assert.match(screen, /\? 1E39\n\nOverflow\nRedo from start\n\? 23\.9\nEnter solutions to search for\(24-8192\)\? 8193/);
  await page.keyboard.type('24');
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 0\b/);
  assert.ok(Buffer.from(await reportBytes(page)).equals(fs.readFileSync(path.join(fixtures, 'N24.velta.txt'))));
  await finish('redo-and-overflow', session);
});

test('the editing keys, the 255-character limit with its bell, and no job control', async (t, target) => {
  const session = await openPage(target);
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
    () => document.querySelector('.xterm-rows').firstElementChild.textContent.replace(/\u00a0/g, ' ').trimEnd().endsWith('? 100'),
    { polling: 5 },
  );
  await snap(session, 'editing-keys-line');
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 0\b/);
  await waitForScreen(page, '100 solutions of 100 found.');
  assert.ok(Buffer.from(await reportBytes(page)).equals(fs.readFileSync(path.join(fixtures, 'N100.velta.txt'))));
  await finish('editing-keys', session);

  const limit = await openPage(target);
  await limit.page.keyboard.type('1'.repeat(255));
  assert.equal(await limit.page.evaluate(() => window.veltaPage.bells), 0);
  await limit.page.keyboard.type('1');
  await limit.page.waitForFunction(() => window.veltaPage.bells === 1, { polling: 5 });
  await snap(limit, 'line-limit-bell');
  await ctrl(limit.page, 'KeyU');
  await limit.page.keyboard.type('24');
  await limit.page.keyboard.press('Enter');
  await waitForEnd(limit.page);
  assert.match(await statusText(limit.page), /status 0\b/);
  await finish('line-limit', limit);
});

test('Ctrl-C at the prompt: *Break*, the pause and the key wait, status 130 and no report', async (t, target) => {
  const session = await openPage(target);
  const { page } = session;
  await page.keyboard.type('12');
  await ctrl(page, 'KeyC');
  await waitForScreen(page, 'Hit any key to return to system');
  assert.match(await screenText(page), /\? 12\*Break\*\nHit any key to return to system/);
  // A key in the pause does not end the wait; one after it does.
  await page.keyboard.type('x');
  await new Promise((resolve) => setTimeout(resolve, 700));
  assert.equal(await page.evaluate(() => window.veltaPage.ended), false);
  await page.keyboard.type('y');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 130\b/);
  assert.equal(await reportBytes(page), null);
  await finish('break-at-prompt', session);
});

test('Ctrl-C in the search ends it within 100 ms: echoed lines stay, colours reset, status 130, no report', async (t, target) => {
  // Every look of the search a turn of a few milliseconds, so the key lands in it.
  const session = await openPage(target, '?slow=3');
  const { page } = session;
  await page.keyboard.type('8192');
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'Solution set: 2 of 17');
  await ctrl(page, 'KeyC');
  await waitForEnd(page);
  const { breakTypedAt, endedAt } = await page.evaluate(() => window.veltaPage);
  assert.ok(endedAt - breakTypedAt < 100, `ended ${endedAt - breakTypedAt} ms after the key`);
  assert.match(await statusText(page), /status 130\b/);
  assert.equal(await reportBytes(page), null);
  const bytes = await terminalBytes(page);
  assert.ok(bytes.subarray(bytes.length - 4).equals(Buffer.from('\x1b[0m')), 'the colours are reset at the end');
  assert.doesNotMatch(await screenText(page), /calculations complete/);
  await finish('break-in-search', session);
});

test('a fatal error shows its line on the terminal and status 1, with no report', async (t, target) => {
  // A folder where velta.txt goes: the report cannot be written.
  const session = await openPage(target, '?blocked-report');
  const { page } = session;
  await page.keyboard.type('24');
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 1\b/);
  const screen = await screenText(page);
  assert.match(screen, /Fatal error {2}75/);
  assert.doesNotMatch(screen, /calculations complete/);
  assert.equal(await reportBytes(page), null);
  await finish('fatal-error', session);
});

test('the button starts a fresh run on a cleared terminal', async (t, target) => {
  const session = await openPage(target);
  const { page } = session;
  await page.keyboard.type('24');
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.equal(await page.$eval('#again', (button) => button.hidden), false);
  await page.click('#again');
  await waitForScreen(page, 'Enter solutions to search for(24-8192)? ');
  assert.doesNotMatch(await screenText(page), /Velta v1\.2a/);
  assert.doesNotMatch(await statusText(page), /status \d/);
  assert.equal(await reportBytes(page), null);
  assert.equal(await page.$eval('#again', (button) => button.hidden), true);
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.type('100');
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  assert.match(await statusText(page), /status 0\b/);
  assert.equal(await page.evaluate(() => window.veltaPage.runs), 2);
  assert.ok(Buffer.from(await reportBytes(page)).equals(fs.readFileSync(path.join(fixtures, 'N100.velta.txt'))));
  await finish('second-run', session);
});
