"""matmul.exe at wine's console, as a person sees it: the Chinese on consoles of code pages
437, 65001 and 936, and one key press of every kind ending exactly one key wait. The
program is named by MATMUL_WINDOWS_EXE; tests/wine_run runs it."""

import contextlib
import os
import unittest

from terminal import EXAMPLE, EXAMPLE_SCREEN, Terminal, environment

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "../wine_run")
EXE = os.environ.get("MATMUL_WINDOWS_EXE", os.path.join(HERE, "../../build/mingw/matmul.exe"))


def console(code_page):
    """matmul.exe started by cmd after chcp, in a console that wine draws on the terminal in
    UTF-8. Wine's console garbles what is typed before the program's first read unless the
    terminal is raw from the start, and Enter is then the CR a real terminal sends."""
    windows_path = "Z:" + os.path.abspath(EXE).replace("/", "\\")
    command = "chcp %d >nul & %s" % (code_page, windows_path)
    env = environment(term="xterm", WINE_RUN_CONSOLE="1", HOME=os.environ.get("HOME", "/tmp"))
    return Terminal(env, program=[WINE_RUN, "cmd", "/c", command], raw=True)


@contextlib.contextmanager
def at_the_first_question(code_page):
    """console(code_page) once its program asks the first question. Now and then, under load,
    wine's console shows nothing at all for a whole minute: a start that leaves the screen
    blank is made once more. Any other failure, and a second blank start, fail the test."""
    for attempt in (1, 2):
        with console(code_page) as terminal:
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


if __name__ == "__main__":
    unittest.main()
