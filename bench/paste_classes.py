"""Times pastes and bursts of every kind of byte at the line editor, for the bound that each
costs time linear in its size, within a small factor of a valid paste of the same size: valid
text, Latin-1 and GBK text in a UTF-8 session, bytes that begin no character, control bytes, a
burst of Ctrl+A and one of Right (a terminal that does not bracket pastes), each at several
sizes. A run is timed from the paste's first byte until the program has answered a problem
typed after it, so that all of the paste has been taken. Timings only: nothing here passes or
fails.

    python3 bench/paste_classes.py [MATMUL] [RUNS] [SIZES...]    (sizes in KiB; 64 256 1024)
"""

import fcntl
import os
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

here = os.path.dirname(os.path.abspath(__file__))
program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "../build/release/matmul")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
sizes = [int(k) * 1024 for k in sys.argv[3:]] or [64 * 1024, 256 * 1024, 1024 * 1024]
limit = 120  # seconds: a run that takes longer is cut off and shown as such

START, END = b"\033[200~", b"\033[201~"


def lines_of(unit, size):
    """unit repeated to size bytes, in lines of about 60 bytes, each refused at a question."""
    line = unit * max(1, 60 // len(unit))
    body = (line + b"\r") * (size // (len(line) + 1) + 1)
    return body[:size]


CLASSES = [
    ("valid text", lambda size: START + lines_of(b"x1 ", size) + END),
    ("Latin-1 in UTF-8", lambda size: START + lines_of(b"\xe9t\xe9 ", size) + END),
    ("GBK in UTF-8", lambda size: START + lines_of(b"\xb5\xda\xd0\xd0 ", size) + END),
    ("no character (\\xff)", lambda size: START + lines_of(b"\xff", size) + END),
    ("control bytes", lambda size: START + lines_of(b"\x01\x7f\x15\x1b[D", size) + END),
    ("burst of Ctrl+A", lambda size: b"\x01" * size),
    ("burst of Right", lambda size: b"\033[C" * (size // 3)),
]


def unread(slave):
    return struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0" * 4))[0]


def one_run(data):
    master, slave = os.openpty()
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": "C.UTF-8", "MATMUL_HISTORY": ""}
    # The terminal is the program's controlling terminal, as a shell's job has it: without
    # one there is no line editor and no key wait.
    process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True,
                               preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    seen = b""
    while b"\r\n" not in seen:  # the first question
        seen += os.read(master, 65536)
    start = time.perf_counter()
    deadline = start + limit
    header = "AB矩阵积C为:".encode()
    # The paste, then, once all of it has been read, Ctrl+U and a problem of its own as keys.
    steps = [data, b"\x15", b"0 0 0\r"]
    left, seen, elapsed = steps.pop(0), b"", None
    while elapsed is None and time.perf_counter() < deadline:
        readable, writable, _ = select.select([master], [master] if left else [], [], 0.01)
        if readable:
            seen = seen[-64:] + os.read(master, 1 << 16)
            if header in seen:
                elapsed = time.perf_counter() - start
        if writable:
            left = left[os.write(master, left[:4096]):]
        if not left and steps and unread(slave) == 0:
            time.sleep(0.03)  # a key of its own, not part of a burst
            if unread(slave) == 0:
                left = steps.pop(0)
    process.kill()
    process.wait()
    os.close(master)
    os.close(slave)
    return elapsed


print("%s, median of %d runs, ms (cut off after %d s):" % (program, runs, limit))
print("%-22s" % "size" + "".join("%12d KiB" % (size // 1024) for size in sizes))
for name, make in CLASSES:
    cells = []
    for size in sizes:
        times = [one_run(make(size)) for _ in range(runs)]
        cut = any(t is None for t in times)
        cells.append("%16s" % ("> %d s" % limit if cut else "%.1f" % (statistics.median(times) * 1000)))
    print("%-22s" % name + "".join(cells))
