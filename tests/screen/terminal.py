"""matmul on a pseudo-terminal, read through a terminal emulator (pyte), so that tests see the
rows and columns a person would see after every redraw. The deadlines only catch hangs."""

import codecs
import fcntl
import os
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import traceback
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

# The program's clear at a terminal: the cursor home, then the screen erased.
CLEAR = re.compile(re.escape(b"\033[H\033[2J"))
# Wine's console draws the program's clear as the whole screen drawn again from the top, the
# first row erased; a redraw of what the screen holds writes the first row's text instead.
WINE_CLEAR = re.compile(re.escape(b"\033[H") + b"(?:" + re.escape(b"\033[?25l") + b")?" +
                        re.escape(b"\033[K"))
# The longest a clear may be: the bytes at the end of what came that may begin one wait for
# the rest of them.
CLEAR_BYTES = 16
# What the tests write at the terminal's own end after the program's output, so that it comes
# out after all of that; it never reaches the emulator.
DRAINED = b"\033_screen test: all read\033\\"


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


def side_by_side(cases, run, at_once=4):
    """Runs run(case) for each case in a process of its own, at_once of them at a time, so that
    their waits overlap; gives, in the cases' order, None for each case that passed and the
    report of each that failed. Each case starts its own terminal, and nothing of it outlives
    its process."""
    sys.stdout.flush()
    sys.stderr.flush()
    reports = [None] * len(cases)
    running = {}
    started = 0
    while started < len(cases) or running:
        while started < len(cases) and len(running) < at_once:
            report = tempfile.TemporaryFile()
            pid = os.fork()
            if pid == 0:
                status = 0
                try:
                    run(cases[started])
                except BaseException:
                    report.write(traceback.format_exc().encode())
                    status = 1
                report.flush()
                os._exit(status)
            running[pid] = (started, report)
            started += 1
        pid, status = os.wait()
        index, report = running.pop(pid)
        if status != 0:
            report.seek(0)
            reports[index] = (report.read().decode(errors="replace") or
                              "the case's process ended with status %d"
                              % os.waitstatus_to_exitcode(status))
        report.close()
    return reports


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def rows_of(buffer, lines, columns):
    # A wide character fills its cell and leaves the next one empty. (pyte's own display
    # fails on an empty cell that a wide character overwritten in part leaves behind.)
    return ["".join(buffer[y][x].data for x in range(columns)).rstrip() for y in range(lines)]


class Shown:
    """What a screen showed at one moment: each cell's character and looks, and the cursor."""

    def __init__(self, screen):
        self.lines, self.columns = screen.lines, screen.columns
        self.buffer = [[screen.buffer[y][x] for x in range(screen.columns)]
                       for y in range(screen.lines)]
        self.cursor = (screen.cursor.x, screen.cursor.y)
        self.cursor_attrs = screen.cursor.attrs
        self.default_char = screen.default_char

    def rows(self):
        return rows_of(self.buffer, self.lines, self.columns)

    def text(self):
        return "\n".join(self.rows()).rstrip("\n")


class Terminal:
    """A terminal of rows by columns with program running as its session's leader; screen is
    the emulator's screen class."""

    def __init__(self, env=None, program=None, rows=24, columns=80, encoding="utf-8", raw=False,
                 screen=pyte.Screen, **popen):
        self.master, self.slave = os.openpty()
        set_size(self.slave, rows, columns)
        if raw:
            tty.setraw(self.slave)
        self.first_mode = termios.tcgetattr(self.slave)
        self.screen = screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.encoding = encoding
        self.raw = b""
        self.fed = 0  # how much of raw the emulator has
        self.clear_after = None  # (clear, offset) while the screen before a clear is wanted
        self.before_clear = None
        slave = self.slave

        def take_terminal():
            fcntl.ioctl(0 if popen.get("stdin") is None else 2, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # the fault signals leave no core
            # As from a shell at a terminal, even where these tests run as a background job,
            # which a shell starts with Ctrl+C and Ctrl+\ ignored.
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            signal.signal(signal.SIGQUIT, signal.SIG_DFL)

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
        self.take(data)
        return True

    def take(self, data):
        """Adds what the program wrote to raw and feeds it to the emulator, which stops at a
        clear that is waited for to keep the screen before it."""
        self.raw += data
        end = len(self.raw)
        if self.clear_after is not None:
            clear, offset = self.clear_after
            found = clear.search(self.raw, max(offset, self.fed - CLEAR_BYTES))
            if found is None:
                end = max(self.fed, end - CLEAR_BYTES)
            else:
                self.feed(found.start())
                self.before_clear = Shown(self.screen)
                self.clear_after = None
                end = len(self.raw)
        self.feed(end)

    def feed(self, end):
        self.stream.feed(self.decoder.decode(self.raw[self.fed:end]))
        self.fed = end

    def drain(self):
        """Reads all that the program has written to the terminal so far: a marker written
        after it at the terminal's own end comes out after all of it. (What has come is read
        first, so that a full terminal has room for the marker: a program that has ended, or
        waits for its key, writes nothing in between.)"""
        while self.pump(0):
            pass
        os.write(self.slave, DRAINED)
        came = b""
        deadline = time.monotonic() + DEADLINE
        while DRAINED not in came:
            if time.monotonic() > deadline:
                raise AssertionError("the terminal gave back no marker; the screen shows:\n" +
                                     self.text())
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if ready:
                came += os.read(self.master, 1 << 16)
        before, _, after = came.partition(DRAINED)
        self.take(before + after)

    def screen_before_clear(self, keys, clear=CLEAR):
        """Types keys that end the key wait, once its table is on the screen (keys that come
        before it are input), and waits for the clear that follows: gives the screen as it was
        just before the clear. The program takes the key only once it has written the whole
        table, so this screen holds all that the cycle wrote, and what must not be on it can be
        looked for there. (At wine's console, clear is WINE_CLEAR.)"""
        self.drain()
        self.before_clear = None
        self.clear_after = (clear, len(self.raw))
        self.type(keys)
        self.wait_until(lambda: self.before_clear is not None, "the clear after %r" % keys)
        return self.before_clear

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
            self.caught_up("the program to read %r" % key)

    def caught_up(self, what="the program to read what was typed"):
        """Waits until the program has read all that was typed, and as long again as a person
        takes between two keys: what comes next is a key of its own, and no part of a burst.
        The kernel queues typed bytes for the program within that gap, and the program may
        take as long as it needs to read them; the gap runs from the last moment they were
        seen waiting, so that it is a person's gap however late the program read them."""
        waiting_at = time.monotonic()
        deadline = waiting_at + DEADLINE
        while True:
            now = time.monotonic()
            if self.unread() > 0:
                waiting_at = now
            elif now - waiting_at >= KEY_GAP:
                return
            if now > deadline:
                raise AssertionError("waited for %s; the screen shows:\n%s" % (what, self.text()))
            self.pump(0.002)

    def rows(self):
        return rows_of(self.screen.buffer, self.screen.lines, self.screen.columns)

    def shown(self):
        return Shown(self.screen)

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

    def settle(self, quiet):
        """Reads until the program has written nothing for quiet seconds: a pause, never a wait
        for anything the program must show."""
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
        self.drain()
        return self.process.returncode
