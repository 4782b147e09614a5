#pragma once
#include <cstddef>

// The WebAssembly backend's host, in HostWasm.js: the page's terminal
// widget when the program runs on the page, node's own streams otherwise.
extern "C" {
// 1 when the program runs on the page terminal.
int velta_host_page();
// Whether a standard stream is a terminal, as node's own tty module says.
int velta_host_isatty(int fd);

// Bytes for the page terminal, from standard output (1) or standard error (2):
// both show on the widget, as on a terminal, and the page tells them apart.
void velta_page_write(int stream, const char* data, std::size_t size);
// The widget's width in columns, which the page may change at any time.
int velta_page_width();
// The next byte the keyboard gives, waiting at most `timeoutMs` (-1: no
// limit); -1 when none came in that time.
int velta_page_next_key(int timeoutMs);
// Keys typed but not yet read are dropped.
void velta_page_discard_keys();
// Lets the page handle its events, when the last turn is long enough ago;
// 1 when a Ctrl-C was typed meanwhile.
int velta_page_give_turn();
// Waits `milliseconds` with the page running.
void velta_page_pause(int milliseconds);
}

namespace velta {

// Whether the program runs on the page, asked of the host once.
bool OnPage();

}  // namespace velta
