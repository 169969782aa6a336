"""The line editor at a terminal, as a person sees it: the screen after typing, editing,
recalling, pasting, stopping and resizing, in UTF-8 and GBK locales."""

import contextlib
import os
import signal
import stat
import subprocess
import tempfile
import time
import termios
import unittest

from terminal import (EXAMPLE, EXAMPLE_SCREEN, JOB_PARENT, MATMUL, Terminal, environment,
                      side_by_side)


# Every signal whose default action ends the process, by name (SIGINT is Ctrl+C's, tested on its
# own); the real-time ones are numbered at run time.
ENDING_SIGNALS = [(sig.name, sig) for sig in (
    signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2,
    signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGABRT,
    signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGSYS, signal.SIGTRAP,
    signal.SIGPIPE, signal.SIGSTKFLT, signal.SIGIO, signal.SIGPWR)] + [
    ("SIGRTMIN", signal.SIGRTMIN), ("SIGRTMIN+1", signal.SIGRTMIN + 1), ("SIGRTMAX", signal.SIGRTMAX)]


@contextlib.contextmanager
def at_the_first_question(*args, **kwargs):
    """A terminal whose program has started and asks its first question."""
    with Terminal(*args, **kwargs) as terminal:
        terminal.wait_for_cue("请输入矩阵A行数：")
        yield terminal


def answer(terminal, dialogue):
    """Types each answer once its cue is on the cursor's row: a row label, or a question with the
    empty row after it."""
    for cue, typed in dialogue:
        terminal.wait_for_cue(cue)
        terminal.type(typed + "\r")


def table(a, b):
    """C = A·B for whole numbers, as the program writes it."""
    return ["".join("%6.2f" % sum(x * y for x, y in zip(row, column)) for column in zip(*b))
            for row in a]


def problem(size):
    a = [[(i * 7 + k * 3) % 5 - 2 for k in range(size)] for i in range(size)]
    b = [[(k * 5 + j) % 3 - 1 for j in range(size)] for k in range(size)]
    return a, b


def lines_of(size, a, b):
    return ["%d %d %d" % (size, size, size)] + [" ".join(map(str, row)) for row in a + b]


def wait_for_whole_table(terminal, size, seconds=60):
    """Waits until the line ends of a table of size rows have all come after its header. The
    last one leaves with the flush that comes once the key wait has begun, so a key typed after
    it is the key, and never input for the next cycle. (The rows themselves repeat.)"""
    header = "AB矩阵积C为:\r\n".encode()

    def whole():
        at = terminal.raw.rfind(header)
        return at >= 0 and terminal.raw.count(b"\r\n", at) > size
    terminal.wait_until(whole, "the %d rows of the table" % size, seconds)


class Typing(unittest.TestCase):
    def test_plain_typing_shows_what_canonical_mode_shows(self):
        screens = []
        for term in ("xterm", "dumb"):
            with Terminal(environment(term=term)) as terminal:
                answer(terminal, EXAMPLE)
                terminal.wait_for("139.00154.00")
                screens.append(terminal.screen_before_clear("x").text())
        self.assertEqual(screens[0], EXAMPLE_SCREEN)
        self.assertEqual(screens[0], screens[1])

    def test_editing_keys_inside_a_row_give_the_edited_row(self):
        with Terminal() as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 4 1")])
            terminal.wait_for_row("第1行:")
            # 9 2 3 45, Home, Delete, 1: 1 2 3 45; End, Backspace: 1 2 3 4; the word moves and
            # each form of Home and End; " 9", Ctrl+W twice and 7: 1 2 3 7.
            steps = ["9 2 3 45", "\033[H", "\033[3~", "1", "\033[F", "\x7f",
                     "\033[1;5D", "\033[1;5C", "\033OH", "\033OF", "\033[D", "\033[C",
                     "\033[1~", "\033[4~", "\033[7~", "\033[8~", " 9", "\x17", "\x177"]
            terminal.press(*steps)
            terminal.wait_for_row("第1行:1 2 3 7")
            terminal.type("\r")
            for cue in ("第1行:", "第2行:", "第3行:", "第4行:"):
                answer(terminal, [(cue, "1")])
            terminal.wait_for("AB矩阵积C为:\n 13.00")
            self.assertNotIn("输入的不是数字", terminal.text())

    def test_keys_that_edit_nothing_leave_the_line_alone(self):
        with at_the_first_question() as terminal:
            terminal.press("1 1", "\033OP", "\033[15~", "\033[5~", "\033[2~", "\033[24~",
                           "\033[1;5A", " 1\r")
            terminal.wait_for_cue("第1行:")
            self.assertIn("请输入矩阵A行数：\n1 1 1\n", terminal.text())

    def test_tab_separates_numbers_at_every_question(self):
        with Terminal() as terminal:
            for cue, keys in (("请输入矩阵A行数：", ("1", "\t", "2", "\t", "1")),
                              ("第1行:", ("3", "\t", "4")), ("第1行:", ("5",)), ("第2行:", ("6",))):
                terminal.wait_for_cue(cue)
                terminal.press(*keys)  # one key at a time: no completion, no beep
                terminal.type("\r")
            terminal.wait_for("AB矩阵积C为:\n 39.00")
            self.assertNotIn(b"\x07", terminal.raw)
            self.assertNotIn("输入的不是数字", terminal.text())

    def test_ctrl_u_ctrl_a_ctrl_e_and_ctrl_k(self):
        with at_the_first_question() as terminal:
            terminal.type("5 5 5")
            terminal.type("\x15")  # the whole line before the cursor goes
            terminal.type("1 2 x")
            terminal.type("\x01\033[C\033[C\033[C\033[C\x0b")  # Ctrl+A, four right, Ctrl+K
            terminal.type("1\x05 ")
            terminal.wait_for_row("1 2 1")
            terminal.type("\r")
            terminal.wait_for_row("第1行:")
            terminal.type("3 4\r5\r6\r")
            terminal.wait_for("AB矩阵积C为:\n 39.00")

    def test_up_recalls_the_previous_line_and_ctrl_r_finds_an_older_one(self):
        with Terminal() as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 2 1"), ("第1行:", "3 4"), ("第1行:", "5")])
            terminal.wait_for_row("第2行:")
            terminal.type("\033[A")
            terminal.wait_for_row("第2行:5")
            terminal.type("\033[A\033[B")
            terminal.wait_for_row("第2行:5")
            terminal.type("\r")
            terminal.wait_for("AB矩阵积C为:\n 35.00")
            terminal.type("x")
            terminal.wait_for_cue("请输入矩阵A行数：")
            terminal.type("\x123 ")  # Ctrl+R and "3 ": the line "3 4"
            terminal.wait_until(lambda: "3 4" in terminal.rows()[terminal.cursor()[1]], "the search")
            terminal.type("\r")
            terminal.wait_for("请输入矩阵B列数：")
            self.assertIn("请输入矩阵A行数：\n3 4\n", terminal.text())

    def test_home_puts_the_cursor_after_the_row_label(self):
        for locale, encoding in (("C.UTF-8", "utf-8"), ("zh_CN.GBK", "gbk"),
                                 ("zh_CN.GB18030", "gb18030")):
            with self.subTest(locale=locale), \
                    Terminal(environment(locale), encoding=encoding) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 1 1")])
                terminal.wait_for_row("第1行:")
                terminal.type("12345")
                terminal.wait_for_row("第1行:12345")
                self.assertEqual(terminal.cursor()[0], 11)
                terminal.type("\033[H")
                terminal.wait_until(lambda: terminal.cursor()[0] == 6, "the cursor in column 6")
                terminal.type("9\r")
                terminal.wait_for("请输入矩阵B:")
                self.assertIn("第1行:912345\n", terminal.text())


