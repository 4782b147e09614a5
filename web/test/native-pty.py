#!/usr/bin/env python3
"""Runs a native program on a pseudo-terminal of COLUMNS x 25 (80 unless given)
with TERM=xterm-256color, types the given keys once it shows "? ", and writes
every byte it wrote to the terminal, as written (no output processing), to
standard output. Exits with the program's exit status.

usage: native-pty.py PROGRAM KEYS WORKDIR [COLUMNS]
"""
import os
import pty
import select
import struct
import sys
import termios
import fcntl


def main():
    program, keys, workdir = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
    columns = int(sys.argv[4]) if len(sys.argv) > 4 else 80
    pid, fd = pty.fork()
    if pid == 0:
        # The terminal as the page's widget is: its width, bytes shown as written.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack('HHHH', 25, columns, 0, 0))
        mode = termios.tcgetattr(0)
        mode[1] &= ~termios.OPOST
        termios.tcsetattr(0, termios.TCSANOW, mode)
        os.chdir(workdir)
        env = dict(os.environ, TERM='xterm-256color')
        env.pop('NO_COLOR', None)
        os.execve(program, [program], env)
    written = bytearray()
    typed = False
    while True:
        ready, _, _ = select.select([fd], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        written += chunk
        if not typed and b'? ' in written:
            os.write(fd, keys)
            typed = True
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(written)
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


main()
