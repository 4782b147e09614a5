// The page: velta on a terminal widget, one fresh instance of the program per
// run. The program reads the widget's keys and writes its bytes to it through
// the page terminal (PageTerminal below, Module.pageTerminal to the program;
// web/README.md has the whole seam). Around it the page only reads what the
// program wrote: its bytes for the status, its report for the results.
import { readReport, reportUtf8, showResults } from './results.js';

// How long the search may keep the page before it gives the page a turn,
// so that a Ctrl-C typed in the search is heard at once.
const kTurnMs = 25;
// The program's screen is 80 columns wide; they are kept wherever they fit
// at a font of at least kMinFontPx, up to a readable kMaxFontPx. Where they
// do not, the widget gets fewer columns at kNarrowFontPx, and the program
// is told so, as a narrower terminal tells it.
const kColumns = 80;
const kMaxFontPx = 17;
const kMinFontPx = 9;
const kNarrowFontPx = 11;
// A whole N = 8192 run is 1,341 lines at 80 columns, more where they wrap.
const kScrollback = 20000;
const kStandardError = 2;
const kSetCount = 17;

// Each LF not already after a CR, written as CR LF.
function withCarriageReturns(bytes) {
  const out = [];
  bytes.forEach((byte, index) => {
    if (byte === 0x0a && (index === 0 || bytes[index - 1] !== 0x0d)) out.push(0x0d);
    out.push(byte);
  });
  return out.length === bytes.length ? bytes : Uint8Array.from(out);
}

const params = new URLSearchParams(window.location.search);
// Test seam: ?slow=MS makes every look of the search a turn of MS ms, so
// that a key typed in the search lands inside it.
const slowTurnMs = params.has('slow') ? Number(params.get('slow')) || 2 : 0;
// Test seam: ?blocked-report puts a folder where the report goes, so that
// writing it fails and the run takes its fatal end.
const blockedReport = params.has('blocked-report');

const element = (id) => document.getElementById(id);
const statusLine = element('status');
const again = element('again');
const retry = element('retry');
const downloads = element('downloads');
const frame = element('terminal-box');
const resultsPart = element('results');

// What the tests look at: every byte the widget received, what came on
// standard error, and the times of the run; all but the count of runs and
// the statuses begin anew with each run.
const freshRecord = () => ({
  bytes: [],
  errorText: '',
  bells: 0,
  ended: false,
  exitStatus: null,
  breakTypedAt: null,
  enterTypedAt: null,
  endedAt: null,
  viewMs: null,
});
const record = { ...freshRecord(), runs: 0, statuses: [] };
window.veltaPage = record;

const terminal = new Terminal({
  cols: kColumns,
  rows: 25,
  cursorBlink: false,
  scrollback: kScrollback,
  screenReaderMode: true,
  fontFamily: 'monospace',
  fontSize: 15,
  // Palette 0 is the black of the program's background, not a dark grey.
  theme: { background: '#000000', foreground: '#aaaaaa', black: '#000000' },
});
const fitAddon = new FitAddon.FitAddon();
terminal.loadAddon(fitAddon);
terminal.open(element('terminal'));
// Every line the widget holds, its scrollback included.
record.bufferLines = () => {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let row = 0; row < buffer.length; ++row) lines.push(buffer.getLine(row).translateToString(true));
  return lines;
};
record.columns = () => terminal.cols;
terminal.textarea.setAttribute('aria-label', 'Velta: type a number from 24 to 8192, then Enter');
// The line editor has no use for Tab: it leaves the terminal, both ways.
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

