"""matmul.exe at wine's console, as a person sees it: the Chinese on consoles of code pages
437, 65001 and 936; what is typed read as typed, on every code page; one key press of every
kind ending exactly one key wait, and pastes at it and before it read as input; Ctrl+C and
Ctrl+Z each ending the program with its own status; and the table's marks. The program is
named by MATMUL_WINDOWS_EXE; tests/wine_run runs it."""

import contextlib
import os
import subprocess
import unittest

from terminal import EXAMPLE, EXAMPLE_SCREEN, WINE_CLEAR, Terminal, environment

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "../wine_run")
EXE = os.environ.get("MATMUL_WINDOWS_EXE", os.path.join(HERE, "../../build/mingw/matmul.exe"))


def console(code_page, rows=24, arguments="", **extra):
    """matmul.exe started by cmd after chcp, in a console that wine draws on the terminal in
    UTF-8. Wine's console garbles what is typed before the program's first read unless the
    terminal is raw from the start, and Enter is then the CR a real terminal sends."""
    windows_path = "Z:" + os.path.abspath(EXE).replace("/", "\\")
    command = "chcp %d >nul & %s %s" % (code_page, windows_path, arguments)
    env = environment(term="xterm", WINE_RUN_CONSOLE="1", HOME=os.environ.get("HOME", "/tmp"),
                      **extra)
    return Terminal(env, program=[WINE_RUN, "cmd", "/c", command], rows=rows, raw=True)


@contextlib.contextmanager
def at_the_first_question(code_page, rows=24, arguments="", **extra):
    """console(code_page) once its program asks the first question. Now and then, under load,
    wine's console shows nothing at all for a whole minute: a start that leaves the screen
    blank is made once more. Any other failure, and a second blank start, fail the test."""
    for attempt in (1, 2):
        with console(code_page, rows, arguments, **extra) as terminal:
            try:
                terminal.wait_for("请输入矩阵A行数：", seconds=60)
            except AssertionError:
                if attempt == 2 or terminal.text().strip():
                    raise
                continue
            yield terminal
            return


def only_the_first_question(terminal):
    return terminal.text() == "请输入矩阵A行数："


# What Windows' best fit makes of a character of the console's input at one code page or
# another reads as a number or a separator: ∞ as 8, ² as 2, full-width －１．５ｅ１ as -1.5e1,
# − as -, a no-break space as a space. Typed, each is no number, and its row is asked again.
LOOKALIKES = ["∞", "²", "³", "¹", "１", "－1", "1．5", "1ｅ1", "－１．５ｅ１", "−1", "1\u00a02"]

# A matrix A of one column with a row for each of them: each row refused, then given the
# number of its row, and B = (3), so that C's rows are 3, 6, 9 and on.
LOOKALIKES_TYPED = ("%d 1 1\r" % len(LOOKALIKES) +
                    "".join("%s\r%d\r" % (typed, row) for row, typed in enumerate(LOOKALIKES, 1)) +
                    "3\r")
LOOKALIKES_SCREEN = "\n".join(
    ["请输入矩阵A行数：", "%d 1 1" % len(LOOKALIKES), "请输入矩阵A列数：", "请输入矩阵B列数：",
     "请输入矩阵A："] +
    ["第%d行:%s\n输入的不是数字，请重新输入。\n第%d行:%d" % (row, typed, row, row)
     for row, typed in enumerate(LOOKALIKES, 1)] +
    ["请输入矩阵B:", "第1行:3", "AB矩阵积C为:"] +
    ["%6.2f" % (3 * row) for row in range(1, len(LOOKALIKES) + 1)])


def one_by_one_screen(a, b):
    """The screen of a cycle of one row by one column, its two numbers typed."""
    return "\n".join(["请输入矩阵A行数：", "1 1 1", "请输入矩阵A列数：", "请输入矩阵B列数：",
                      "请输入矩阵A：", "第1行:%d" % a, "请输入矩阵B:", "第1行:%d" % b, "AB矩阵积C为:",
                      "%6.2f" % (a * b)])


