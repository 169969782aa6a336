"""matmul.exe at wine's console, as a person sees it: the Chinese on consoles of code pages
437, 65001 and 936, one key press of every kind ending exactly one key wait, and the table's
marks. The program is named by MATMUL_WINDOWS_EXE; tests/wine_run runs it."""

import contextlib
import os
import unittest

from terminal import EXAMPLE, EXAMPLE_SCREEN, Terminal, environment

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "../wine_run")
EXE = os.environ.get("MATMUL_WINDOWS_EXE", os.path.join(HERE, "../../build/mingw/matmul.exe"))


def console(code_page, arguments="", **extra):
    """matmul.exe started by cmd after chcp, in a console that wine draws on the terminal in
    UTF-8. Wine's console garbles what is typed before the program's first read unless the
    terminal is raw from the start, and Enter is then the CR a real terminal sends."""
    windows_path = "Z:" + os.path.abspath(EXE).replace("/", "\\")
    command = "chcp %d >nul & %s %s" % (code_page, windows_path, arguments)
    env = environment(term="xterm", WINE_RUN_CONSOLE="1", HOME=os.environ.get("HOME", "/tmp"),
                      **extra)
    return Terminal(env, program=[WINE_RUN, "cmd", "/c", command], raw=True)


@contextlib.contextmanager
def at_the_first_question(code_page, arguments="", **extra):
    """console(code_page) once its program asks the first question. Now and then, under load,
    wine's console shows nothing at all for a whole minute: a start that leaves the screen
    blank is made once more. Any other failure, and a second blank start, fail the test."""
    for attempt in (1, 2):
        with console(code_page, arguments, **extra) as terminal:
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
                terminal.settle(0.5)
                self.assertEqual(terminal.text(), EXAMPLE_SCREEN)
                terminal.type("x")
                terminal.wait_until(lambda: only_the_first_question(terminal), "the clear")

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
                    terminal.settle(0.3)
                    self.assertNotIn("输入的不是数字", terminal.text())
                    terminal.type(key)
            terminal.wait_until(lambda: only_the_first_question(terminal), "the last clear", 60)

    def test_two_problems_pasted_at_once_give_two_tables_a_key_apart(self):
        with at_the_first_question(936) as terminal:
            terminal.type("1 1 1\r2\r3\r1 1 1\r4\r5\r")
            terminal.wait_for("AB矩阵积C为:\n  6.00", seconds=60)
            terminal.settle(0.5)
            self.assertFalse(only_the_first_question(terminal))  # the table stays for its key
            terminal.type("x")
            terminal.wait_for("AB矩阵积C为:\n 20.00", seconds=60)
            self.assertNotIn("输入的不是数字", terminal.text())

    def test_a_character_of_two_utf16_units_is_one_key(self):
        with at_the_first_question(65001) as terminal:
            terminal.type("1 1 1\r2\r3\r")
            terminal.wait_for("AB矩阵积C为:\n  6.00", seconds=60)
            terminal.settle(0.3)
            terminal.type("😀")
            terminal.wait_until(lambda: only_the_first_question(terminal), "the clear", 60)
            terminal.type("1 1 1\r4\r5\r")
            terminal.wait_for("AB矩阵积C为:\n 20.00", seconds=60)
            self.assertNotIn("输入的不是数字", terminal.text())

    def test_ctrl_c_at_the_key_wait_ends_the_program(self):
        with at_the_first_question(936) as terminal:
            terminal.type("0 0 0\r")
            terminal.wait_for("AB矩阵积C为:", seconds=60)
            terminal.settle(0.3)
            terminal.type("\x03")
            terminal.wait_for_exit(60)
            self.assertFalse(only_the_first_question(terminal))  # it was no key


    def table_looks(self, terminal):
        """Types the example, checks its characters, and gives how each cell of the table's two
        rows looks as wine's console draws it."""
        for cue, typed in EXAMPLE:
            terminal.wait_for(cue, seconds=60)
            terminal.type(typed + "\r")
        terminal.wait_for("139.00154.00", seconds=60)
        terminal.settle(0.5)
        self.assertEqual(terminal.text(), EXAMPLE_SCREEN)
        return [[looks(terminal.screen.buffer[terminal.rows().index(row)][x]) for x in range(12)]
                for row in (" 58.00 64.00", "139.00154.00")]

    def assert_plain_but(self, terminal, rows):
        plain = terminal.screen.default_char
        for y, row in enumerate(terminal.rows()):
            if row not in rows:
                self.assertEqual([x for x in range(terminal.screen.columns)
                                  if looks(terminal.screen.buffer[y][x]) != plain], [], row)

    def test_neighbouring_cells_of_a_row_differ_and_the_next_question_is_plain(self):
        with at_the_first_question(936) as terminal:
            for looks_of_row in self.table_looks(terminal):
                first, second = looks_of_row[0], looks_of_row[6]
                self.assertNotEqual(first, second)
                self.assertEqual(looks_of_row, [first] * 6 + [second] * 6)
                self.assertEqual(first, terminal.screen.default_char)
            self.assert_plain_but(terminal, (" 58.00 64.00", "139.00154.00"))
            terminal.type("x")
            terminal.wait_until(lambda: only_the_first_question(terminal), "the clear", 60)
            terminal.type("1 2")
            terminal.wait_for("请输入矩阵A行数：\n1 2", seconds=60)
            self.assert_plain_but(terminal, ())

    def test_no_color_and_color_never_leave_every_cell_plain(self):
        for name, arguments, extra in (("NO_COLOR", "", {"NO_COLOR": "1"}),
                                       ("never", "--color=never", {})):
            with self.subTest(name), at_the_first_question(936, arguments, **extra) as terminal:
                self.table_looks(terminal)
                self.assert_plain_but(terminal, ())

    def test_the_marks_of_rows_wider_than_the_console_follow_their_cells_as_it_scrolls(self):
        # 100 rows of 600 characters: each takes 8 of the console's 80 columns' rows, the last
        # with 40, and they scroll through its whole buffer.
        a = [[(i * 7 + k * 3) % 5 - 2 for k in range(100)] for i in range(100)]
        b = [[(k * 5 + j) % 3 - 1 for j in range(100)] for k in range(100)]
        lines = ["100 100 100"] + [" ".join(map(str, row)) for row in a + b]
        with at_the_first_question(936) as terminal:
            terminal.type("\r".join(lines) + "\r")
            last = "".join("%6.2f" % sum(x * y for x, y in zip(a[99], column))
                           for column in zip(*b))
            terminal.wait_until(lambda: terminal.rows()[-2] == last[560:], "the last row", 60)
            terminal.settle(0.5)
            plain = terminal.screen.default_char
            for first in (-9, -17):  # the last two rows of the table, each on 8 of the screen's
                for offset in range(8):
                    y = terminal.screen.lines + first + offset
                    seen = [looks(terminal.screen.buffer[y][x]) != plain for x in range(80)]
                    cells = [offset * 80 + x for x in range(80)]
                    self.assertEqual(seen, [cell < 600 and cell // 6 % 2 == 1 for cell in cells],
                                     "row %d: %r" % (y, terminal.rows()[y]))


if __name__ == "__main__":
    unittest.main()