class Memory(unittest.TestCase):
    """What the line holds is never read past: the reader gets the edited line."""

    def test_a_nul_typed_after_ctrl_v_is_refused_as_a_files_would_be(self):
        # A NUL stands in the line as a '?': the row is refused and asked again, as a file's NUL
        # is, and nothing of it is read past or lost.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "history")
            with Terminal(environment(MATMUL_HISTORY=path)) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 1 1")])
                terminal.wait_for_row("第1行:")
                terminal.press("2", "\x16", "\x00", " 3\r")
                terminal.wait_for("第1行:2? 3\n输入的不是数字，请重新输入。")
                terminal.type("2 3\r")
                terminal.wait_for("AB矩阵积C为:\n  6.00")
                terminal.type("x")
                terminal.wait_for_cue("请输入矩阵A行数：")
            with open(path, "rb") as saved:
                self.assertEqual(saved.read(), b"1 1 1\n2? 3\n2 3\n")

    def test_typing_at_the_end_of_a_line_longer_than_the_screen(self):
        # A line that does not fit the screen, the cursor taken to its end by End, and keys
        # typed there one by one until they wrap a row, a quoted control key among them: each
        # goes in, a character that cannot be shown as well as a digit, and the line is edited
        # on.
        unshown = ["1", "\u0378", "\u2028", "\u0088"]  # no character yet, a line separator, C1
        for key in unshown:
            with self.subTest(key=key), Terminal(rows=10, columns=20) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 1 1")])
                terminal.wait_for_row("第1行:")
                terminal.press("0 " * 150)  # a paste, then keys of their own
                terminal.press("\033[H", "\033[F")
                terminal.press(*([key] * 23 + ["\x16", "\x07"] + [key] * 23))
                self.assertIsNone(terminal.process.poll())
                terminal.press("\x05", "\x15", "2\r", "3\r")
                terminal.wait_for(" 6.00")

    def test_a_key_that_would_read_the_next_one_leaves_the_line_to_the_editor(self):
        # Escape alone, ESC [ and ESC O that nothing follows, Ctrl+Space, Ctrl+X and Alt+X do
        # nothing, at the end of a line longer than the screen too, and never change how the
        # next key is read: the digits after them go in.
        for prefix in ["\033", "\033[", "\033O", "\x00", "\x18", "\033x", "\033X"]:
            with self.subTest(prefix=prefix), Terminal(rows=10, columns=20) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 1 1")])
                terminal.wait_for_row("第1行:")
                terminal.press("0 " * 150, "\033[H", "\033[F")
                for _ in range(5):
                    terminal.press(prefix)
                    time.sleep(0.1)  # a person's pause: Escape comes alone, not with the 5
                    terminal.press("5")
                self.assertIn("0 55555", terminal.text())
                terminal.press("\x15", "2\r", "3\r")
                terminal.wait_for(" 6.00")

    def test_up_and_down_give_back_a_long_line_whole(self):
        line = "1 1 1" + " " * 1500
        with Terminal(rows=40, columns=100) as terminal:
            answer(terminal, [("请输入矩阵A行数：", "0 0 0")])
            terminal.wait_for("AB矩阵积C为:")
            terminal.type("x")
            terminal.wait_for_cue("请输入矩阵A行数：")
            terminal.press(line)
            terminal.type("\033[A")
            terminal.wait_for_row("0 0 0")
            terminal.press("\033[B", "\r")
            terminal.wait_for_cue("第1行:")
            self.assertNotIn("^@", terminal.text())
            self.assertNotIn("输入的不是数字", terminal.text())


class Locales(unittest.TestCase):
    """The editor in every locale a user may have, with every --encoding: the row label stays
    as the program wrote it, the cursor lands after it, and an edit gives the edited row."""

    def edited_example(self, terminal, label="第2行:"):
        """Types the example with an edit in its third line; gives the screen of its table."""
        answer(terminal, EXAMPLE[:2])
        terminal.wait_for_cue("第2行:")
        terminal.type("4 5 9")
        terminal.wait_for_row(label + "4 5 9")
        terminal.press("\x7f", "6\r")
        answer(terminal, EXAMPLE[3:])
        terminal.wait_for("139.00154.00")
        return terminal.screen_before_clear("x")

    def edited_in(self, case):
        """The edited example in a locale with an --encoding, or none of either."""
        locale, option = case
        utf8_locale = locale is not None and "UTF-8" in locale
        encoding = option or ("utf-8" if utf8_locale else "gbk")
        program = [MATMUL] + (["--encoding=" + option] if option else [])
        with Terminal(environment(locale), program=program, encoding=encoding) as terminal:
            self.assertEqual(self.edited_example(terminal).text(), EXAMPLE_SCREEN)
            terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：", "the clear")
            terminal.type("\x04")
            self.assertEqual(terminal.wait_for_exit(), 0)
            self.assertEqual(terminal.mode(), terminal.first_mode)

    def test_every_locale_with_every_encoding_edits_after_the_row_label(self):
        locales = (None, "C", "POSIX", "C.UTF-8", "zh_CN.UTF-8", "zh_CN.GBK", "zh_CN.GB18030")
        cases = [(locale, option) for locale in locales for option in (None, "gbk", "utf-8")]
        for (locale, option), failure in zip(cases, side_by_side(cases, self.edited_in)):
            with self.subTest(locale=locale, option=option):
                if failure:
                    self.fail(failure)

    def test_without_a_locale_of_the_dialogues_encoding_the_row_is_edited_below_its_label(self):
        with tempfile.TemporaryDirectory() as no_locales:
            env = environment("C", LOCPATH=no_locales)
            with Terminal(env, encoding="gbk") as terminal:
                shown = self.edited_example(terminal, label="").text()
                self.assertIn("第2行:\n4 5 6\n", shown)
                self.assertTrue(shown.endswith("AB矩阵积C为:\n 58.00 64.00\n139.00154.00"))