// The largest font up to kMaxFontPx at which 80 columns fit, and rows that
// fill the frame's height.
function fitTerminal() {
  let fontPx = kNarrowFontPx;
  for (let px = kMaxFontPx; px >= kMinFontPx; --px) {
    terminal.options.fontSize = px;
    const size = fitAddon.proposeDimensions();
    if (size && size.cols >= kColumns) {
      fontPx = px;
      break;
    }
  }
  terminal.options.fontSize = fontPx;
  const size = fitAddon.proposeDimensions();
  if (!size) return;
  const cols = Math.min(kColumns, size.cols);
  if (cols !== terminal.cols || size.rows !== terminal.rows) terminal.resize(cols, size.rows);
}
let fitPending = false;
window.addEventListener('resize', () => {
  if (fitPending) return;
  fitPending = true;
  requestAnimationFrame(() => {
    fitPending = false;
    fitTerminal();
  });
});
fitTerminal();

terminal.onBell(() => {
  record.bells += 1;
  frame.classList.add('bell');
  setTimeout(() => frame.classList.remove('bell'), 150);
});

function say(text) {
  if (statusLine.textContent === text) return;
  statusLine.textContent = text;
  record.statuses.push(text);
}

// The program, fetched and compiled once for all runs, with the bytes that
// have arrived in the status meanwhile.
let programModule = null;
function loadProgram() {
  if (programModule === null) {
    programModule = fetchProgram().catch((error) => {
      programModule = null;
      throw error;
    });
  }
  return programModule;
}

async function fetchProgram() {
  if (typeof createVelta !== 'function') throw new Error('velta.js could not be loaded');
  const response = await fetch('velta.wasm').catch(() => {
    throw new Error('velta.wasm could not be loaded (no connection to the server)');
  });
  if (!response.ok) throw new Error(`velta.wasm could not be loaded (HTTP ${response.status})`);
  const total = Number(response.headers.get('Content-Length')) || 0;
  let arrived = 0;
  // The bytes are counted on their way to the compiler, which starts on them
  // as they come.
  const counted = response.body.pipeThrough(
    new TransformStream({
      transform(chunk, stream) {
        arrived += chunk.length;
        // A server that compresses it names the compressed length.
        const of = total >= arrived ? ` of ${Math.round(total / 1024)} KB` : '';
        say(`Loading Velta: ${Math.round(arrived / 1024)} KB${of} arrived…`);
        stream.enqueue(chunk);
      },
    }),
  );
  try {
    return await WebAssembly.compileStreaming(
      new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }),
    );
  } catch (error) {
    if (error instanceof WebAssembly.CompileError) throw new Error('velta.wasm is damaged and cannot be run');
    throw new Error('velta.wasm could not be loaded (the connection broke off)');
  }
}

// A message to ourselves is a turn with no minimum delay, unlike a timeout.
const turnChannel = new MessageChannel();
let turnResume = null;
turnChannel.port1.onmessage = () => {
  const resume = turnResume;
  turnResume = null;
  if (resume) resume();
};

// The page terminal: the widget's keys for the program and the program's
// bytes for the widget, and the run's stage read from those bytes.
class PageTerminal {
  constructor(run) {
    this.run = run;
    this.keys = [];
    this.waiter = null;
    this.waitTimer = null;
    this.typedBreak = false;
    this.lastTurn = performance.now();
    this.encoder = new TextEncoder();
    this.decoder = new TextDecoder();
    this.tail = '';
  }

  feed(data) {
    for (const byte of this.encoder.encode(data)) {
      if (byte === 0x0d) record.enterTypedAt = performance.now();
      if (byte === 0x03) {
        this.typedBreak = true;
        record.breakTypedAt = performance.now();
      }
      this.keys.push(byte);
    }
    if (this.waiter && this.keys.length > 0) {
      const wake = this.waiter;
      this.waiter = null;
      clearTimeout(this.waitTimer);
      wake(this.keys.shift());
    }
  }

  write(stream, bytes) {
    // Standard error's lines end in a bare LF, which a terminal's output
    // settings show as CR LF; the widget has none, so the page does that here.
    const shown = stream === kStandardError ? withCarriageReturns(bytes) : bytes;
    record.bytes.push(Array.from(shown));
    terminal.write(shown);
    if (stream === kStandardError) {
      const text = new TextDecoder().decode(bytes);
      record.errorText += text;
      this.run.errorText += text;
    } else {
      this.read(this.decoder.decode(bytes, { stream: true }));
    }
  }

