// The host side of the WebAssembly backend (HostWasm.h): the page terminal
// when the page that created the program gave one (Module.pageTerminal, see
// web/page.js and web/README.md), node's own streams otherwise.
mergeInto(LibraryManager.library, {
  // The program resumed from the page's event; its end there (exit) comes
  // back as ExitStatus once the page has been told (onExit), and stops here.
  $veltaResume: function (wakeUp, value) {
    try {
      wakeUp(value);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  },

  velta_host_page: function () {
    return Module['pageTerminal'] ? 1 : 0;
  },

  velta_host_isatty: function (fd) {
    if (typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
    return require('tty').isatty(fd) ? 1 : 0;
  },

  velta_page_write: function (stream, data, size) {
    Module['pageTerminal'].write(stream, HEAPU8.slice(data, data + size));
  },

  velta_page_width: function () {
    return Module['pageTerminal'].width();
  },

  // The page calls wakeUp with the byte, or with -1 when the time ran out.
  // True while the program comes back into a wait it left for the page: the
  // wait is then to be taken again, so that it returns what it was woken with.
  $veltaRewinding: function () {
    return Asyncify.state === Asyncify.State.Rewinding;
  },

  velta_page_next_key__deps: ['$veltaResume', '$veltaRewinding'],
  velta_page_next_key: function (timeoutMs) {
    var terminal = Module['pageTerminal'];
    var key;
    // Coming back from the wait, handleSleep alone hands over the key.
    if (!veltaRewinding()) {
      key = terminal.takeKey();
      // A wait of no time needs no turn of the page.
      if (key >= 0 || timeoutMs === 0) return key;
    }
    return Asyncify.handleSleep(function (wakeUp) {
      terminal.waitForKey(timeoutMs, function (key) {
        veltaResume(wakeUp, key);
      });
    });
  },

  velta_page_discard_keys: function () {
    Module['pageTerminal'].discardKeys();
  },

  velta_page_give_turn__deps: ['$veltaResume', '$veltaRewinding'],
  velta_page_give_turn: function () {
    var terminal = Module['pageTerminal'];
    if (!veltaRewinding() && !terminal.turnDue()) return terminal.breakTyped() ? 1 : 0;
    return Asyncify.handleSleep(function (wakeUp) {
      terminal.giveTurn(function () {
        veltaResume(wakeUp, terminal.breakTyped() ? 1 : 0);
      });
    });
  },

  velta_page_pause__deps: ['$veltaResume'],
  velta_page_pause: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(function () {
        veltaResume(wakeUp, 0);
      }, milliseconds);
    });
  },
});