class History(unittest.TestCase):
    def test_lines_are_kept_as_typed_and_found_again_by_the_next_run(self):
        with tempfile.TemporaryDirectory() as home:
            env = environment(HOME=home, MATMUL_HISTORY=None)
            with Terminal(env) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1  2 2"), ("第1行:", "   "),
                                  ("第1行:", "3 4"), ("第1行:", "3 4")])
                terminal.wait_for_row("第2行:")
                terminal.type("\x03")
                self.assertEqual(terminal.wait_for_exit(), -signal.SIGINT)
            path = os.path.join(home, ".local/state/matmul/history")
            with open(path, "rb") as saved:
                self.assertEqual(saved.read(), b"1  2 2\n3 4\n")  # no blank line, no repeat
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
            with at_the_first_question(env) as terminal:
                terminal.type("\033[A\033[A")
                terminal.wait_for_row("1  2 2")

    def test_the_file_keeps_the_last_thousand_lines_and_survives_a_corrupt_one(self):
        # The file grows to twice the limit before a rewrite takes it back to the newest 1000.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "history")
            with open(path, "wb") as old:
                old.write(b"\xff\xfe\x00junk\n" * 3 + b"".join(b"%d\n" % n for n in range(2000)))
            with at_the_first_question(environment(MATMUL_HISTORY=path)) as terminal:
                terminal.type("\033[A")
                terminal.wait_for_row("1999")
                terminal.press("\x15", "0 0 0\r")
                terminal.wait_for("AB矩阵积C为:")
                terminal.type("x")
                terminal.wait_for_cue("请输入矩阵A行数：")
            with open(path, "rb") as saved:
                lines = saved.read().split(b"\n")
            self.assertEqual(len(lines) - 1, 1000)
            self.assertEqual(lines[-2], b"0 0 0")
            self.assertEqual(lines[0], b"1001")

    def test_an_entry_in_another_encoding_hides_no_other(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "history")
            with open(path, "wb") as old:
                old.write(b"1 1 1\n\xb5\xda 2\n3 3 3\n")  # the middle one is GBK, no UTF-8
            with at_the_first_question(environment(MATMUL_HISTORY=path)) as terminal:
                terminal.type("\033[A")
                terminal.wait_for_row("3 3 3")
                terminal.type("\033[A")
                terminal.wait_for_row("1 1 1")
                terminal.type("\x15\x12" + "1 1")
                terminal.wait_until(lambda: "1 1 1" in terminal.rows()[terminal.cursor()[1]], "the search")

    def test_an_unwritable_file_leaves_history_in_memory_without_a_word(self):
        with Terminal(environment(MATMUL_HISTORY="/proc/version")) as terminal:
            answer(terminal, [("请输入矩阵A行数：", "0 0 0")])
            terminal.wait_for("AB矩阵积C为:")
            terminal.type("x")
            terminal.wait_for_cue("请输入矩阵A行数：")
            terminal.type("\033[A")
            terminal.wait_for_row("0 0 0")
            self.assertNotIn("matmul", terminal.text())


    def test_a_refused_link_is_said_once_and_the_dialogue_reads_as_usual(self):
        with tempfile.TemporaryDirectory() as home:
            os.makedirs(os.path.join(home, ".local/state/matmul"))
            link = os.path.join(home, ".local/state/matmul/history")
            os.symlink(os.path.join(home, "nowhere"), link)
            notice = "matmul：历史只保留到本次运行结束：“%s”是符号链接。" % link
            with Terminal(environment(HOME=home, MATMUL_HISTORY=None), columns=120) as terminal:
                terminal.wait_until(lambda: terminal.rows()[:2] == ["请输入矩阵A行数：", notice]
                                    and terminal.cursor() == (0, 2), "the notice below the question")
                terminal.type(EXAMPLE[0][1] + "\r")
                answer(terminal, EXAMPLE[1:])
                terminal.wait_for("139.00154.00")
                rows = EXAMPLE_SCREEN.split("\n")
                self.assertEqual(terminal.screen_before_clear("x").text(),
                                 "\n".join(rows[:1] + [notice] + rows[1:]))
                terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：", "the clear")
                terminal.type("\033[A")  # history for the run, and the notice not again
                terminal.wait_for_row("11 12")
                self.assertEqual(terminal.text(), "请输入矩阵A行数：\n11 12")
            self.assertFalse(os.path.lexists(os.path.join(home, "nowhere")))


