// The host side of the WebAssembly backend (HostWasm.h): the page's terminal
// when the page that created the program gave one (Module.veltaTerminal, see
// web/page.js), node's own streams otherwise.
mergeInto(LibraryManager.library, {
  // The program resumed from the page's event; its end there (exit) comes
  // back as ExitStatus once the page has been told (onExit), and stops here.
  $veltaResume: function(wakeUp, value) {
    try {
      wakeUp(value);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  },

  velta_host_page: function() {
    return Module['veltaTerminal'] ? 1 : 0;
  },

  velta_host_isatty: function(fd) {
    if (typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
    return require('tty').isatty(fd) ? 1 : 0;
  },

  velta_page_write: function(data, size) {
    Module['veltaTerminal'].write(HEAPU8.slice(data, data + size));
  },

  // The page calls wakeUp with the byte, or with -1 when the time ran out.
  // True while the program comes back into a wait it left for the page: the
  // wait is then to be taken again, so that it returns what it was woken with.
  $veltaRewinding: function() {
    return Asyncify.state === Asyncify.State.Rewinding;
  },

  velta_page_next_key__deps: ['$veltaResume', '$veltaRewinding'],
  velta_page_next_key: function(timeoutMs) {
    var terminal = Module['veltaTerminal'];
    // Coming back from the wait, handleSleep alone hands over the key.
    if (!veltaRewinding()) {
      var key = terminal.takeKey();
      if (key >= 0) return key;
    }
    return Asyncify.handleSleep(function(wakeUp) {
      terminal.waitForKey(timeoutMs, function(key) {
        veltaResume(wakeUp, key);
      });
    });
  },

  velta_page_discard_keys: function() {
    Module['veltaTerminal'].discardKeys();
  },

  velta_page_let_run__deps: ['$veltaResume', '$veltaRewinding'],
  velta_page_let_run: function() {
    var terminal = Module['veltaTerminal'];
    if (!veltaRewinding() && !terminal.turnDue()) return terminal.breakTyped() ? 1 : 0;
    return Asyncify.handleSleep(function(wakeUp) {
      terminal.giveTurn(function() {
        veltaResume(wakeUp, terminal.breakTyped() ? 1 : 0);
      });
    });
  },

  velta_page_pause__deps: ['$veltaResume'],
  velta_page_pause: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      setTimeout(function() {
        veltaResume(wakeUp, 0);
      }, milliseconds);
    });
  },
});
