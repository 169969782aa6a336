"""Times a paste at the terminal: the whole of a 100×100×100 problem (201 lines) written to a
pseudo-terminal at the first question, from the first byte of the paste to the last table
line on the terminal, with the line editor (TERM=xterm) and in canonical mode (TERM=dumb),
run by turns in the same run. Timings only: nothing here passes or fails.

    python3 bench/paste.py [MATMUL] [RUNS]
"""

import fcntl
import os
import select
import statistics
import subprocess
import sys
import termios
import time

here = os.path.dirname(os.path.abspath(__file__))
program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "../build/release/matmul")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15

size = 100
a = [[(i * 7919 + k * 104729) % 2001 - 1000 for k in range(size)] for i in range(size)]
b = [[(k * 7907 + j * 15485863) % 2001 - 1000 for j in range(size)] for k in range(size)]
lines = ["%d %d %d" % (size, size, size)] + [" ".join(map(str, row)) for row in a + b]
paste = ("\r".join(lines) + "\r").encode()
# The last row as the terminal gets it: with the line editor (TERM=xterm) every other cell is
# marked, in canonical mode (TERM=dumb) none.
cells = ["%6.2f" % sum(a[size - 1][k] * b[k][j] for k in range(size)) for j in range(size)]
last_rows = {"xterm": "".join(cell if j % 2 == 0 else "\033[7m" + cell + "\033[m"
                              for j, cell in enumerate(cells)).encode() + b"\r\n",
             "dumb": "".join(cells).encode() + b"\r\n"}


def one_paste(term):
    master, slave = os.openpty()
    env = {"PATH": "/usr/bin:/bin", "TERM": term, "LC_ALL": "C", "MATMUL_HISTORY": ""}
    # The terminal is the program's controlling terminal, as a shell's job has it: without
    # one there is no line editor and no key wait.
    process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True,
                               preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    seen = b""
    while b"\r\n" not in seen:  # the first question
        seen += os.read(master, 65536)
    seen = b""
    last_row = last_rows[term]
    start = time.perf_counter()
    left = paste
    while True:
        readable, writable, _ = select.select([master], [master] if left else [], [], 30)
        if readable:
            seen = seen[-len(last_row):] + os.read(master, 1 << 16)
            if last_row in seen:
                break
        if writable:
            left = left[os.write(master, left[:4096]):]
        if not readable and not writable:
            raise SystemExit("no table after 30 s with TERM=" + term)
    elapsed = time.perf_counter() - start
    process.kill()
    process.wait()
    os.close(master)
    os.close(slave)
    return elapsed


times = {"xterm": [], "dumb": []}
for _ in range(runs):
    for term in times:
        times[term].append(one_paste(term))
editor = statistics.median(times["xterm"]) * 1000
canonical = statistics.median(times["dumb"]) * 1000
print("paste of %d bytes (%d lines), median of %d runs each:" % (len(paste), len(lines), runs))
print("  line editor (TERM=xterm)    %8.2f ms" % editor)
print("  canonical mode (TERM=dumb)  %8.2f ms" % canonical)
print("  ratio                       %8.2f" % (editor / canonical))