class Pastes(unittest.TestCase):
    def test_a_whole_problem_pasted_at_once_runs_to_its_table(self):
        a, b = problem(100)
        with at_the_first_question(rows=110, columns=700) as terminal:
            terminal.type("\r".join(lines_of(100, a, b)) + "\r")
            wait_for_whole_table(terminal, 100)
            shown = terminal.screen_before_clear("x")
            rows = shown.rows()
            start = rows.index("AB矩阵积C为:")
            self.assertEqual(rows[start + 1:start + 101], table(a, b))
            self.assertNotIn("输入的不是数字", shown.text())

    def test_a_line_of_sixty_four_kilobytes_is_taken_whole(self):
        a, b = problem(80)
        line = " ".join(lines_of(80, a, b)).replace(" ", "  ")
        line = line + " " * (65536 - len(line))
        self.assertEqual(len(line), 65536)
        with at_the_first_question(rows=140, columns=520) as terminal:
            terminal.type(line + "\r")
            wait_for_whole_table(terminal, 80)
            rows = terminal.screen_before_clear("x").rows()
            # The row labels of a matrix typed on one line run together, up to the header.
            start = [n for n, row in enumerate(rows) if row.endswith("AB矩阵积C为:")][-1]
            self.assertEqual(rows[start + 1:start + 81], table(a, b))

    def test_lines_typed_while_the_program_waits_for_its_key_appear_once(self):
        with Terminal() as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 1 1"), ("第1行:", "2")])
            terminal.wait_for_row("第1行:")
            terminal.type("3\r1 1 2\r5\r")  # the next cycle's lines, typed while this one ends
            terminal.wait_for("  6.00")
            # Nothing is echoed before its turn.
            self.assertEqual(terminal.screen_before_clear("x").text(), "\n".join([
                "请输入矩阵A行数：", "1 1 1", "请输入矩阵A列数：", "请输入矩阵B列数：",
                "请输入矩阵A：", "第1行:2", "请输入矩阵B:", "第1行:3", "AB矩阵积C为:", "  6.00"]))
            terminal.wait_for_row("第1行:")
            terminal.type("1 2\r")
            terminal.wait_for(" 5.00 10.00")
            self.assertEqual(terminal.text().count("1 1 2"), 1)
            self.assertTrue(terminal.text().startswith("请输入矩阵A行数：\n1 1 2\n"))


def pasted(text, bracketed):
    """What a terminal sends for a paste of text: in its markers when it brackets pastes."""
    if isinstance(text, bytes):
        return b"\033[200~" + text + b"\033[201~" if bracketed else text
    return "\033[200~" + text + "\033[201~" if bracketed else text


class PasteBoundaries(unittest.TestCase):
    """A paste is input, never a key, at a question and at the key wait, whether or not the
    terminal brackets it."""

    def test_the_editor_turns_bracketed_paste_on_and_off_again(self):
        with at_the_first_question() as terminal:
            terminal.type("\x04")
            self.assertEqual(terminal.wait_for_exit(), 0)
            self.assertIn(b"\033[?2004h", terminal.raw)
            self.assertTrue(terminal.raw.endswith(b"\033[?2004l") or
                            terminal.raw.rindex(b"\033[?2004l") > terminal.raw.rindex(b"\033[?2004h"))

    def test_a_paste_at_the_key_wait_is_the_next_problem(self):
        for term in ("xterm", "dumb"):
            for bracketed in (True, False):
                with self.subTest(term=term, bracketed=bracketed), \
                        Terminal(environment(term=term)) as terminal:
                    answer(terminal, [("请输入矩阵A行数：", "1 1 1"), ("第1行:", "2"), ("第1行:", "3")])
                    terminal.wait_for("  6.00")
                    terminal.type(pasted("2 2 2\r1 2\r3 4\r5 6\r7 8\r", bracketed))
                    terminal.wait_for(" 19.00 22.00\n 43.00 50.00")
                    self.assertNotIn("输入的不是数字", terminal.text())
                    self.assertNotIn("[20", terminal.text())

    def test_markers_from_a_terminal_left_in_bracketed_mode_reach_no_number(self):
        with at_the_first_question(environment(term="dumb")) as terminal:
            terminal.type(pasted("1 1 1\r2\r3\r", True))
            terminal.wait_until(lambda: b"  6.00" in terminal.raw, "the table")
            self.assertNotIn("输入的不是数字".encode(), terminal.raw)

    def test_a_pastes_unfinished_last_line_is_input_and_never_the_key(self):
        for bracketed in (True, False):
            with self.subTest(bracketed=bracketed), Terminal() as terminal:
                terminal.wait_for_cue("请输入矩阵A行数：")
                terminal.type(pasted("1 1 1\r2\r3\r1 1 1\r45", bracketed))
                terminal.wait_for("  6.00")
                terminal.type("x")  # the sentinel: only this key clears the table
                terminal.wait_for_row("第1行:45")
                terminal.type("60\r1\r")
                terminal.wait_for("AB矩阵积C为:\n4560.00")

    def test_a_paste_during_a_search_ends_it_and_goes_in_as_input(self):
        for bracketed in (True, False):
            with self.subTest(bracketed=bracketed), Terminal() as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 1 1"), ("第1行:", "2"), ("第1行:", "3")])
                terminal.wait_for("  6.00")
                terminal.type("x")
                terminal.wait_for_cue("请输入矩阵A行数：")
                terminal.press("\x12")
                terminal.type(pasted("1 1 1\r5\r7\r", bracketed))
                terminal.wait_for("AB矩阵积C为:\n 35.00")
                self.assertNotIn("[20", terminal.text())


def read_from_a_file(data):
    """What matmul writes for data as its input from a file, in UTF-8: the texts to compare."""
    done = subprocess.run([MATMUL, "--encoding=utf-8"], input=data, capture_output=True,
                          env=environment(), timeout=20)
    return done.stdout.decode("utf-8")


# Bytes a paste may hold inside a number, and how the screen shows them: the editor's echo and
# its line alike show a control byte as ^X and a byte of no character as '?'. Each is
# read as a file's byte is read: a token that holds it is no number.
PASTED_BYTES = [
    ("Delete", b"\x7f", "^?"), ("Backspace", b"\x08", "^H"), ("CtrlU", b"\x15", "^U"),
    ("CtrlW", b"\x17", "^W"), ("CtrlA", b"\x01", "^A"), ("CtrlE", b"\x05", "^E"),
    ("CtrlR", b"\x12", "^R"), ("CtrlD", b"\x04", "^D"), ("CtrlV", b"\x16", "^V"),
    ("CtrlS", b"\x13", "^S"), ("CtrlQ", b"\x11", "^Q"), ("Bell", b"\x07", "^G"),
    ("Nul", b"\x00", "?"), ("Escape", b"\x1b", "^["), ("Left", b"\x1b[D", "^[[D"),
    ("ClearScreen", b"\x1b[2J", "^[[2J"), ("Latin1Superscript", b"\xb2", "?"),
    ("NoCharacter", b"\xff", "?"),
]
# Bytes that a file's reader takes for white space: in a paste they part numbers as there.
SEPARATING_BYTES = [("Tab", b"\t"), ("VerticalTab", b"\x0b"), ("FormFeed", b"\x0c")]


