"""A soak for the line editor, which libFuzzer cannot drive: seeded random keystrokes into the
pseudo-terminal (editing and control keys, Ctrl+V with every control byte, Alt+digit counts,
history and search on long lines, digits, letters, CJK, bursts and resizes) at every question of
a cycle, in UTF-8, GBK and the C locale, and pastes, bracketed or not, of the rest of a problem
at a question and of a whole problem at the key wait; then the line is emptied and the right answer typed.
The program must never crash, every cycle must end in the right table, and the terminal must
be in the modes it was found in at the end.

Before the noise at each question come keys pressed one at a time, each once the program has
read the one before it, and after each of them the editor's rows and the cursor on the screen
must be what the model (line_model.py) says the keys give: editing, cutting and putting back,
word moves, the history of the run, Ctrl+V, keys that do nothing, Ctrl+L, resizes, and with
--stops stops and fg. A line may grow taller than the screen, which then shows the rows around
the cursor.

With --stops the program runs under the job-control parent, and the keystrokes also hold stops
and fg, pastes of about a hundred kilobytes and Ctrl+V with Ctrl+Y; each round has the four in
a row at one question, right after one another as a person or a script might send them.

Rounds run four at a time, each with a terminal and a program of its own, and each draws its
keys from a generator seeded by SEED and its own number: a round that fails is the same round
when the soak runs again.

    soak.py [ROUNDS] [SEED] [--stops] [--round N] [--tabs=next-row|no-width|none]
            [--skip-without-program]                (default 10 rounds, seed 1, next-row)

--round N runs round N alone, as the full soak would run it. --tabs says where the model puts a
Tab that comes right after a row filled to its end: at the next row's start, 8 columns wide
(next-row); or at the full row's end with no columns, as the editor draws it now (no-width);
or none leaves Tab out of the model's keys, so that a long soak can look past that place for
other faults. --skip-without-program ends with 77 where MATMUL_PROGRAM names no program.
"""

import os
import random
import signal
import sys
import termios
import time
import unicodedata

import pyte

from line_model import LineModel, char, control, mark, tab, unknown
from terminal import DEADLINE, JOB_PARENT, MATMUL, Terminal, environment, side_by_side

KEYS = ["\033[D", "\033[C", "\033[A", "\033[B", "\033[H", "\033[F", "\033OH", "\033OF",
        "\033[1~", "\033[4~", "\033[7~", "\033[8~", "\033[3~", "\033[1;5D", "\033[1;5C",
        "\033b", "\033f", "\x7f", "\x08", "\x01", "\x05", "\x0b", "\x15", "\x17", "\x12",
        "\x02", "\x06", "\x0c", "\t", "\x00", "\x18", "\033x", "\033X"]
# Not Escape alone: in a burst it is Alt with the key after it, and with a Ctrl+V after it, Alt
# and Ctrl+V, so that the CR that Ctrl+V was to quote would end the line. The screen tests
# press it alone.
TEXT = "0123456789 .-+eE,abcxyz第行矩阵你好é"
# Not LF: after Ctrl+V it puts a line end into the line, which Ctrl+U at the end does not take
# back, so that the line could not be emptied again and the part before it is read as a line.
QUOTED = [chr(byte) for byte in range(32) if byte not in (0x03, 0x1a, 0x1c, 0x11, 0x13, 0x0a)]
ANSWERS = ["2 3 2", "1 2 3", "4 5 6", "7 8", "9 10", "11 12"]
CUES = ["请输入矩阵A行数：", "第1行:", "第2行:", "第1行:", "第2行:", "第3行:"]
# The last line written before each question's line, which Ctrl+L draws again above it.
LAST_LINES = ["请输入矩阵A行数：", "请输入矩阵A：", "第1行:1 2 3", "请输入矩阵B:", "第1行:7 8",
              "第2行:9 10"]


STOP = object()  # a stop, then fg: not keys, but steps of the job-control parent


