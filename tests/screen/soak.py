"""A soak for the line editor, which libFuzzer cannot drive: seeded random keystrokes into the
pseudo-terminal (editing and control keys, Ctrl+V with every control byte, Alt+digit counts,
history and search on long lines, digits, letters, CJK, bursts and resizes) at every question of
a cycle, in UTF-8, GBK and the C locale, and pastes, bracketed or not, of the rest of a problem
at a question and of a whole problem at the key wait; then the line is emptied and the right answer typed.
The program must never crash, every cycle must end in the right table, and the terminal must
be in the modes it was found in at the end.

With --stops the program runs under the job-control parent, and the keystrokes also hold stops
and fg, pastes of about a hundred kilobytes and Ctrl+V with Ctrl+Y; each round has the four in
a row at one question, right after one another as a person or a script might send them.

Rounds run four at a time, each with a terminal and a program of its own, and each draws its
keys from a generator seeded by SEED and its own number: a round that fails is the same round
when the soak runs again.

    soak.py [ROUNDS] [SEED] [--stops]     (default 10 rounds, seed 1)
"""

import os
import random
import signal
import sys
import termios

from terminal import JOB_PARENT, MATMUL, Terminal, environment, side_by_side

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


def soak_round(rng, number, stops=False):
    locale, encoding = rng.choice([("C.UTF-8", "utf-8"), ("zh_CN.GBK", "gbk"), ("C", "gbk")])
    table = "139.00\033[7m154.00\033[m".encode(encoding)  # the last row, its second cell marked
    # At one question, or at none, the rest of the problem comes as a paste.
    paste_at = rng.randrange(len(CUES) + 1)
    in_a_row_at = rng.randrange(len(CUES)) if stops else -1
    program = [JOB_PARENT, MATMUL] if stops else None
    with Terminal(environment(locale), program=program, rows=rng.randint(10, 40),
                  columns=rng.randint(20, 120), encoding=encoding) as terminal:
        job = None
        for index, (cue, answer) in enumerate(zip(CUES, ANSWERS)):
            # The program's last words are the cue. (The screen's rows may still hold the ends of
            # lines drawn before a resize, which no terminal reflows the same way.)
            ending = (cue + ("\r\n" if cue.endswith("：") else "")).encode(encoding)
            terminal.wait_until(lambda: terminal.raw.endswith(ending), "the cue " + cue)
            if job is None:
                job = os.tcgetpgrp(terminal.master)  # the program's, in the foreground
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
    arguments = [argument for argument in sys.argv[1:] if argument != "--stops"]
    stops = len(arguments) < len(sys.argv) - 1
    rounds = int(arguments[0]) if len(arguments) > 0 else 10
    seed = int(arguments[1]) if len(arguments) > 1 else 1

    # Each round draws from a generator of its own, seeded by the seed and its number, so that
    # rounds run side by side and each is the same round whatever ran beside it.
    def run(number):
        soak_round(random.Random("%d %d" % (seed, number)), number, stops)

    failures = side_by_side(range(rounds), run)
    for number, failure in enumerate(failures):
        if failure:
            print("soak: round %d from seed %d failed:\n%s" % (number, seed, failure))
    failed = len([failure for failure in failures if failure])
    if failed:
        print("soak: %d of %d rounds from seed %d failed: 0 passed, 1 failed"
              % (failed, rounds, seed))
        sys.exit(1)
    print("soak: %d rounds from seed %d: 1 passed, 0 failed" % (rounds, seed))


if __name__ == "__main__":
    main()
