"""The line editor's keys and its drawing as a person sees them: every key a terminal can send,
typed inside a row; wide characters and marks of no width at the last column; lines taller than
the screen; screens from one row and one column up; resizes in the middle of a line; Ctrl+L; the
user's own erase, kill and word-erase characters."""

import os
import signal
import tempfile
import time
import unicodedata
import unittest

from soak import XtermScreen
from terminal import MATMUL, Terminal, environment, side_by_side
from test_editor import answer, at_the_first_question

LABEL = "第1行:"
LABEL_COLUMNS = 6

# The control bytes the editor names, and those the terminal turns into signals (Ctrl+C, Ctrl+Z,
# Ctrl+\); ESC begins the escape sequences below.
NAMED_CONTROLS = {0x01, 0x02, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x10,
                  0x12, 0x14, 0x15, 0x16, 0x17, 0x19, 0x7f}
SIGNALS = {0x03, 0x1a, 0x1c}
NAMED_FINALS = "ABCDFH"  # the arrows, Home and End, after CSI or SS3


def answer_by_bytes(terminal, dialogue):
    """Types each answer once its cue has come, where the screen is too small to read it on: the
    program's last words are the cue."""
    seen = 0
    for cue, typed in dialogue:
        ending = cue.encode() + (b"\r\n" if cue.endswith("：") else b"")
        terminal.wait_until(lambda: ending in terminal.raw[seen:], repr(cue))
        seen = terminal.raw.index(ending, seen) + len(ending)
        if typed is not None:  # None: the cue alone
            terminal.press(*typed)
            terminal.press("\r")


def keys_that_do_nothing():
    """Every key the editor does not name, as terminals spell them."""
    keys = [("Ctrl+" + chr(byte + 0x40), chr(byte)) for byte in range(0x20)
            if byte not in NAMED_CONTROLS | SIGNALS | {0x1b}]
    # Alt with each byte; ESC [ and ESC O begin sequences, and Alt+B and Alt+F move by words.
    keys += [("Alt+" + chr(byte), "\033" + chr(byte)) for byte in range(0x20, 0x7f)
             if chr(byte) not in "[Obf"]
    keys += [("Alt+Backspace", "\033\x7f"), ("Alt+CtrlA", "\033\x01"), ("AltAlone", "\033\033"),
             ("Alt+Up", "\033\033[A"), ("Alt+é", "\033é")]
    keys += [("CSI " + chr(final), "\033[" + chr(final)) for final in range(0x40, 0x7f)
             if chr(final) not in NAMED_FINALS]
    keys += [("SS3 " + chr(final), "\033O" + chr(final)) for final in range(0x40, 0x7f)
             if chr(final) not in NAMED_FINALS + "cd"]  # rxvt's Ctrl+Right and Ctrl+Left
    keys += [("F%d" % (n + 1), key) for n, key in enumerate(
        ["\033OP", "\033OQ", "\033OR", "\033OS", "\033[15~", "\033[17~", "\033[18~", "\033[19~",
         "\033[20~", "\033[21~", "\033[23~", "\033[24~"])]
    keys += [("Insert", "\033[2~"), ("PageUp", "\033[5~"), ("PageDown", "\033[6~"),
             ("CtrlUp", "\033[1;5A"), ("ShiftRight", "\033[1;2C"), ("AltLeft", "\033[1;3D"),
             ("CtrlDelete", "\033[3;5~"), ("FocusIn", "\033[I"), ("F1Vt", "\033[11~"),
             ("F1Linux", "\033[[A"), ("F5Linux", "\033[[E"),
             ("LongSequence", "\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18~"),
             ("OperatingSystemCommand", "\033]0;x\x07"), ("DeviceControlString", "\033P1$r\033\\")]
    return keys