class PasteExactness(unittest.TestCase):
    """Whatever a paste holds reaches the reader as the same bytes from a file would: a control
    byte is never an editing key, and a token that holds one is refused and its row asked again,
    whether the terminal brackets the paste or sends it as one burst, at the first question, at a
    row label, after text typed on the line, and at the key wait."""

    PLACES = ("question or key wait", "row label", "after typed text")

    def paste_problem(self, terminal, place, first, rest, bracketed):
        """Pastes first + rest as a problem, or part of one, at place; first is "1 1 1\r"."""
        if place != "question or key wait" and not first_case(terminal):
            terminal.press("x")
        if place == "question or key wait":
            terminal.type(pasted(first + rest, bracketed))
            return
        terminal.wait_for_cue("请输入矩阵A行数：")
        terminal.type(first)
        terminal.wait_for_row("第1行:")
        if place == "after typed text":
            terminal.press(rest[:1])
            terminal.wait_for_row("第1行:" + rest[:1].decode())
            rest = rest[1:]
        terminal.type(pasted(rest, bracketed))

    def test_each_byte_in_a_paste_is_read_as_from_a_file(self):
        for bracketed in (True, False):
            with self.subTest(bracketed=bracketed), Terminal(rows=30) as terminal:
                terminal.wait_for_cue("请输入矩阵A行数：")
                for number, (name, byte, shown) in enumerate(PASTED_BYTES):
                    place = self.PLACES[number % len(self.PLACES)]
                    with self.subTest(byte=name, place=place):
                        # B is the case's own number, so that each table differs from the last.
                        row, b = b"7" + byte + b"6", number + 2
                        cell = "%6.2f" % (7 * b)
                        from_file = read_from_a_file(b"1 1 1\n%s\n7\n%d\n" % (row, b))
                        self.assertIn("第1行:输入的不是数字，请重新输入。\n第1行:", from_file)
                        self.assertIn("AB矩阵积C为:\n%s\n" % cell, from_file)
                        self.paste_problem(terminal, place, b"1 1 1\r", b"%s\r7\r%d\r" % (row, b),
                                           bracketed)
                        terminal.wait_for("AB矩阵积C为:\n" + cell)
                        self.assertEqual(terminal.text(), "\n".join([
                            "请输入矩阵A行数：", "1 1 1", "请输入矩阵A列数：", "请输入矩阵B列数：",
                            "请输入矩阵A：", "第1行:7" + shown + "6", "输入的不是数字，请重新输入。",
                            "第1行:7", "请输入矩阵B:", "第1行:%d" % b, "AB矩阵积C为:", cell]))

    def test_white_space_in_a_paste_parts_numbers_as_in_a_file(self):
        for bracketed in (True, False):
            for name, byte in SEPARATING_BYTES:
                problem = b"1 2 1\r7" + byte + b"6\r9\r1\r"
                from_file = read_from_a_file(problem.replace(b"\r", b"\n"))
                self.assertIn("AB矩阵积C为:\n 69.00\n", from_file)
                with self.subTest(bracketed=bracketed, byte=name), at_the_first_question() as terminal:
                    terminal.type(pasted(problem, bracketed))
                    terminal.wait_for("AB矩阵积C为:\n 69.00")
                    self.assertNotIn("输入的不是数字", terminal.text())

    def test_each_line_end_of_a_paste_shows_each_line_after_its_label(self):
        # CR alone (as tmux pastes), LF, and CR LF, which is one line end.
        for end in ("\r", "\n", "\r\n"):
            for bracketed in (True, False):
                with self.subTest(end=end, bracketed=bracketed), at_the_first_question() as terminal:
                    terminal.type(pasted(end.join(["1 1 1", "2", "3", ""]), bracketed))
                    terminal.wait_for("  6.00")
                    self.assertEqual(terminal.text(), "\n".join([
                        "请输入矩阵A行数：", "1 1 1", "请输入矩阵A列数：", "请输入矩阵B列数：",
                        "请输入矩阵A：", "第1行:2", "请输入矩阵B:", "第1行:3", "AB矩阵积C为:",
                        "  6.00"]))

    def test_a_paste_at_a_terminal_without_the_editor_is_read_as_from_a_file(self):
        # With TERM=dumb the lines are the kernel's; a paste at the key wait is the program's own.
        with Terminal(environment(term="dumb")) as terminal:
            answer(terminal, [("请输入矩阵A行数：", "0 0 0")])
            for number, (name, byte, _) in enumerate(PASTED_BYTES):
                with self.subTest(byte=name):
                    terminal.wait_until(terminal.in_key_wait, "the key wait")
                    terminal.type(pasted(b"1 1 1\r7%s6\r7\r%d\r" % (byte, number + 2), True))
                    terminal.wait_for("AB矩阵积C为:\n%6.2f" % (7 * (number + 2)))
                    self.assertIn("输入的不是数字，请重新输入。", terminal.text())

    def test_a_paste_that_comes_in_pieces_goes_on(self):
        # The pieces each come in a read of their own: a control byte alone, a lone ESC, the end
        # marker cut twice. (A cut start marker is the filter's, tested at every cut in keys_test.)
        pieces = ["\033[200~1 1 1\r7", "\x7f", "6\r7\r9\r\033", "[2", "01~"]
        with at_the_first_question() as terminal:
            terminal.press(*pieces)
            terminal.wait_for(" 63.00")
            self.assertIn("第1行:7^?6\n输入的不是数字", terminal.text())
            self.assertIsNone(terminal.process.poll())
            terminal.press("x")  # the sentinel: the program still answers
            terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：", "the clear")

    def test_a_start_marker_inside_a_paste_is_its_text(self):
        # Inside a paste only the end marker means anything: a start marker there is bytes of the
        # text, at the head of a line and inside one, and the row that holds it is refused.
        for row in (b"\033[200~7", b"7\033[200~6"):
            with self.subTest(row=row), at_the_first_question() as terminal:
                terminal.type(pasted(b"1 1 1\r%s\r7\r2\r" % row, True))
                terminal.wait_for("AB矩阵积C为:\n 14.00")
                self.assertIn("输入的不是数字，请重新输入。\n第1行:7\n", terminal.text())

    def test_a_paste_right_after_ctrl_v_gives_its_first_character_as_the_quoted_key(self):
        # In GB18030 a lead byte and a digit may begin a character of four bytes: the line end
        # after them shows that it is none, and the paste goes on.
        for locale, encoding in (("zh_CN.GB18030", "gb18030"), ("C.UTF-8", "utf-8")):
            with self.subTest(locale=locale), \
                    Terminal(environment(locale), encoding=encoding) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 1 1")])
                terminal.wait_for_row("第1行:")
                terminal.press("7", "\x16")
                terminal.type(pasted(b"\x816\r7\r5\r", True))
                terminal.wait_for("AB矩阵积C为:\n 35.00")
                self.assertIn("输入的不是数字，请重新输入。", terminal.text())

    def test_a_ctrl_c_in_a_paste_ends_the_program_as_the_terminal_signals_it(self):
        for bracketed in (True, False):
            with self.subTest(bracketed=bracketed), at_the_first_question() as terminal:
                terminal.type(pasted("1 1 1\r7\x036\r", bracketed))
                self.assertEqual(terminal.wait_for_exit(), -signal.SIGINT)
                self.assertEqual(terminal.mode(), terminal.first_mode)
                self.assertTrue(terminal.raw.rindex(b"\033[?2004l") > terminal.raw.rindex(b"\033[?2004h"))


