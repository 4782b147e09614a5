// The host side of the WebAssembly backend (HostWasm.h): the page's terminal
// when the page that created the program gave one (Module.veltaTerminal, see
// web/page.js), node's own streams otherwise.
mergeInto(LibraryManager.library, {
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
  velta_page_next_key: function(timeoutMs) {
    var terminal = Module['veltaTerminal'];
    var key = terminal.takeKey();
    if (key >= 0) return key;
    return Asyncify.handleSleep(function(wakeUp) {
      terminal.waitForKey(timeoutMs, wakeUp);
    });
  },

  velta_page_discard_keys: function() {
    Module['veltaTerminal'].discardKeys();
  },

  velta_page_let_run: function() {
    var terminal = Module['veltaTerminal'];
    if (!terminal.turnDue()) return terminal.breakTyped() ? 1 : 0;
    return Asyncify.handleSleep(function(wakeUp) {
      terminal.giveTurn(function() {
        wakeUp(terminal.breakTyped() ? 1 : 0);
      });
    });
  },

  velta_page_pause: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      setTimeout(wakeUp, milliseconds);
    });
  },
});