def columns_of(text, start=LABEL_COLUMNS):
    """The column after ASCII text that begins at start, tabs to the next multiple of eight."""
    column = start
    for character in text:
        column = (column // 8 + 1) * 8 if character == "\t" else column + 1
    return column


def type_and_read(terminal, tokens):
    """The row entered, then B as that many rows of 1 in one line: the table's one cell is the
    sum of the row's numbers, as the reader read them."""
    terminal.press("\r")
    terminal.wait_for_row(LABEL)
    terminal.type("1 " * len(tokens) + "\r")
    cell = "%6.2f" % sum(int(token) for token in tokens)
    terminal.wait_until(lambda: ("AB矩阵积C为:\r\n" + cell).encode() in terminal.raw, "the cell " + cell)


def nothing_keys_in(keys):
    """Types 1, the key and 2 for each key, inside one row, and checks the row after each."""
    with at_the_first_question(columns=400) as terminal:
        terminal.type("1 %d 1\r" % len(keys))
        terminal.wait_for_row(LABEL)
        for count, (name, key) in enumerate(keys, 1):
            terminal.press("1", key, "2", " ")
            terminal.wait_for_row(LABEL + ("12 " * count).rstrip())
            if terminal.cursor()[0] != LABEL_COLUMNS + 3 * count:
                raise AssertionError("%s moved the cursor to %d" % (name, terminal.cursor()[0]))
        type_and_read(terminal, ["12"] * len(keys))
        if b"\x07" in terminal.raw:
            raise AssertionError("a bell")


# Keys pressed one at a time inside a row, and the row they leave, the cursor at "|".
NAMED_KEYS = [
    ("Left", ["1", "2", "3", "\033[D", "9"], "129|3"),
    ("LeftSs3", ["1", "2", "\033OD", "9"], "19|2"),
    ("CtrlB", ["1", "2", "\x02", "9"], "19|2"),
    ("Right", ["1", "2", "\033[H", "\033[C", "9"], "19|2"),
    ("RightSs3", ["1", "2", "\x01", "\033OC", "9"], "19|2"),
    ("CtrlF", ["1", "2", "\x01", "\x06", "9"], "19|2"),
    ("Home", ["1", "2", "\033[H", "9"], "9|12"),
    ("HomeSs3", ["1", "2", "\033OH", "9"], "9|12"),
    ("HomeVt", ["1", "2", "\033[1~", "9"], "9|12"),
    ("HomeRxvt", ["1", "2", "\033[7~", "9"], "9|12"),
    ("CtrlA", ["1", "2", "\x01", "9"], "9|12"),
    ("End", ["1", "2", "\x01", "\033[F", "9"], "129|"),
    ("EndSs3", ["1", "2", "\x01", "\033OF", "9"], "129|"),
    ("EndVt", ["1", "2", "\x01", "\033[4~", "9"], "129|"),
    ("EndRxvt", ["1", "2", "\x01", "\033[8~", "9"], "129|"),
    ("CtrlE", ["1", "2", "\x01", "\x05", "9"], "129|"),
    ("Backspace", ["1", "2", "3", "\x7f", "9"], "129|"),
    ("CtrlH", ["1", "2", "3", "\x08", "9"], "129|"),
    ("BackspaceAtTheStart", ["1", "2", "\x01", "\x7f", "9"], "9|12"),
    ("Delete", ["1", "2", "3", "\x01", "\033[3~", "9"], "9|23"),
    ("CtrlDInsideTheLine", ["1", "2", "3", "\x01", "\x04", "9"], "9|23"),
    ("CtrlDAtTheEnd", ["1", "2", "\x04", "9"], "129|"),
    ("CtrlU", ["1", "2", "3", "\033[D", "\x15", "9"], "9|3"),
    ("CtrlK", ["1", "2", "3", "\x01", "\033[C", "\x0b", "9"], "19|"),
    ("CtrlW", ["5", " ", "3", "4", "\x17", "\x7f", "9"], "59|"),
    ("CtrlYPutsBackTheCut", ["1", "2", "3", "\033[D", "\x15", "\x05", "\x19"], "312|"),
    ("CtrlYTwice", ["4", "5", "\x15", "\x19", "\x19"], "4545|"),
    ("CtrlT", ["1", "2", "3", "\033[D", "\x14"], "132|"),
    ("CtrlTAtTheEnd", ["1", "2", "3", "\x14"], "132|"),
    ("CtrlLeft", ["1", " ", "2", "3", "\033[1;5D", "9"], "1 9|23"),
    ("AltB", ["1", " ", "2", "3", "\033b", "9"], "1 9|23"),
    ("CtrlRight", ["1", " ", "2", "3", "\x01", "\033[1;5C", "9"], "19| 23"),
    ("AltF", ["1", " ", "2", "3", "\x01", "\033f", "9"], "19| 23"),
    ("CtrlLeftRxvt", ["1", " ", "2", "3", "\033Od", "9"], "1 9|23"),
    ("CtrlRightRxvt", ["1", " ", "2", "3", "\x01", "\033Oc", "9"], "19| 23"),
    ("UpThenDownGiveBackTheLineTyped", ["3", "\033[A", "\033[B", "9"], "39|"),
    ("CtrlPThenCtrlN", ["3", "\x10", "\x0e", "9"], "39|"),
    ("CtrlNKeepsTheLineTyped", ["3", "\x0e", "9"], "39|"),
    ("DownKeepsTheLineTyped", ["3", "\033[B", "9"], "39|"),
    ("Tab", ["1", "\t", "2"], "1\t2|"),
    ("QuotedTab", ["1", "\x16", "\t", "2"], "1\t2|"),
]


def named_key(case):
    name, keys, row = case
    text = row.replace("|", "")
    tokens = text.split()
    with at_the_first_question() as terminal:
        terminal.type("1 %d 1\r" % len(tokens))
        terminal.wait_for_row(LABEL)
        terminal.press(*keys)
        shown = LABEL + text.expandtabs(1).replace("\t", " ")
        terminal.wait_until(lambda: terminal.rows()[terminal.cursor()[1]].replace(" ", "") ==
                            shown.replace(" ", ""), "the row %r" % row)
        expected = columns_of(row[:row.index("|")])
        if terminal.cursor()[0] != expected:
            raise AssertionError("the cursor is in column %d, not %d" % (terminal.cursor()[0], expected))
        type_and_read(terminal, tokens)
        if b"\x07" in terminal.raw:
            raise AssertionError("a bell")


class Keys(unittest.TestCase):
    def test_every_key_the_editor_does_not_name_does_nothing(self):
        keys = keys_that_do_nothing()
        groups = [keys[at:at + 60] for at in range(0, len(keys), 60)]  # a row holds 100 numbers
        for group, failure in zip(groups, side_by_side(groups, nothing_keys_in)):
            with self.subTest(first=group[0][0]):
                if failure:
                    self.fail(failure)

    def test_each_key_the_editor_names_does_its_one_thing(self):
        for case, failure in zip(NAMED_KEYS, side_by_side(NAMED_KEYS, named_key)):
            with self.subTest(key=case[0]):
                if failure:
                    self.fail(failure)

    def test_the_users_own_erase_kill_and_word_erase_characters(self):
        program = ["/bin/sh", "-c", "stty erase ^O kill ^X werase ^G; exec \"$0\"", MATMUL]
        with Terminal(program=program) as terminal:
            terminal.wait_for_cue("请输入矩阵A行数：")
            # Ctrl+X kills, Ctrl+O erases and Ctrl+G erases a word; Backspace still erases.
            terminal.press("7", "7", "\x18", "1", " ", "1", " ", "5", "\x0f", "4", "4", "\x07",
                           "3", "\x7f", "1")
            terminal.wait_for_row("1 1 1")
            terminal.press("\r")
            answer(terminal, [("第1行:", "2"), ("第1行:", "3")])
            terminal.wait_for("AB矩阵积C为:\n  6.00")


def window(text, columns, rows, cursor, top=0):
    """The rows of ASCII text, the cursor at index cursor, as a screen of rows shows them: the
    rows around the cursor, the window's top kept where it still holds the cursor's row."""
    wrapped = [text[at:at + columns] for at in range(0, len(text) + 1, columns)]
    cursor_row = cursor // columns
    if len(wrapped) > rows:
        top = min(max(top, cursor_row - rows + 1), cursor_row, len(wrapped) - rows)
    else:
        top = 0
    return [row.rstrip() for row in wrapped[top:top + rows]], top, (cursor % columns, cursor_row - top)


class Bursts(unittest.TestCase):
    """Keys that come at once do what the same keys do one by one."""

    def test_a_backspace_in_a_burst_takes_the_whole_character_before_it(self):
        for keys in (["a", "e\u0301", "\x7f"], ["a", "e\u0301\x7f"], ["a", "你\x7f"]):
            with self.subTest(keys=keys), at_the_first_question() as terminal:
                terminal.press(*keys)
                terminal.wait_until(lambda: terminal.rows()[1] == "a" and terminal.cursor() == (1, 1),
                                    "the line a")

    def test_the_users_printable_erase_and_kill_act_in_a_burst_too(self):
        for stty, keys, shown in (("kill @", "12@3", "3"), ("erase '#'", "12#3", "13")):
            program = ["/bin/sh", "-c", "stty %s; exec \"$0\"" % stty, MATMUL]
            for pressed in ([keys], list(keys)):
                with self.subTest(stty=stty, pressed=pressed), Terminal(program=program) as terminal:
                    terminal.wait_for_cue("请输入矩阵A行数：")
                    terminal.press(*pressed)
                    terminal.wait_for_row(shown)


def row_after(steps):
    """The cursor's row at a row label after steps: text typed at once, a tuple of keys pressed
    one by one, a number a pause of the link's in seconds (part of what is sent)."""
    with Terminal(screen=XtermScreen) as terminal:
        answer_by_bytes(terminal, [("请输入矩阵A行数：", "2 3 2"), (LABEL, None)])
        for step in steps:
            if isinstance(step, float):
                time.sleep(step)
            elif isinstance(step, tuple):
                terminal.press(*step)
            else:
                terminal.type(step)
        terminal.caught_up()
        terminal.drain()
        return terminal.rows()[terminal.cursor()[1]]


LONE = ("\u0308", "\x01")  # a mark at the line's start, shown '?', and Home
# Keys as they came, and the same keys as they are meant: the rows they leave must be the same.
AS_MEANT = [
    ("BurstOfAMarkedCharacterBeforeALoneMark", [LONE, "x\u0301"], [LONE, ("x", "\u0301")]),
    ("PutBackBeforeALoneMark", [("x", "\u0301", "\x15") + LONE + ("\x19",)], [LONE, ("x", "\u0301")]),
    ("PasteBeforeALoneMark", [LONE, "\033[200~x\u0301\033[201~"], [LONE, ("x", "\u0301")]),
    ("StringPartedBeforeItsBackslash", ["ab", 0.05, "\033]11;rgb:0/0/0\033", 0.01, "\\"], ["ab"]),
    ("LinuxF1PartedBeforeItsLetter", ["ab", 0.05, "\033[[", 0.01, "A"], ["ab"]),
    ("EscapeThenAPaste", ["ab", 0.05, "\033", 0.01, "\033[200~x\x15y\033[201~"],
     ["ab", 0.05, "\033[200~x\x15y\033[201~"]),
]


class AsMeant(unittest.TestCase):
    def test_keys_as_they_came_leave_the_row_the_keys_as_meant_leave(self):
        cases = [case for _, came, meant in AS_MEANT for case in (came, meant)]
        with tempfile.TemporaryDirectory() as folder:
            def run(index):  # each in a process of its own: the row goes by a file
                with open(os.path.join(folder, str(index)), "w") as out:
                    out.write(row_after(cases[index]))
            for failure in side_by_side(range(len(cases)), run):
                if failure:
                    self.fail(failure)
            rows = []
            for index in range(len(cases)):
                with open(os.path.join(folder, str(index))) as got:
                    rows.append(got.read())
        for number, (name, _, _) in enumerate(AS_MEANT):
            with self.subTest(case=name):
                self.assertEqual(rows[2 * number], rows[2 * number + 1])


class Drawing(unittest.TestCase):
    def test_a_wide_character_never_splits_at_the_last_column(self):
        with Terminal(columns=11) as terminal:
            answer_by_bytes(terminal, [("请输入矩阵A行数：", "1 1 1")])
            terminal.wait_for_row(LABEL)
            top = terminal.cursor()[1]
            terminal.press("你", "你", "你")  # 6 + 2 + 2 columns: the third one goes below
            terminal.wait_until(lambda: terminal.rows()[top:top + 2] == [LABEL + "你你", "你"],
                                "the third character on the next row")
            self.assertEqual(terminal.cursor(), (2, top + 1))
            terminal.press("\x01", "1")  # now the first row is full to its last column
            terminal.wait_until(lambda: terminal.rows()[top:top + 2] == [LABEL + "1你你", "你"],
                                "the row filled to its end")
            self.assertEqual(terminal.cursor(), (7, top))
            terminal.press("\x05", "\x7f", "\x7f")  # the second one back onto the first row
            terminal.wait_until(lambda: terminal.rows()[top:top + 2] == [LABEL + "1你", ""],
                                "the rows after two Backspaces")
            self.assertEqual(terminal.cursor(), (9, top))
            terminal.press("\x15", "3", "\r", "2\r")
            terminal.wait_until(lambda: b"  6.00" in terminal.raw, "the table")

    def test_a_tab_after_a_full_row_begins_the_next_and_takes_nothing_from_it(self):
        for columns, full in ((80, "a" * 79 + "b"), (10, "1234567890")):
            with self.subTest(columns=columns), Terminal(rows=6, columns=columns) as terminal:
                answer_by_bytes(terminal, [("请输入矩阵A行数：", None)])
                top = terminal.cursor()[1]
                terminal.press(full, "\t", "c")
                terminal.wait_until(lambda: terminal.rows()[top:top + 2] == [full, " " * 8 + "c"],
                                    "the full row and the Tab below it")
        with Terminal(rows=8, columns=6) as terminal:  # the row label fills its row
            answer_by_bytes(terminal, [("请输入矩阵A行数：", "1 1 1"), (LABEL, None)])
            terminal.press("\t", "5")  # the Tab fills the row below, as wide as the screen
            terminal.wait_until(lambda: terminal.rows()[-3:] == [LABEL, "", "5"], "the row label kept")

    def test_a_line_that_fills_its_row_leaves_no_empty_row_when_entered(self):
        with Terminal(rows=12, columns=10) as terminal:
            answer_by_bytes(terminal, [("请输入矩阵A行数：", "1 1 1     "), (LABEL, "2")])
            terminal.wait_until(lambda: terminal.raw.endswith(LABEL.encode()), "B's row label")
            rows = terminal.rows()
            self.assertEqual(rows[rows.index("1 1 1") + 1], "请输入矩阵")

    def test_a_continue_without_a_stop_draws_the_line_where_it_stands(self):
        # A line of three rows, and one taller than the screen with the cursor inside it, whose
        # view stays.
        for rows, text, keys in ((10, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", ()),
                                 (6, "1 2 3 4 5 6 7 8 9 " * 8, ("\033[D",) * 30)):
            with self.subTest(rows=rows), Terminal(rows=rows, columns=20) as terminal:
                answer_by_bytes(terminal, [("请输入矩阵A行数：", None)])
                terminal.press(text, *keys)
                terminal.drain()
                before = terminal.text(), terminal.cursor()
                for sig in (signal.SIGCONT, signal.SIGSTOP):
                    terminal.process.send_signal(sig)
                terminal.process.send_signal(signal.SIGCONT)
                terminal.press("\x02", "\x06")  # keys after the continue: its redraw's sentinel
                terminal.drain()
                self.assertEqual((terminal.text(), terminal.cursor()), before)

    def test_marks_of_no_width_take_no_column(self):
        with Terminal(columns=6) as terminal:
            answer_by_bytes(terminal, [("请输入矩阵A行数：", None)])
            top = terminal.cursor()[1]
            # e and a combining acute accent, one column each, but never in a row's last column,
            # where a terminal may wrap before the mark.
            for count in range(1, 9):
                terminal.press("e", "\u0301")
                self.assertEqual(terminal.cursor(), (count, top) if count <= 5 else (count - 5, top + 1))
            marked = unicodedata.normalize("NFC", "e\u0301")  # as the emulator holds it
            self.assertEqual(terminal.rows()[top:top + 2], [marked * 5, marked * 3])
            terminal.press("\x7f")  # the mark goes with its base
            self.assertEqual(terminal.cursor(), (2, top + 1))
            terminal.press("e", "e", "e", "e")  # a glyph without a mark takes the last column
            self.assertEqual(terminal.rows()[top + 1], marked * 2 + "eeee")
            self.assertEqual(terminal.cursor(), (0, top + 2))
            terminal.press("\x15", "1 1 1\r", "2\r", "3\r")
            terminal.wait_until(lambda: b"  6.00" in terminal.raw, "the table")

    def test_a_line_taller_than_the_screen_shows_the_rows_around_the_cursor(self):
        rows, columns = 5, 10
        text = "1 " * 40
        with Terminal(rows=rows, columns=columns) as terminal:
            answer_by_bytes(terminal, [("请输入矩阵A行数：", None)])
            terminal.press(text)
            shown, top, cursor = window(text, columns, rows, len(text))
            terminal.wait_until(lambda: terminal.rows() == shown, "the last rows")
            self.assertEqual(terminal.cursor(), cursor)
            steps = [("\x01", lambda text, at: (text, 0)), ("9", lambda text, at: ("9" + text, 1)),
                     ("\x05", lambda text, at: (text, len(text))),
                     ("\033[1;5D", lambda text, at: (text, len(text) - 2)),
                     ("\x7f", lambda text, at: (text[:at - 1] + text[at:], at - 1))]
            at = len(text)
            for key, edit in steps:
                terminal.press(key)
                text, at = edit(text, at)
                shown, top, cursor = window(text, columns, rows, at, top)
                terminal.wait_until(lambda: terminal.rows() == shown and terminal.cursor() == cursor,
                                    "the rows after %r: %r" % (key, shown))
            terminal.press("\x05", "\x15", "1 1 1\r", "2\r", "3\r")
            terminal.wait_until(lambda: b"  6.00" in terminal.raw, "the table")

    def test_screens_of_one_row_or_one_column_still_edit_and_read(self):
        def run(size):
            rows, columns = size
            with Terminal(rows=rows, columns=columns) as terminal:
                answer_by_bytes(terminal, [("请输入矩阵A行数：", "1 1 1"), (LABEL, "92\x7f"),
                                           (LABEL, "3")])
                terminal.wait_until(lambda: b"27.00" in terminal.raw, "the table")
                if terminal.process.poll() is not None:
                    raise AssertionError("the program ended")
        sizes = [(1, 1), (1, 10), (2, 5), (3, 200), (24, 1)]
        for size, failure in zip(sizes, side_by_side(sizes, run)):
            with self.subTest(size=size):
                if failure:
                    self.fail(failure)

    def test_a_resize_in_the_middle_of_a_line_wraps_it_anew(self):
        with Terminal(rows=10, columns=40) as terminal:
            answer(terminal, [("请输入矩阵A行数：", "1 31 1")])
            terminal.wait_for_row(LABEL)
            top = terminal.cursor()[1]
            terminal.press("1 " * 30)
            terminal.wait_until(lambda: terminal.cursor() == (26, top + 1), "two rows")
            terminal.resize(10, 20)
            wanted = ["第1行:1 1 1 1 1 1 1", "1 1 1 1 1 1 1 1 1 1", "1 1 1 1 1 1 1 1 1 1",
                      "1 1 1"]
            terminal.wait_until(lambda: terminal.rows()[top:top + 4] == wanted and
                                terminal.cursor() == (6, top + 3), "the line wrapped at 20")
            terminal.press("2")
            terminal.wait_until(lambda: terminal.rows()[top + 3] == "1 1 1 2", "the 2")
            type_and_read(terminal, ["1"] * 30 + ["2"])

    def test_four_byte_characters_of_gb18030_and_one_it_gives_no_width(self):
        with at_the_first_question(environment("zh_CN.GB18030"), encoding="gb18030") as terminal:
            top = terminal.cursor()[1]
            terminal.press("\U00020000")  # four bytes, two columns
            terminal.wait_until(lambda: terminal.cursor() == (2, top), "two columns")
            terminal.press("\U0001F600")  # four bytes the locale gives no width: a '?'
            terminal.wait_until(lambda: terminal.rows()[top] == "\U00020000?" and
                                terminal.cursor() == (3, top), "the '?'")
            terminal.press("\x01", "1", "\x7f", "\x05", "\x7f", "\x7f")  # each goes whole
            terminal.wait_until(lambda: terminal.rows()[top] == "" and terminal.cursor() == (0, top),
                                "the empty line")
            terminal.press("1 1 1\r")
            terminal.wait_for_cue(LABEL)

    def test_ctrl_l_draws_the_question_or_the_row_label_and_the_line_again(self):
        with at_the_first_question() as terminal:
            terminal.press("1", " ", "3", "\x0c")
            terminal.wait_until(lambda: terminal.text() == "请输入矩阵A行数：\n1 3" and
                                terminal.cursor() == (3, 1), "the question and the line")
            terminal.press("\x7f", "1", " ", "1", "\r")
            terminal.wait_for_row(LABEL)
            terminal.press("4", "\x0c")
            terminal.wait_until(lambda: terminal.text() == "请输入矩阵A：\n第1行:4" and
                                terminal.cursor() == (7, 1), "the last line and the row label")
            terminal.press("\r")
            answer(terminal, [(LABEL, "5")])
            terminal.wait_for("AB矩阵积C为:\n 20.00")


def split_marker(case):
    """A paste whose start marker a slow link cuts after its first cut bytes, at place."""
    cut, place = case
    with Terminal() as terminal:
        terminal.wait_for_cue("请输入矩阵A行数：")
        if place == "key wait":
            terminal.type("1 1 1\r2\r5\r")
            terminal.wait_for("AB矩阵积C为:\n 10.00")
        marker = "\033[200~"
        terminal.type(marker[:cut])
        time.sleep(0.3)  # the link's pause, part of what is sent: no look at the screen
        terminal.type(marker[cut:] + "1 1 1\r2\r3\r\033[201~")
        terminal.wait_for("AB矩阵积C为:\n  6.00")
        if "输入的不是数字" in terminal.text() or "00~" in terminal.text():
            raise AssertionError("the marker reached the line:\n" + terminal.text())


class Where(unittest.TestCase):
    """Where a key ends, and which terminals get the editor."""

    def test_a_paste_start_marker_cut_by_a_pause_still_begins_a_paste(self):
        cases = [(cut, place) for cut in range(1, 6) for place in ("question", "key wait")]
        for case, failure in zip(cases, side_by_side(cases, split_marker)):
            with self.subTest(cut=case[0], place=case[1]):
                if failure:
                    self.fail(failure)

    def test_every_terminal_name_but_dumb_gets_the_editor(self):
        for term in ("vt100", "linux", "screen-256color", "no-such-terminal"):
            with self.subTest(term=term), at_the_first_question(environment(term=term)) as terminal:
                terminal.press("1", "1", "\033[D", " ", "\x05", " ", "1")
                terminal.wait_for_row("1 1 1")
                self.assertEqual(terminal.cursor()[0], 5)


if __name__ == "__main__":
    unittest.main()