def first_case(terminal):
    return terminal.text() == "请输入矩阵A行数："


class Search(unittest.TestCase):
    """Ctrl+R as in a shell: a key that means nothing to the search ends it and acts as itself,
    Ctrl+G gives back the line as it was, and the row label is drawn again."""

    def searched(self, terminal):
        answer(terminal, [("请输入矩阵A行数：", "1 2 1"), ("第1行:", "3 4"), ("第1行:", "5")])
        terminal.wait_for_row("第2行:")
        terminal.type("9")
        terminal.wait_for_row("第2行:9")
        terminal.press("\x12", "3")

    def test_each_editing_key_ends_the_search_and_acts(self):
        # The found line is "3 4", the cursor on its "3"; then each key acts on that line.
        for name, key, row in (("Left", "\033[D", "3 4"), ("Right", "\033[C", "3 4"),
                               ("Home", "\033[H", "3 4"), ("End", "\033[F", "3 4"),
                               ("Delete", "\033[3~", " 4"), ("Up", "\033[A", "1 2 1"),
                               ("CtrlA", "\x01", "3 4"), ("CtrlE", "\x05", "3 4")):
            with self.subTest(key=name), Terminal() as terminal:
                self.searched(terminal)
                terminal.type(key)
                terminal.wait_for_row("第2行:" + row)
                terminal.press("\x05", "\x15", "6\r")  # the sentinel: the line is still ours
                terminal.wait_for("AB矩阵积C为:\n 39.00")

    def test_enter_takes_the_found_line(self):
        with Terminal() as terminal:
            self.searched(terminal)
            terminal.type("\r")
            terminal.wait_for("AB矩阵积C为:")
            self.assertIn("第2行:3 4\n", terminal.text())

    def test_ctrl_g_gives_back_the_line_as_it_was(self):
        with Terminal() as terminal:
            self.searched(terminal)
            terminal.type("\x07")
            terminal.wait_for_row("第2行:9")
            terminal.type("\r")
            terminal.wait_for("AB矩阵积C为:\n 51.00")


class StopsAndQuotes(unittest.TestCase):
    def test_a_resize_right_after_ctrl_v_puts_nothing_in_the_line(self):
        with at_the_first_question() as terminal:
            terminal.press("1 1 1\x16")
            terminal.resize(24, 60)
            # While Ctrl+V waits for its key a resize shows nothing; the program is given a
            # moment to take it before the key comes. (The cue after Enter is the check.)
            terminal.settle(0.1)
            terminal.press("\t", "\r")  # the quoted key: a tab, a separator like any other
            terminal.wait_for_cue("第1行:")
            self.assertIn("请输入矩阵A行数：\n1 1 1\n请输入矩阵A列数：", terminal.text())


class Stops(unittest.TestCase):
    def test_ctrl_z_mid_line_then_fg_gives_back_the_line(self):
        with Terminal(program=[JOB_PARENT, MATMUL]) as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 3 1")])
            terminal.wait_for_row("第1行:")
            terminal.type("1 2 3")
            terminal.wait_for_row("第1行:1 2 3")
            terminal.type("\x1a")
            terminal.wait_for("[stopped icanon=1 echo=1 isig=1]")
            terminal.type("fg\r")
            terminal.wait_for_row("第1行:1 2 3")
            terminal.press("\033[H", "9\r")  # still editable: 91 2 3
            for cue in ("第1行:", "第2行:", "第3行:"):
                answer(terminal, [(cue, "1")])
            terminal.wait_for("AB矩阵积C为:\n 96.00")

    def test_ctrl_c_mid_line_ends_the_program_with_the_modes_it_found(self):
        with Terminal() as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 3 1")])
            terminal.wait_for_row("第1行:")
            terminal.type("1 2")
            terminal.wait_for_row("第1行:1 2")
            terminal.type("\x03")
            self.assertEqual(terminal.wait_for_exit(), -signal.SIGINT)
            self.assertEqual(terminal.mode(), terminal.first_mode)

    def test_signals_while_editing_and_at_the_key_wait_restore_the_modes(self):
        for name, sig in ENDING_SIGNALS:
            for place in ("a line", "the key wait"):
                with self.subTest(signal=name, place=place), Terminal() as terminal:
                    if place == "a line":
                        terminal.wait_for_cue("请输入矩阵A行数：")
                        terminal.type("1 2")
                        terminal.wait_for_row("1 2")
                    else:
                        answer(terminal, [("请输入矩阵A行数：", "1 1 1"), ("第1行:", "2"), ("第1行:", "3")])
                        terminal.wait_for("  6.00")
                    terminal.process.send_signal(sig)
                    self.assertEqual(terminal.wait_for_exit(), -sig)
                    self.assertEqual(terminal.mode(), terminal.first_mode)
                    # Bracketed paste is off again after it was last turned on.
                    self.assertIn(b"\033[?2004l", terminal.raw[terminal.raw.rindex(b"\033[?2004h"):])

    def test_bg_leaves_the_shells_rows_alone_and_fg_edits_on(self):
        for shell, modes in (([], "icanon=1 echo=1 isig=1"), (["--editing"], "icanon=0 echo=0 isig=0")):
            with self.subTest(shell=shell), Terminal(program=[JOB_PARENT] + shell + [MATMUL]) as terminal:
                answer(terminal, [("请输入矩阵A行数：", "1 3 1")])
                terminal.wait_for_row("第1行:")
                terminal.type("1 2")
                terminal.wait_for_row("第1行:1 2")
                terminal.type("\x1a")
                terminal.wait_for("[stopped icanon=1 echo=1 isig=1]")
                terminal.type("bg\r")
                terminal.wait_for("[bg %s]" % modes)
                terminal.type("fg\r")  # the program reads it first, and stops
                terminal.wait_for("[fg]")
                terminal.wait_until(terminal.in_key_wait, "the typing mode again")
                # The line drawn again below the shell's rows, before any key.
                terminal.wait_until(lambda: terminal.rows()[terminal.rows().index("[fg]") + 1]
                                    == "第1行:1 2", "the line drawn again")
                # The shell's rows as it wrote them, its commands echoed by the kernel or not.
                rows = terminal.rows()
                start = rows.index("第1行:1 2[stopped icanon=1 echo=1 isig=1]")
                shown = ["bg", "[bg %s]" % modes, "fg", "[stopped %s]" % modes, "[fg]"]
                if shell:
                    shown = [row for row in shown if row not in ("bg", "fg")]
                self.assertEqual(rows[start + 1:start + 1 + len(shown)], shown)
                terminal.type(" 3")
                terminal.wait_for_row("第1行:1 2 3")  # drawn again, and still editable
                terminal.press("\033[H", "9\r")
                for cue in ("第1行:", "第2行:", "第3行:"):
                    answer(terminal, [(cue, "1")])
                terminal.wait_for("AB矩阵积C为:\n 96.00")

    def test_ctrl_d_ends_the_input(self):
        for answers, status in (([], 0), ([("请输入矩阵A行数：", "1 1 1")], 1)):
            with self.subTest(status=status), Terminal() as terminal:
                answer(terminal, answers)
                terminal.wait_for_cue("第1行:" if answers else "请输入矩阵A行数：")
                terminal.type("\x04")
                self.assertEqual(terminal.wait_for_exit(), status)
                self.assertEqual(terminal.mode(), terminal.first_mode)
                self.assertEqual(terminal.cursor()[0], 0)

    def test_a_resize_while_editing_redraws_the_line(self):
        with Terminal() as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 3 1")])
            terminal.wait_for_row("第1行:")
            terminal.type("1 2")
            terminal.wait_for_row("第1行:1 2")
            drawn = len(terminal.raw)
            terminal.resize(24, 40)
            terminal.wait_until(lambda: terminal.raw[drawn:].endswith("第1行:1 2".encode()),
                                "the redraw")
            terminal.type(" 3")
            terminal.wait_for_row("第1行:1 2 3")
            terminal.type("\r1\r1\r1\r")
            terminal.wait_for("AB矩阵积C为:\n  6.00")