def ctrl_c_until_it_ends(terminal):
    """Types Ctrl+C at the key wait until the program ends, and returns its status. Wine's
    console drops a Ctrl+C that comes while no read of the console waits, and nothing on the
    screen shows when the key wait's read has begun; a Ctrl+C that comes too soon is typed
    again."""
    for _ in range(60):
        terminal.type("\x03")
        try:
            status = terminal.process.wait(1)
        except subprocess.TimeoutExpired:
            terminal.pump(0)
            continue
        terminal.drain()
        return status
    raise AssertionError("Ctrl+C did not end the program; the screen shows:\n" + terminal.text())


def looks(char):
    """What a character on the screen looks like, apart from which character it is."""
    return char._replace(data=" ")


class Console(unittest.TestCase):
    def test_the_chinese_reads_right_on_every_code_page(self):
        for code_page in (437, 65001, 936):
            with self.subTest(code_page=code_page), at_the_first_question(code_page) as terminal:
                for cue, typed in EXAMPLE:
                    terminal.wait_for(cue, seconds=60)
                    terminal.type(typed + "\r")
                terminal.wait_for("139.00154.00", seconds=60)
                self.assertEqual(terminal.screen_before_clear("x", WINE_CLEAR).text(),
                                 EXAMPLE_SCREEN)
                terminal.wait_until(lambda: only_the_first_question(terminal), "the clear")

    def test_what_is_typed_is_read_as_typed_on_every_code_page(self):
        for code_page in (437, 850, 1252, 936, 65001):
            with self.subTest(code_page=code_page), \
                    at_the_first_question(code_page, rows=3 * len(LOOKALIKES) + 20) as terminal:
                terminal.type(LOOKALIKES_TYPED)
                terminal.wait_for("%6.2f" % (3 * len(LOOKALIKES)), seconds=60)
                self.assertEqual(terminal.screen_before_clear("x", WINE_CLEAR).text(),
                                 LOOKALIKES_SCREEN)

    def test_each_key_ends_exactly_one_wait(self):
        keys = {"letter": "x", "digit": "7", "Enter": "\r", "Escape": "\033", "Up": "\033[A",
                "Left": "\033[D", "Home": "\033[H", "End": "\033[F", "F1": "\033OP",
                "F5": "\033[15~", "F12": "\033[24~", "Chinese": "你"}
        with at_the_first_question(936) as terminal:
            for number, (name, key) in enumerate(keys.items()):
                with self.subTest(key=name):
                    terminal.wait_until(lambda: only_the_first_question(terminal),
                                        "the first question", 60)
                    terminal.type("1 1 1\r%d\r2\r" % number)
                    terminal.wait_for("AB矩阵积C为:\n%6.2f" % (2 * number), seconds=60)
                    self.assertEqual(terminal.screen_before_clear(key, WINE_CLEAR).text(),
                                     one_by_one_screen(number, 2))
            terminal.wait_until(lambda: only_the_first_question(terminal), "the last clear", 60)

    def test_lines_typed_ahead_or_pasted_are_the_next_problems_input(self):
        # Each case types and waits in turn: ("type", keys); ("shows", text), until the screen
        # holds it; ("row", text), until the cursor's row reads it; ("is", text), the screen
        # must be that now; ("key", keys, screen), keys typed at a key wait, whose screen just
        # before its clear must be that. No case's input is refused anywhere.
        cases = {
            # The table stays for its key, the next problem's lines shown below it as the
            # wait takes them in.
            "TwoProblemsPastedAtOnceGiveTwoTablesAKeyApart": [
                ("type", "1 1 1\r2\r3\r1 1 1\r4\r5\r"), ("shows", "AB矩阵积C为:\n  6.00"),
                ("key", "x", one_by_one_screen(2, 3) + "\n1 1 1\n4\n5"),
                ("shows", "AB矩阵积C为:\n 20.00")],
            # A paste whose last line has no line end ends the wait too; that line is shown
            # after its row label, and what is typed next completes it.
            "APasteAtTheKeyWaitIsReadWholeAsTheNextProblem": [
                ("type", "1 1 1\r2\r3\r"), ("shows", "AB矩阵积C为:\n  6.00"),
                ("type", "1 1 1\r4\r5\r"), ("shows", "AB矩阵积C为:\n 20.00"),
                ("key", "1 1 1\r4\r5", one_by_one_screen(4, 5)), ("row", "第1行:5"),
                ("type", "0\r"), ("shows", "AB矩阵积C为:\n200.00"),
                ("shows", "第1行:4\n请输入矩阵B:\n第1行:50\n")],
            # The second problem's last line has no Enter when the first table is shown: the
            # whole lines are shown below the table, and the table stays until a key, the x,
            # which is never input.
            "ALinePastedWithoutEnterBeforeTheKeyWaitIsTheNextInput": [
                ("type", "1 1 1\r2\r3\r1 1 1\r4\r1"), ("shows", "AB矩阵积C为:\n  6.00\n1 1 1\n4"),
                ("type", "x"), ("row", "第1行:1"),
                ("is", "请输入矩阵A行数：\n请输入矩阵A列数：\n请输入矩阵B列数：\n请输入矩阵A：\n"
                       "第1行:请输入矩阵B:\n第1行:1"),
                ("type", "5\r"), ("shows", "AB矩阵积C为:\n 60.00")],
            # The second problem is typed ahead; the third, pasted at the first wait, begins
            # with an empty line that the wait holds, and is still waiting at the second, whose
            # key is the x.
            "APasteThatBeginsWithALineEndKeepsTheLinesAfterItInOrder": [
                ("type", "1 1 1\r2\r3\r1 1 1\r4\r5\r"), ("shows", "AB矩阵积C为:\n  6.00"),
                ("type", "\r1 1 1\r6\r7\r"), ("shows", "AB矩阵积C为:\n 20.00\n\n1 1 1\n6\n7"),
                ("type", "x"), ("shows", "AB矩阵积C为:\n 42.00")],
        }
        for name, steps in cases.items():
            with self.subTest(name), at_the_first_question(936) as terminal:
                for step, *what in steps:
                    if step == "type":
                        terminal.type(what[0])
                    elif step == "shows":
                        terminal.wait_for(what[0], seconds=60)
                    elif step == "row":
                        terminal.wait_for_row(what[0], seconds=60)
                    elif step == "is":
                        self.assertEqual(terminal.text(), what[0])
                    else:
                        self.assertEqual(terminal.screen_before_clear(what[0], WINE_CLEAR).text(),
                                         what[1])
                self.assertNotIn("输入的不是数字", terminal.text())

    def test_a_character_of_two_utf16_units_is_one_key(self):
        with at_the_first_question(65001) as terminal:
            terminal.type("1 1 1\r2\r3\r")
            terminal.wait_for("AB矩阵积C为:\n  6.00", seconds=60)
            terminal.type("😀")
            terminal.wait_until(lambda: only_the_first_question(terminal), "the clear", 60)
            terminal.type("1 1 1\r4\r5\r")
            terminal.wait_for("AB矩阵积C为:\n 20.00", seconds=60)
            self.assertNotIn("输入的不是数字", terminal.text())

    def test_ctrl_c_and_ctrl_z_each_end_the_program_with_its_own_status(self):
        # Ctrl+C ends a console program with STATUS_CONTROL_C_EXIT, 0xC000013A, wherever it is
        # pressed; wine gives its low byte, 0x3A, as the status. Ctrl+Z then Enter at the start
        # of a line ends the input, with 0 between cycles and 1 inside one. At a question, a 7
        # shown after the cue proves that the line read waits when Ctrl+C comes.
        ctrl_c_exit = 0x3a
        places = [  # what leads there, its cue, the row with the 7, the key, the status
            ("CtrlCAtTheFirstQuestion", "", "请输入矩阵A行数：", "7", "\x03", ctrl_c_exit),
            ("CtrlCAtARow", "1 1 1\r", "第1行:", "第1行:7", "\x03", ctrl_c_exit),
            ("CtrlCAtTheKeyWait", "0 0 0\r", "AB矩阵积C为:", None, None, ctrl_c_exit),
            ("CtrlZAtTheFirstQuestion", "", "请输入矩阵A行数：", None, "\x1a\r", 0),
            ("CtrlZAtARow", "1 1 1\r", "第1行:", None, "\x1a\r", 1)]
        for name, before, cue, row, key, status in places:
            with self.subTest(name), at_the_first_question(936) as terminal:
                terminal.type(before)
                terminal.wait_for_cue(cue, seconds=60)
                if key is None:
                    self.assertEqual(ctrl_c_until_it_ends(terminal), status)
                    self.assertFalse(only_the_first_question(terminal))  # it was no key
                    continue
                if row:
                    terminal.type("7")
                    terminal.wait_for_row(row, seconds=60)
                terminal.type(key)
                self.assertEqual(terminal.wait_for_exit(60), status)


    def table_looks(self, terminal):
        """Types the example and a key at its table, checks the characters of the screen before
        the key's clear, and gives that screen and how each cell of the table's two rows looks
        there, as wine's console draws it."""
        for cue, typed in EXAMPLE:
            terminal.wait_for(cue, seconds=60)
            terminal.type(typed + "\r")
        terminal.wait_for("139.00154.00", seconds=60)
        shown = terminal.screen_before_clear("x", WINE_CLEAR)
        self.assertEqual(shown.text(), EXAMPLE_SCREEN)
        return shown, [[looks(shown.buffer[shown.rows().index(row)][x]) for x in range(12)]
                       for row in (" 58.00 64.00", "139.00154.00")]

    def assert_plain_but(self, shown, rows):
        plain = shown.default_char
        for y, row in enumerate(shown.rows()):
            if row not in rows:
                self.assertEqual([x for x in range(shown.columns)
                                  if looks(shown.buffer[y][x]) != plain], [], row)

    def test_neighbouring_cells_of_a_row_differ_and_the_next_question_is_plain(self):
        with at_the_first_question(936) as terminal:
            shown, looks_of_rows = self.table_looks(terminal)
            for looks_of_row in looks_of_rows:
                first, second = looks_of_row[0], looks_of_row[6]
                self.assertNotEqual(first, second)
                self.assertEqual(looks_of_row, [first] * 6 + [second] * 6)
                self.assertEqual(first, shown.default_char)
            self.assert_plain_but(shown, (" 58.00 64.00", "139.00154.00"))
            terminal.wait_until(lambda: only_the_first_question(terminal), "the clear", 60)
            terminal.type("1 2")
            terminal.wait_for("请输入矩阵A行数：\n1 2", seconds=60)
            self.assert_plain_but(terminal.shown(), ())

    def test_no_color_and_color_never_leave_every_cell_plain(self):
        for name, arguments, extra in (("NO_COLOR", "", {"NO_COLOR": "1"}),
                                       ("never", "--color=never", {})):
            with self.subTest(name), at_the_first_question(936, arguments=arguments, **extra) as terminal:
                shown, _ = self.table_looks(terminal)
                self.assert_plain_but(shown, ())

    def test_the_marks_of_rows_wider_than_the_console_follow_their_cells_as_it_scrolls(self):
        # 100 rows of 600 characters: each takes 8 of the console's 80 columns' rows, the last
        # with 40, and they scroll through its whole buffer. The rows repeat every fifth but for
        # the last, of A's row of ones, so that the screen shows when the table is all there.
        a = [[(i * 7 + k * 3) % 5 - 2 for k in range(100)] for i in range(99)] + [[1] * 100]
        b = [[(k * 5 + j) % 3 - 1 for j in range(100)] for k in range(100)]
        lines = ["100 100 100"] + [" ".join(map(str, row)) for row in a + b]
        with at_the_first_question(936) as terminal:
            terminal.type("\r".join(lines) + "\r")
            last = "".join("%6.2f" % sum(x * y for x, y in zip(a[99], column))
                           for column in zip(*b))
            terminal.wait_until(lambda: terminal.rows()[-2] == last[560:], "the last row", 60)
            shown = terminal.screen_before_clear("x", WINE_CLEAR)
            plain = shown.default_char
            for first in (-9, -17):  # the last two rows of the table, each on 8 of the screen's
                for offset in range(8):
                    y = shown.lines + first + offset
                    seen = [looks(shown.buffer[y][x]) != plain for x in range(80)]
                    cells = [offset * 80 + x for x in range(80)]
                    self.assertEqual(seen, [cell < 600 and cell // 6 % 2 == 1 for cell in cells],
                                     "row %d: %r" % (y, shown.rows()[y]))


if __name__ == "__main__":
    unittest.main()
