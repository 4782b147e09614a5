// The page: velta on an 80 x 25 terminal widget, one fresh instance of the
// program per run. The program reads the widget's keys and writes its bytes
// to it through Module.veltaTerminal (the host object below); a finished run
// shows its exit status, the report for download and a button for the next.
'use strict';

(function () {
  // How long the search may keep the page before it gives the page a turn,
  // so that a Ctrl-C typed in the search is heard at once.
  const kTurnMs = 25;

  const params = new URLSearchParams(window.location.search);
  // Test seam: ?slow=MS makes every look of the search a turn of MS ms, so
  // that a key typed in the search lands inside it.
  const slowTurnMs = params.has('slow') ? Number(params.get('slow')) || 2 : 0;
  // Test seam: ?blocked-report puts a folder where the report goes, so that
  // writing it fails and the run takes its fatal end.
  const blockedReport = params.has('blocked-report');

  const statusLine = document.getElementById('status');
  const reportSlot = document.getElementById('report');
  const again = document.getElementById('again');
  const bellFrame = document.getElementById('terminal');

  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    cursorBlink: false,
    scrollback: 1000,
    fontFamily: 'monospace',
    fontSize: 15,
    // Palette 0 is the black of the program's background, not a dark grey.
    theme: { background: '#000000', foreground: '#aaaaaa', black: '#000000' },
  });
  terminal.open(bellFrame);

  // What the tests look at: every byte the widget received, and the bells.
  const record = {
    bytes: [], bells: 0, runs: 0, ended: false, exitStatus: null, breakTypedAt: null, enterTypedAt: null, endedAt: null,
  };
  window.veltaPage = record;

  terminal.onBell(function () {
    record.bells += 1;
    bellFrame.classList.add('bell');
    setTimeout(function () { bellFrame.classList.remove('bell'); }, 150);
  });

  // A message to ourselves is a turn with no minimum delay, unlike a timeout.
  const turnChannel = new MessageChannel();
  let turnResume = null;
  turnChannel.port1.onmessage = function () {
    const resume = turnResume;
    turnResume = null;
    if (resume) resume();
  };

  let host = null;  // the running program's terminal

  function HostTerminal() {
    const keys = [];
    let waiter = null;
    let waitTimer = null;
    let breakTyped = false;
    let lastTurn = performance.now();
    const encoder = new TextEncoder();

    this.feed = function (data) {
      for (const byte of encoder.encode(data)) {
        if (byte === 0x0d) record.enterTypedAt = performance.now();
        if (byte === 0x03) {
          breakTyped = true;
          record.breakTypedAt = performance.now();
        }
        keys.push(byte);
      }
      if (waiter && keys.length > 0) {
        const wake = waiter;
        waiter = null;
        clearTimeout(waitTimer);
        wake(keys.shift());
      }
    };
    this.write = function (bytes) {
      record.bytes.push(Array.from(bytes));
      terminal.write(bytes);
    };
    this.takeKey = function () { return keys.length > 0 ? keys.shift() : -1; };
    this.waitForKey = function (timeoutMs, wake) {
      waiter = wake;
      if (timeoutMs >= 0) {
        waitTimer = setTimeout(function () {
          waiter = null;
          wake(-1);
        }, timeoutMs);
      }
    };
    this.discardKeys = function () {
      keys.length = 0;
      breakTyped = false;
    };
    this.turnDue = function () { return slowTurnMs > 0 || performance.now() - lastTurn >= kTurnMs; };
    this.giveTurn = function (resume) {
      const back = function () {
        lastTurn = performance.now();
        resume();
      };
      if (slowTurnMs > 0) {
        setTimeout(back, slowTurnMs);
      } else {
        turnResume = back;
        turnChannel.port2.postMessage(0);
      }
    };
    this.breakTyped = function () { return breakTyped; };
  }

  terminal.onData(function (data) {
    if (host) host.feed(data);
  });

  // The end is shown once the widget has taken in every byte of the run.
  function showEnd(program, exitStatus) {
    terminal.write('', function () {
      showEndNow(program, exitStatus);
    });
  }

  function showEndNow(program, exitStatus) {
    record.ended = true;
    record.endedAt = performance.now();
    record.exitStatus = exitStatus;
    host = null;
    statusLine.textContent = 'Velta ended with exit status ' + exitStatus + '.';
    // The report exists only after a run that ended well: a break or a fatal
    // error leaves none to offer.
    const reportName = program.veltaReportName;
    if (exitStatus === 0 && program.FS.analyzePath('/' + reportName).exists) {
      const bytes = program.FS.readFile('/' + reportName);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
      link.download = reportName;
      link.textContent = 'Download ' + reportName + ' (' + bytes.length + ' bytes)';
      reportSlot.appendChild(link);
    }
    again.hidden = false;
    again.focus();
  }

  function startRun() {
    again.hidden = true;
    reportSlot.replaceChildren();
    record.bytes = [];
    record.bells = 0;
    record.ended = false;
    record.exitStatus = null;
    record.breakTypedAt = null;
    record.enterTypedAt = null;
    record.endedAt = null;
    record.runs += 1;
    terminal.reset();
    statusLine.textContent = 'Velta is running: type N and Enter.';
    host = new HostTerminal();
    let program = null;
    let endedWith = null;
    createVelta({
      veltaTerminal: host,
      preRun: [function (instance) {
        if (blockedReport) instance.FS.mkdir('/' + instance.veltaReportName);
      }],
      print: function () {},
      printErr: function () {},
      onExit: function (exitStatus) {
        // The end can come before createVelta has handed the instance over.
        if (program) showEnd(program, exitStatus); else endedWith = exitStatus;
      },
    }).then(function (instance) {
      program = instance;
      if (endedWith !== null) showEnd(program, endedWith);
    });
    terminal.focus();
  }

  again.addEventListener('click', startRun);
  startRun();
})();