class Hangup(unittest.TestCase):
    def test_the_end_of_the_terminal_ends_the_program_at_once(self):
        """With SIGHUP ignored, the hangup is the end of input there: at the first question and
        at the key wait, where a new cycle begins, status 0 and not a word on stderr. A key
        typed just before it may begin a cycle whose writes the hangup cuts off."""
        for ignored in (False, True):
            for place in ("question", "row label", "key wait"):
                for pending in ("", "\033", "\033[1;", "1 2 3"):  # an escape sequence, half a paste
                    no_key = pending in ("", "\033[1;")
                    with self.subTest(sighup="ignored" if ignored else "default", place=place,
                                      pending=pending), tempfile.NamedTemporaryFile() as said:
                        program = ["/bin/sh", "-c", "%sexec \"$0\" 2>\"$1\"" % ("trap '' HUP; " if ignored else ""),
                                   MATMUL, said.name]
                        with Terminal(program=program) as terminal:
                            if place == "key wait":
                                answer(terminal, [("请输入矩阵A行数：", "1 1 1"), ("第1行:", "2"), ("第1行:", "3")])
                                terminal.wait_for("  6.00")
                            elif place == "row label":
                                answer(terminal, [("请输入矩阵A行数：", "1 1 1")])
                                terminal.wait_for_row("第1行:")
                            else:
                                terminal.wait_for_cue("请输入矩阵A行数：")
                            if pending:
                                terminal.press(pending)  # the program has read it
                            status = terminal.hang_up(1)
                        if not ignored:
                            self.assertEqual(status, -signal.SIGHUP)
                        elif place == "row label":  # inside a cycle, whatever is pending
                            self.assertEqual((status, said.read()), (1, b""))
                        elif no_key:
                            self.assertEqual((status, said.read()), (0, b""))
                        else:
                            self.assertIn(status, (0, 1, 2))


class KeyWait(unittest.TestCase):
    def key_ends_one_wait(self, terminal, key):
        """A cycle, the key, and a cycle after it that reads its own input and nothing else."""
        answer(terminal, [("请输入矩阵A行数：", "1 1 1"), ("第1行:", "2"), ("第1行:", "3")])
        terminal.wait_for("AB矩阵积C为:\n  6.00")
        terminal.type(key)
        terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：", "the clear")
        terminal.type("1 1 1\r4\r5\r")
        terminal.wait_for(" 20.00")
        self.assertNotIn("输入的不是数字", terminal.text())

    def test_each_key_ends_exactly_one_wait(self):
        keys = {"letter": "x", "arrow": "\033[A", "ss3 arrow": "\033OB", "F1": "\033OP",
                "F5": "\033[15~", "Home": "\033[1~", "UTF-8": "é", "CJK": "你",
                "input method": "你好", "Escape": "\033"}
        for name, key in keys.items():
            with self.subTest(key=name), Terminal() as terminal:
                self.key_ends_one_wait(terminal, key)

    def test_a_gbk_key_at_a_gbk_terminal_in_either_mode(self):
        for term in ("xterm", "dumb"):
            with self.subTest(term=term), \
                    Terminal(environment("zh_CN.GBK", term=term), encoding="gbk") as terminal:
                self.key_ends_one_wait(terminal, "你".encode("gbk"))