def large_paste(rng):
    """About a hundred kilobytes of plain text at once, bracketed or not."""
    text = "".join(rng.choice("0123456789 .") for _ in range(rng.randint(100000, 110000)))
    return pasted(text, rng.random() < 0.5)


def stops_in_a_row(rng):
    """A stop, fg, a large paste and Ctrl+V Ctrl+Y, as they came in a campaign that stalled."""
    return [STOP, large_paste(rng), "\x16\x19"]


def noise(rng, stops=False):
    keys = []
    for _ in range(rng.randint(1, 40)):
        kind = rng.random()
        if stops and kind < 0.03:
            keys.append(STOP)
        elif stops and kind < 0.05:
            keys.append(large_paste(rng))
        elif kind < 0.45:
            keys.append(rng.choice(KEYS))
        elif kind < 0.85:
            keys.append("".join(rng.choice(TEXT) for _ in range(rng.randint(1, 12))))
        elif kind < 0.92:
            # Ctrl+V and a control byte, NUL too; not those the kernel acts on as they arrive
            # (Ctrl+C, Ctrl+Z, Ctrl+\\, and Ctrl+S and Ctrl+Q, which stop and start the output).
            # Ctrl+V and CR are pressed one after the other, once what came before them is
            # read: at once, or at the end of a burst, they would be a paste with a line end in
            # it, which enters the line.
            quoted = rng.choice(QUOTED)
            keys.append(("\x16", quoted) if quoted == "\r" else "\x16" + quoted)
        elif kind < 0.97:
            keys.append("\033" + rng.choice("123456789") + rng.choice(TEXT))  # Alt+digit: a count
        else:
            # A long line, then a walk through the history and a search on it, in keys that
            # come after the long line's burst has ended.
            keys.append("1 " * rng.randint(600, 3000))
            keys.append(tuple(rng.choice(["\033[A", "\033[B", "\x12", "\x7f"]) for _ in range(4)))
    return keys


# The keys of the model's part, each with what it does to the line.
MOVES = [("\033[D", "left"), ("\033OD", "left"), ("\x02", "left"),
         ("\033[C", "right"), ("\033OC", "right"), ("\x06", "right"),
         ("\033[H", "home"), ("\033OH", "home"), ("\033[1~", "home"), ("\033[7~", "home"),
         ("\x01", "home"),
         ("\033[F", "end"), ("\033OF", "end"), ("\033[4~", "end"), ("\033[8~", "end"),
         ("\x05", "end"),
         ("\033[1;5D", "word_left"), ("\033b", "word_left"),
         ("\033[1;5C", "word_right"), ("\033f", "word_right")]
EDITS = [("\x7f", "erase_before"), ("\x08", "erase_before"), ("\033[3~", "erase_at"),
         ("\x04", "erase_at"), ("\x15", "cut_to_start"), ("\x0b", "cut_to_end"),
         ("\x17", "cut_word"), ("\x19", "put_back"), ("\x14", "swap")]
WALKS = [("\033[A", "earlier"), ("\033OA", "earlier"), ("\x10", "earlier"),
         ("\033[B", "later"), ("\033OB", "later"), ("\x0e", "later")]
# Control bytes that the editor names for nothing (not those the kernel acts on, nor Ctrl+R,
# whose search the model leaves to the noise), Alt with keys, and sequences of keys it does not
# name.
NOTHING = ["\x00", "\x07", "\x0f", "\x18", "\x1d", "\x1e", "\x1f", "\033x", "\033X", "\0335",
           "\033 ", "\033\x7f", "\033\x08", "\033\033[D", "\033\033b", "\033OP", "\033OS",
           "\033[15~", "\033[24~", "\033[2~", "\033[5~", "\033[6~", "\033[1;5A", "\033[1;5B",
           "\033[1;2C", "\033[1;3D", "\033[Z", "\033[3;5~", "\033你"]