  // The stage of the run, from the texts the program writes at each.
  read(text) {
    const seen = this.tail + text;
    this.tail = seen.slice(-48);
    const run = this.run;
    if (run.stage === 'prompt' && seen.includes('Calculating: ')) run.stage = 'search';
    for (const header of seen.matchAll(/Solution set: +(\d+) of/g)) run.set = Number(header[1]);
    const fatal = /Fatal error +(\d+)/.exec(seen);
    if (fatal) run.fatalCode = Number(fatal[1]);
    if (seen.includes('*Break*')) run.stage = 'break';
    showStage(run);
  }

  width() {
    return terminal.cols;
  }

  takeKey() {
    this.waitingForKeys();
    return this.keys.length > 0 ? this.keys.shift() : -1;
  }

  waitForKey(timeoutMs, wake) {
    this.waitingForKeys();
    this.waiter = wake;
    if (timeoutMs >= 0) {
      this.waitTimer = setTimeout(() => {
        this.waiter = null;
        wake(-1);
      }, timeoutMs);
    }
  }

  // The first look at the keys is the prompt's.
  waitingForKeys() {
    if (this.run.stage === 'loading') {
      this.run.stage = 'prompt';
      showStage(this.run);
    }
  }

  discardKeys() {
    this.keys.length = 0;
    this.typedBreak = false;
  }

  turnDue() {
    return slowTurnMs > 0 || performance.now() - this.lastTurn >= kTurnMs;
  }

  giveTurn(resume) {
    const back = () => {
      this.lastTurn = performance.now();
      resume();
    };
    if (slowTurnMs > 0) {
      setTimeout(back, slowTurnMs);
    } else {
      turnResume = back;
      turnChannel.port2.postMessage(0);
    }
  }

  breakTyped() {
    return this.typedBreak;
  }
}

function showStage(run) {
  if (run.stage === 'prompt') {
    say('Waiting for N: type a whole number from 24 to 8192 in the terminal, then Enter.');
  } else if (run.stage === 'search') {
    say(run.set > 0 ? `Searching: solution set ${run.set} of ${kSetCount}…` : 'Searching…');
  } else if (run.stage === 'break') {
    say('Stopped by Ctrl-C: press a key in the terminal to end.');
  }
}

let current = null; // the running program's run
terminal.onData((data) => {
  if (current?.terminal) current.terminal.feed(data);
});

// The end is shown once the widget has taken in every byte of the run.
function showEnd(run, program, exitStatus) {
  terminal.write('', () => showEndNow(run, program, exitStatus));
}

function showEndNow(run, program, exitStatus) {
  run.terminal = null;
  record.ended = true;
  record.endedAt = performance.now();
  record.exitStatus = exitStatus;
  // The report exists only after a run that ended well: a break or a fatal
  // error leaves none to offer.
  const reportPath = `/${program.veltaReportName}`;
  const report = exitStatus === 0 && program.FS.analyzePath(reportPath).exists ? program.FS.readFile(reportPath) : null;
  if (report) {
    const started = performance.now();
    resultsPart.hidden = false;
    const read = readReport(report);
    showResults(read, {
      found: element('found'),
      findForm: element('find-form'),
      find: element('find'),
      lookup: element('lookup'),
      picture: element('picture'),
      cell: element('cell'),
      table: element('solutions'),
    });
    offerDownloads(report, program.veltaReportName);
    record.viewMs = performance.now() - started;
    say(
      `Finished: ${read.found} of ${read.count} numbers have an expression; the report is ready (exit status ${exitStatus}).`,
    );
  } else if (exitStatus === 130) {
    say(`Stopped by Ctrl-C: no report (exit status ${exitStatus}).`);
  } else if (run.fatalCode !== null) {
    const words = /velta: fatal error \d+: ([^\r\n]*)/.exec(run.errorText);
    const reason = words ? `: ${words[1]}` : '';
    say(`Fatal error ${run.fatalCode}${reason}; no report (exit status ${exitStatus}).`);
  } else {
    say(`Velta ended with exit status ${exitStatus}.`);
  }
  again.textContent = report ? 'Run again (clears these results)' : 'Run again';
  again.hidden = false;
  // Never onto a button that a stray Enter would press.
  if (report) element('find').focus();
  else statusLine.focus();
}