class Redirection(unittest.TestCase):
    def test_a_file_to_a_file_needs_no_key(self):
        with tempfile.TemporaryDirectory() as folder:
            source, target = os.path.join(folder, "in.txt"), os.path.join(folder, "out.txt")
            with open(source, "w") as text:
                text.write("1 1 1\n2\n3\n1 1 1\n4\n5\n")
            with open(source, "rb") as into, open(target, "wb") as out, \
                    Terminal(stdin=into, stdout=out) as terminal:
                self.assertEqual(terminal.wait_for_exit(), 0)
            with open(target, "rb") as out:
                self.assertEqual(out.read().count("AB矩阵积C为:".encode("gbk")), 2)

    def test_output_into_a_pipe_reads_lines_from_the_kernel(self):
        command = "'%s' | cat" % MATMUL
        with Terminal(program=["/bin/sh", "-c", command]) as terminal:
            terminal.wait_until(lambda: "请输入矩阵A行数：\r\n".encode("gbk") in terminal.raw,
                                "the question")
            # The kernel's echo shows the Left key as text, and "2^[[D" is no number.
            terminal.type("1 1 1\r2\033[D\r3\r4\r")
            terminal.wait_until(lambda: b" 12.00" in terminal.raw, "the table")
            self.assertIn(b"2^[[D\r\n", terminal.raw)
            terminal.type("\x04")
            self.assertEqual(terminal.wait_for_exit(), 0)  # no key wait, the output is no terminal

    def test_keys_typed_with_the_input_from_a_file_serve_the_key_waits_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "in.txt")
            with open(source, "w") as text:  # past the reader's buffer: read after the wait
                text.write("1 1 1\n2\n3\n" + " " * 70000 + "\n1 1 1\n1\n2\n")
            with open(source, "rb") as into, Terminal(stdin=into) as terminal:
                terminal.wait_for("  6.00")
                terminal.type("x7")  # x ends this wait, 7 the next one
                self.assertEqual(terminal.wait_for_exit(), 0)
                self.assertIn(b"  2.00", terminal.raw)
                self.assertNotIn("输入的不是数字", terminal.text())

    def test_a_file_to_the_terminal_waits_for_each_key(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "in.txt")
            with open(source, "w") as text:
                text.write("1 1 1\n2\n3\n1 1 1\n4\n5\n")
            with open(source, "rb") as into, Terminal(stdin=into) as terminal:
                terminal.wait_for("  6.00")
                # The first table stays until its key, with nothing of the next cycle after it.
                self.assertEqual(terminal.screen_before_clear("x").text(), "\n".join([
                    "请输入矩阵A行数：", "请输入矩阵A列数：", "请输入矩阵B列数：", "请输入矩阵A：",
                    "第1行:请输入矩阵B:", "第1行:AB矩阵积C为:", "  6.00"]))
                terminal.wait_for(" 20.00")
                terminal.type("x")
                self.assertEqual(terminal.wait_for_exit(), 0)


def looks(char):
    """What a character on the screen looks like, apart from which character it is."""
    return char._replace(data=" ")


class Colour(unittest.TestCase):
    """At a terminal every other cell of a table row is in reverse video, so that neighbouring
    values stand apart; nothing else is marked, and the next question comes plain."""

    def looks_of_row(self, shown, text):
        y = shown.rows().index(text)
        return [looks(shown.buffer[y][x]) for x in range(len(text))]

    def assert_all_plain(self, shown, but=()):
        plain = shown.default_char
        for y, row in enumerate(shown.rows()):
            if row not in but:
                marked = [x for x in range(shown.columns) if looks(shown.buffer[y][x]) != plain]
                self.assertEqual(marked, [], "row %d: %r" % (y, row))
        self.assertEqual(looks(shown.cursor_attrs), plain)  # what comes next

    def test_a_signal_in_the_middle_of_a_marked_cell_leaves_no_mark_on(self):
        a, b = problem(100)
        with at_the_first_question(rows=110, columns=700) as terminal:
            terminal.type("\r".join(lines_of(100, a, b)) + "\r")
            terminal.wait_until(lambda: "为:".encode() in terminal.raw, "the header", 60)
            # Nothing is read for a while, so that the program blocks in the table's writes,
            # most often inside a marked cell; wherever the signal finds it, no mark stays on.
            time.sleep(0.3)
            terminal.process.send_signal(signal.SIGTERM)
            self.assertEqual(terminal.wait_for_exit(), -signal.SIGTERM)
            self.assertFalse(terminal.screen.cursor.attrs.reverse)

    def test_neighbouring_cells_differ_and_the_next_question_is_plain(self):
        with Terminal() as terminal:
            answer(terminal, EXAMPLE)
            terminal.wait_for("139.00154.00")
            shown = terminal.screen_before_clear("x")
            self.assertEqual(shown.text(), EXAMPLE_SCREEN)
            plain = shown.default_char
            marked = plain._replace(reverse=True)
            table = (" 58.00 64.00", "139.00154.00")
            for row in table:
                self.assertEqual(self.looks_of_row(shown, row), [plain] * 6 + [marked] * 6)
            self.assert_all_plain(shown, but=table)
            terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：", "the clear")
            terminal.type("1 2\r")
            terminal.wait_for_cue("请输入矩阵B列数：")
            self.assert_all_plain(terminal.shown())
            terminal.type("\x04")
            self.assertEqual(terminal.wait_for_exit(), 1)
            self.assert_all_plain(terminal.shown())

    def test_no_color_never_and_a_dumb_terminal_leave_every_cell_plain(self):
        for name, env, program in (("NO_COLOR", environment(NO_COLOR="1"), [MATMUL]),
                                   ("never", environment(), [MATMUL, "--color=never"]),
                                   ("dumb", environment(term="dumb"), [MATMUL])):
            with self.subTest(name), Terminal(env, program=program) as terminal:
                answer(terminal, EXAMPLE)
                terminal.wait_for("139.00154.00")
                shown = terminal.screen_before_clear("x")
                self.assertEqual(shown.text(), EXAMPLE_SCREEN)
                self.assert_all_plain(shown)

    def test_every_row_of_a_table_larger_than_the_output_buffer_alternates(self):
        a, b = problem(100)
        with at_the_first_question(rows=110, columns=700) as terminal:
            terminal.type("\r".join(lines_of(100, a, b)) + "\r")
            wait_for_whole_table(terminal, 100)
            shown = terminal.screen_before_clear("x")
            rows = shown.rows()
            start = rows.index("AB矩阵积C为:")
            self.assertEqual(rows[start + 1:start + 101], table(a, b))
            plain = shown.default_char
            marked = plain._replace(reverse=True)
            for y in range(start + 1, start + 101):
                self.assertEqual([looks(shown.buffer[y][x]) for x in range(600)],
                                 ([plain] * 6 + [marked] * 6) * 50, "row %d" % y)
            self.assertEqual(looks(shown.cursor_attrs), plain)


if __name__ == "__main__":
    unittest.main()