# What Ctrl+V may quote: every control byte but those the kernel acts on as they arrive.
QUOTABLE = [byte for byte in range(32) if byte not in (0x03, 0x1a, 0x1c, 0x11, 0x13)] + [0x7f]
WIDE = "第行矩阵你好"
ASCII = "0123456789 .-+eE,abcxyz;!~"


def text_unit(rng, encoding, plain=False, tabs=True):
    """A character to type, as bytes or text, and what it is to the model; with plain, only
    what a burst of typing holds (no byte of no character, no control of the upper range)."""
    kind = rng.random()
    utf8 = encoding == "utf-8"
    if kind < 0.55:
        letter = rng.choice(ASCII)
        return letter, char(letter, 1)
    if kind < 0.75:
        letter = rng.choice(WIDE)
        return letter, char(letter, 2)
    if kind < 0.83:
        return ("\t", tab()) if tabs else (" ", char(" ", 1))
    if utf8 and kind < 0.88:
        return "é", char("é", 1)  # one column here; the GBK locale gives it two, pyte one
    if utf8 and kind < 0.94:
        letter = rng.choice("\u0301\u0308\u0323")
        return letter, mark(letter)
    if not plain and utf8 and kind < 0.97:
        return rng.choice("\u0085\u009b"), unknown()
    if not plain:
        return (rng.choice([b"\x80", b"\xff"]) if utf8 else b"\xff"), unknown()
    letter = rng.choice(ASCII)
    return letter, char(letter, 1)


def quoted_unit(rng, encoding, tabs=True):
    """What follows Ctrl+V: mostly a control byte, which goes into the line as it is."""
    if rng.random() < 0.2:
        return text_unit(rng, encoding, tabs=tabs)
    byte = rng.choice([byte for byte in QUOTABLE if tabs or byte != 0x09])
    return chr(byte), tab() if byte == 0x09 else control(byte)


def model_steps(rng, model, encoding, stops, tabs):
    """The next keys of the model's part, each a press with its action."""
    kind = rng.random()
    if kind < 0.36:
        typed, unit = text_unit(rng, encoding, tabs=tabs)
        return [(typed, ("insert", [unit]))]
    if kind < 0.41:
        # A burst of typing without a line end, under the paste's size: text as typed.
        units, typed = [], ""
        for _ in range(rng.randint(5, 60)):
            letter, unit = text_unit(rng, encoding, plain=True, tabs=tabs)
            typed += letter
            units.append(unit)
        return [(typed, ("insert", units))]
    if kind < 0.61:
        return [rng.choice(MOVES)]
    if kind < 0.77:
        key, action = rng.choice(EDITS)
        # Ctrl+D on an empty line ends the input; Ctrl+Y puts back a cut the model knows.
        if (key == "\x04" and not model.glyphs) or (action == "put_back" and model.cut is None):
            key, action = "\x0b", "cut_to_end"
        return [(key, action)]
    if kind < 0.83:
        return [rng.choice(WALKS)]
    if kind < 0.91:
        return [(rng.choice(NOTHING), "nothing")]
    if kind < 0.95:
        typed, unit = quoted_unit(rng, encoding, tabs)
        return [("\x16", "quote"), (typed, ("insert", [unit]))]
    if kind < 0.965:
        return [("\x0c", "redraw")]
    if kind < 0.985 or not stops:
        return [(RESIZE, (rng.randint(5, 40), rng.randint(20, 120)))]
    return [(STOP, None)]


RESIZE = object()  # a resize of the terminal: no key, but the editor draws again


