"""matmul on a pseudo-terminal, read through a terminal emulator (pyte), so that tests see the
rows and columns a person would see after every redraw. The deadlines only catch hangs."""

import codecs
import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import termios
import time
import tty

import pyte

BUILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build/dev")
MATMUL = os.environ.get("MATMUL_PROGRAM", os.path.join(BUILD, "matmul"))
JOB_PARENT = os.environ.get("JOB_PARENT", os.path.join(BUILD, "tests/job_parent"))
# The build tree's own locales (zh_CN.GBK, zh_CN.GB18030, zh_CN.UTF-8, C.UTF-8): the system's
# archive is never written.
LOCALES = os.environ.get("LOCPATH", os.path.join(BUILD, "tests/locales"))
DEADLINE = float(os.environ.get("SCREEN_DEADLINE", "20"))
KEY_GAP = 0.03  # seconds between two keys that a person types


# The 2×3×2 example: each cue and what is typed after it, and the screen it leaves.
EXAMPLE = [("请输入矩阵A行数：", "2 3 2"), ("第1行:", "1 2 3"), ("第2行:", "4 5 6"),
           ("第1行:", "7 8"), ("第2行:", "9 10"), ("第3行:", "11 12")]
EXAMPLE_SCREEN = """请输入矩阵A行数：
2 3 2
请输入矩阵A列数：
请输入矩阵B列数：
请输入矩阵A：
第1行:1 2 3
第2行:4 5 6
请输入矩阵B:
第1行:7 8
第2行:9 10
第3行:11 12
AB矩阵积C为:
 58.00 64.00
139.00154.00"""


def environment(locale="C.UTF-8", term="xterm", **extra):
    """What every run gets: nothing from the test's own environment."""
    env = {"PATH": "/usr/bin:/bin", "TERM": term, "LC_ALL": locale, "MATMUL_HISTORY": "",
           "LOCPATH": LOCALES}
    # The sanitizers' settings, and the caller's wine prefix, whose server may be running.
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "WINEPREFIX", "WINEDEBUG",
                 "WINEDLLOVERRIDES"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra)
    return {name: value for name, value in env.items() if value is not None}


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Terminal:
    """A terminal of rows by columns with program running as its session's leader."""

    def __init__(self, env=None, program=None, rows=24, columns=80, encoding="utf-8", raw=False,
                 **popen):
        self.master, self.slave = os.openpty()
        set_size(self.slave, rows, columns)
        if raw:
            tty.setraw(self.slave)
        self.first_mode = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.encoding = encoding
        self.raw = b""
        slave = self.slave

        def take_terminal():
            fcntl.ioctl(0 if popen.get("stdin") is None else 2, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # the fault signals leave no core

        streams = {"stdin": slave, "stdout": slave, "stderr": slave}
        streams.update(popen)
        self.process = subprocess.Popen(program or [MATMUL], env=env or environment(),
                                        start_new_session=True, preexec_fn=take_terminal,
                                        **streams)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master >= 0:
            os.close(self.master)
        os.close(self.slave)

    def hang_up(self, seconds):
        """Closes the terminal's far end, as a closed window does; the status within seconds."""
        os.close(self.master)
        self.master = -1
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %s s of the hangup" % seconds)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def pump(self, timeout):
        """Feeds what the program writes within timeout to the emulator; False if nothing came."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 1 << 16)
        except OSError:
            return False
        self.raw += data
        self.stream.feed(self.decoder.decode(data))
        return True

    def type(self, keys):
        data = keys.encode(self.encoding) if isinstance(keys, str) else keys
        while data:
            ready, writable, _ = select.select([self.master], [self.master], [], DEADLINE)
            if ready:
                self.pump(0)  # the program's output must not block it while we type
            if writable:
                data = data[os.write(self.master, data[:4096]):]

    def unread(self):
        """How many typed bytes the program has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def press(self, *keys):
        """Types keys as a person does, each once the program has read the one before it: keys
        that arrive together with a line end among them, or many at once, are a paste, whose
        bytes are text and never keys. (Not for the canonical mode, which holds a line back.)"""
        for key in keys:
            self.type(key)
            # A person's keys come tens of milliseconds apart; the kernel queues a key for the
            # program within that, and then the program may take as long as it needs to read it.
            gap_end = time.monotonic() + KEY_GAP
            while time.monotonic() < gap_end:
                self.pump(max(0, gap_end - time.monotonic()))
            self.wait_until(lambda: self.unread() == 0, "the program to read %r" % key)

    def rows(self):
        # A wide character fills its cell and leaves the next one empty. (pyte's own display
        # fails on an empty cell that a wide character overwritten in part leaves behind.)
        screen = self.screen
        return ["".join(screen.buffer[y][x].data for x in range(screen.columns)).rstrip()
                for y in range(screen.lines)]

    def text(self):
        return "\n".join(self.rows()).rstrip("\n")

    def cursor(self):
        return self.screen.cursor.x, self.screen.cursor.y

    def wait_until(self, condition, what, seconds=DEADLINE):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("waited for %s; the screen shows:\n%s" % (what, self.text()))
            self.pump(0.02)

    def wait_for(self, text, seconds=DEADLINE):
        """Waits until text stands on the screen."""
        self.wait_until(lambda: text in self.text(), repr(text), seconds)

    def wait_for_row(self, text, seconds=DEADLINE):
        """Waits until the cursor's row reads text."""
        self.wait_until(lambda: self.rows()[min(self.screen.cursor.y, self.screen.lines - 1)] == text,
                        "the cursor's row to read %r" % text, seconds)

    def wait_for_cue(self, cue, seconds=DEADLINE):
        """Waits until the cursor's row reads cue, or is empty below a row that reads it."""
        def shown():
            rows = self.rows()
            y = min(self.screen.cursor.y, len(rows) - 1)
            return rows[y] == cue or (rows[y] == "" and y > 0 and rows[y - 1] == cue)
        self.wait_until(shown, "the cue %r" % cue, seconds)

    def settle(self, quiet=0.3):
        """Reads until the program has written nothing for quiet seconds."""
        while self.pump(quiet):
            pass

    def mode(self):
        return termios.tcgetattr(self.slave)

    def in_key_wait(self):
        return self.mode()[3] & (termios.ICANON | termios.ECHO) == 0

    def resize(self, rows, columns):
        self.screen.resize(rows, columns)
        set_size(self.master, rows, columns)

    def wait_for_exit(self, seconds=DEADLINE):
        deadline = time.monotonic() + seconds
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; the screen shows:\n" + self.text())
            self.pump(0.02)
        self.settle(0.05)
        return self.process.returncode