function offerDownloads(report, reportName) {
  const link = (bytes, name, type, text, hint) => {
    const item = document.createElement('li');
    const anchor = document.createElement('a');
    anchor.href = URL.createObjectURL(new Blob([bytes], { type }));
    anchor.download = name;
    anchor.textContent = text;
    const note = document.createElement('span');
    note.className = 'hint';
    note.textContent = ` — ${hint}`;
    item.append(anchor, note);
    return item;
  };
  downloads.replaceChildren(
    link(
      reportUtf8(report),
      'velta-utf8.txt',
      'text/plain;charset=utf-8',
      'Download the report to read (velta-utf8.txt)',
      'for a browser or an editor: √ in UTF-8',
    ),
    link(
      report,
      reportName,
      'text/plain',
      `Download the exact report (${reportName}, ${report.length} bytes)`,
      'the bytes the program wrote, √ as byte 251 of code page 437',
    ),
  );
  downloads.hidden = false;
}

function clearEnd() {
  for (const anchor of downloads.querySelectorAll('a')) URL.revokeObjectURL(anchor.href);
  downloads.replaceChildren();
  downloads.hidden = true;
  resultsPart.hidden = true;
  again.hidden = true;
  retry.hidden = true;
}

function startRun() {
  clearEnd();
  Object.assign(record, freshRecord());
  record.runs += 1;
  terminal.reset();
  const run = { stage: 'loading', set: 0, fatalCode: null, errorText: '', terminal: null };
  run.terminal = new PageTerminal(run);
  current = run;
  say('Loading Velta…');
  terminal.focus();
  loadProgram().then(
    (compiled) => runProgram(run, compiled),
    (error) => cannotLoad(run, error),
  );
}

function cannotLoad(run, error) {
  if (current !== run) return;
  run.terminal = null;
  say(`Velta cannot be loaded: ${error.message}. Check the connection and try again.`);
  retry.hidden = false;
  statusLine.focus();
}

function runProgram(run, compiled) {
  let program = null;
  let endedWith = null;
  createVelta({
    pageTerminal: run.terminal,
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(compiled, imports).then(
        (instance) => receive(instance, compiled),
        (error) => cannotLoad(run, error),
      );
      return {};
    },
    preRun: [
      (instance) => {
        if (blockedReport) instance.FS.mkdir(`/${instance.veltaReportName}`);
      },
    ],
    print: () => {},
    printErr: () => {},
    onAbort: () => cannotLoad(run, new Error('the program stopped before it could run')),
    onExit: (exitStatus) => {
      // The end can come before createVelta has handed the instance over.
      if (program) showEnd(run, program, exitStatus);
      else endedWith = exitStatus;
    },
  }).then(
    (instance) => {
      program = instance;
      if (endedWith !== null) showEnd(run, program, endedWith);
    },
    (error) => cannotLoad(run, error),
  );
}

again.addEventListener('click', startRun);
retry.addEventListener('click', () => {
  if (typeof createVelta !== 'function') window.location.reload();
  else startRun();
});
startRun();

// A second visit works with the network off. The worker's own loading waits
// until the program is in, so that the two do not share the first load.
if ('serviceWorker' in navigator && window.isSecureContext) {
  loadProgram()
    .then(() => navigator.serviceWorker.register('sw.js'))
    .catch(() => {});
}