class XtermScreen(pyte.Screen):
    """pyte's screen as xterm draws two things that pyte draws otherwise: a mark of no width
    written after a row's last column joins the character there (pyte begins the next row
    first), and a screen made shorter loses rows at its top only as far as it must to keep the
    cursor's row, the cursor staying on it (pyte drops the rows at the top and leaves the cursor
    where it was, below the rows it then has)."""

    def draw(self, data):
        if not any(unicodedata.combining(letter) for letter in data):
            super().draw(data)
            return
        for letter in data:
            if unicodedata.combining(letter) and self.cursor.x == self.columns:
                line = self.buffer[self.cursor.y]
                last = line[self.columns - 1]
                line[self.columns - 1] = last._replace(
                    data=unicodedata.normalize("NFC", last.data + letter))
            else:
                super().draw(letter)

    def resize(self, lines=None, columns=None):
        lines = lines or self.lines
        columns = columns or self.columns
        if (lines, columns) == (self.lines, self.columns):
            return
        self.dirty.update(range(lines))
        if lines < self.lines:
            dropped = max(0, self.cursor.y - (lines - 1))
            for y in range(self.lines):
                row = self.buffer.pop(y, None)
                if row is not None and dropped <= y < dropped + lines:
                    self.buffer[y - dropped] = row
            self.cursor.y -= dropped
        if columns < self.columns:
            for line in self.buffer.values():
                for x in range(columns, self.columns):
                    line.pop(x, None)
            self.cursor.x = min(self.cursor.x, columns - 1)
        self.lines, self.columns = lines, columns
        self.set_margins()


def mismatch(terminal, model, last_line=None):
    """What differs between the editor's rows on the screen and the model's, or None. The
    editor's rows begin as many rows above the cursor as the model's cursor row is below the
    window's top; the rows below them are empty."""
    rows, cursor_row, cursor_column = model.window()
    x, y = terminal.cursor()
    screen = [unicodedata.normalize("NFC", row) for row in terminal.rows()]
    start = y - cursor_row
    if start < 0 or start + len(rows) > len(screen):
        return "the cursor is on row %d; the editor's %d rows with the cursor in row %d do not " \
               "fit there" % (y, len(rows), cursor_row)
    for index, row in enumerate(rows):
        if screen[start + index] != row:
            return "screen row %d is %r, not %r" % (start + index, screen[start + index], row)
    for below in range(start + len(rows), len(screen)):
        if screen[below]:
            return "screen row %d below the editor's is %r" % (below, screen[below])
    # The cursor on a Tab of no width at a row's end stands in the row's last column.
    if x != min(cursor_column, model.columns - 1):
        return "the cursor is in column %d, not %d" % (x, cursor_column)
    if last_line is not None and len(rows) < model.rows:
        if start != 1 or screen[0] != last_line:
            return "after Ctrl+L the editor's rows begin on row %d under %r, not on row 1 " \
                   "under %r" % (start, screen[0], last_line)
    return None


def check_screen(terminal, model, what, last_line=None):
    """Waits until the screen shows what the model says, then once more after all that the
    program wrote so far has come; the report says what differs."""
    deadline = time.monotonic() + DEADLINE
    while True:
        wrong = mismatch(terminal, model, last_line)
        if wrong is None:
            terminal.drain()
            wrong = mismatch(terminal, model, last_line)
            if wrong is None:
                return
            break
        if time.monotonic() > deadline:
            break
        terminal.pump(0.01)
    rows, cursor_row, cursor_column = model.window()
    raise AssertionError(
        "after %s: %s\nthe model's line: %r, cursor %d of %d, window top %d, screen %dx%d\n"
        "the model's rows (cursor at row %d, column %d):\n%s\nthe screen (cursor at %s):\n%s"
        % (what, wrong, model.text(), model.cursor, len(model.glyphs), model.top, model.rows,
           model.columns, cursor_row, cursor_column, "\n".join("|%s|" % row for row in rows),
           terminal.cursor(), "\n".join("%2d|%s|" % (number, row)
                                        for number, row in enumerate(terminal.rows()))))


def model_part(rng, terminal, job, index, history, stops, encoding, tabs):
    """Keys at one question, each checked on the screen against the model."""
    cue = CUES[index]
    model = LineModel("" if cue.endswith("：") else cue, history, terminal.screen.lines,
                      terminal.screen.columns,
                      "no width" if tabs == "no-width" else "next row")
    terminal.wait_until(terminal.in_key_wait, "the typing mode")
    done = ["the cue %s" % cue]
    check_screen(terminal, model, done[0])
    for _ in range(rng.randint(4, 36)):
        steps = model_steps(rng, model, encoding, stops, tabs != "none")
        for key, action in steps:
            last_line = None
            if key is RESIZE:
                if action == (model.rows, model.columns):
                    continue
                seen = len(terminal.raw)
                terminal.resize(*action)
                model.resized(*action)
                # The redraw begins with an erase of the rows drawn before.
                terminal.wait_until(lambda: b"\033[J" in terminal.raw[seen:], "the redraw after "
                                    "the resize to %dx%d" % action)
                done.append("resize %dx%d" % action)
            elif key is STOP:
                stop_and_fg(terminal, job)
                model.drawn_again()
                done.append("stop and fg")
            else:
                terminal.press(key)
                model.apply(action)
                done.append(repr(key))
                if action == "redraw":
                    last_line = LAST_LINES[index]
            check_screen(terminal, model, "the keys %s" % ", ".join(done[-12:]), last_line)


def pasted(text, bracketed):
    return "\033[200~" + text + "\033[201~" if bracketed else text


def stop_and_fg(terminal, job):
    """A stop as Ctrl+Z gives it, which a quoting Ctrl+V would take for a key: the kernel drops
    what was typed and not yet read, and the program stops. Then the parent's report, and fg.
    The next keys come as soon as the program is back in its typing mode: before that they
    are the kernel's to echo and edit, as the shell left the terminal."""
    seen = len(terminal.raw)
    termios.tcflush(terminal.slave, termios.TCIFLUSH)
    try:
        os.killpg(job, signal.SIGTSTP)
    except ProcessLookupError:
        raise AssertionError("the program has ended:\n" + terminal.text())
    terminal.wait_until(lambda: b"[stopped" in terminal.raw[seen:], "the stop")
    terminal.type("fg\r")
    terminal.wait_until(lambda: b"[fg]" in terminal.raw[seen:], "fg")
    terminal.wait_until(terminal.in_key_wait, "the typing mode after fg")


def soak_round(rng, number, stops=False, tabs="next-row"):
    locale, encoding = rng.choice([("C.UTF-8", "utf-8"), ("zh_CN.GBK", "gbk"), ("C", "gbk")])
    table = "139.00\033[7m154.00\033[m".encode(encoding)  # the last row, its second cell marked
    # At one question, or at none, the rest of the problem comes as a paste.
    paste_at = rng.randrange(len(CUES) + 1)
    in_a_row_at = rng.randrange(len(CUES)) if stops else -1
    program = [JOB_PARENT, MATMUL] if stops else None
    history = []  # the lines entered so far, which Up and Down walk through
    with Terminal(environment(locale), program=program, rows=rng.randint(10, 40),
                  columns=rng.randint(20, 120), encoding=encoding, screen=XtermScreen) as terminal:
        job = None
        for index, (cue, answer) in enumerate(zip(CUES, ANSWERS)):
            # The program's last words are the cue. (The screen's rows may still hold the ends of
            # lines drawn before a resize, which no terminal reflows the same way.)
            ending = (cue + ("\r\n" if cue.endswith("：") else "")).encode(encoding)
            terminal.wait_until(lambda: terminal.raw.endswith(ending), "the cue " + cue)
            if job is None:
                job = os.tcgetpgrp(terminal.master)  # the program's, in the foreground
            model_part(rng, terminal, job, index, history, stops, encoding, tabs)
            keys_now = noise(rng, stops)
            if index == in_a_row_at:
                keys_now[rng.randrange(len(keys_now) + 1):0] = stops_in_a_row(rng)
            for keys in keys_now:
                if keys is STOP:
                    stop_and_fg(terminal, job)
                    continue
                if isinstance(keys, tuple):  # keys of their own, each after the one before
                    terminal.caught_up()
                    terminal.press(*keys)
                else:
                    terminal.type(keys)
                if rng.random() < 0.1:
                    terminal.resize(rng.randint(5, 40), rng.randint(20, 120))
                if rng.random() < 0.3:
                    # Now and then the program is let to catch up, so that what follows comes
                    # in reads of its own rather than in one burst with these keys: a pause,
                    # with nothing looked at after it.
                    terminal.settle(0.01)
            # Out of any search, to the end of the line, and all of it gone: keys of their own,
            # as a burst with the answer's line end would be a paste.
            terminal.press("\x05", "\x15", "\x05", "\x15")
            if index == paste_at:
                terminal.type(pasted("\r".join(ANSWERS[index:]) + "\r", rng.random() < 0.5))
                break
            terminal.type(answer + "\r")
            if answer.strip() and answer not in history[-1:]:
                history.append(answer)
        terminal.resize(24, 80)
        terminal.wait_until(lambda: terminal.raw.count(table) == 1, "the table")
        if terminal.process.poll() is not None:
            raise AssertionError("round %d: the program ended" % number)
        # The table's last row leaves with the flush that comes once the key wait has begun:
        # what is typed from now on comes at the key wait.
        if rng.random() < 0.5:
            # The next problem pasted at the key wait: it ends the wait, and is the next problem.
            terminal.type(pasted("\r".join(ANSWERS) + "\r", rng.random() < 0.5))
            terminal.wait_until(lambda: terminal.raw.count(table) == 2, "the pasted problem's table")
        terminal.type(rng.choice(["x", "\033[A", "你", "\033OP"]))
        terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：", "the clear")
        terminal.type("\x03")
        status = terminal.wait_for_exit()
        if stops and (status, terminal.raw.endswith(b"[signal 2]\r\n")) != (0, True):
            raise AssertionError("round %d: the parent saw no Ctrl+C\n%s" % (number, terminal.text()))
        if not stops and status != -signal.SIGINT:
            raise AssertionError("round %d: ended with %d\n%s" % (number, status, terminal.text()))
        if terminal.mode() != terminal.first_mode:
            raise AssertionError("round %d: the terminal's modes changed" % number)


def main():
    arguments = sys.argv[1:]
    stops = "--stops" in arguments
    if stops:
        arguments.remove("--stops")
    tabs = "next-row"
    for argument in list(arguments):
        if argument.startswith("--tabs="):
            tabs = argument.partition("=")[2]
            arguments.remove(argument)
    if tabs not in ("next-row", "no-width", "none"):
        sys.exit("soak: --tabs=next-row, no-width or none")
    only = None
    if "--round" in arguments:
        at = arguments.index("--round")
        only = int(arguments[at + 1])
        del arguments[at:at + 2]
    if "--skip-without-program" in arguments:
        arguments.remove("--skip-without-program")
        if not os.access(MATMUL, os.X_OK):
            print("soak: no program at %s: skipped" % MATMUL)
            sys.exit(77)
    rounds = int(arguments[0]) if len(arguments) > 0 else 10
    seed = int(arguments[1]) if len(arguments) > 1 else 1
    numbers = list(range(rounds)) if only is None else [only]

    # Each round draws from a generator of its own, seeded by the seed and its number, so that
    # rounds run side by side and each is the same round whatever ran beside it.
    def run(number):
        soak_round(random.Random("%d %d" % (seed, number)), number, stops, tabs)

    failures = side_by_side(numbers, run)
    for number, failure in zip(numbers, failures):
        if failure:
            print("soak: round %d from seed %d%s failed:\n%s"
                  % (number, seed, " with stops" if stops else "", failure))
    failed = len([failure for failure in failures if failure])
    if failed:
        print("soak: %d of %d rounds from seed %d failed: 0 passed, 1 failed"
              % (failed, len(numbers), seed))
        sys.exit(1)
    print("soak: %d rounds from seed %d: 1 passed, 0 failed" % (len(numbers), seed))


if __name__ == "__main__":
    main()
