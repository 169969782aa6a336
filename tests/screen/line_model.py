"""What the line editor's keys must do to the line, and what the screen must show of it: a model
that the soak holds the editor to after every key.

The line is a list of glyphs: a printable character (with the marks of no width typed after
it), a control byte, a Tab, or something shown as '?' (a control of the upper range, a byte of
no character, a mark with no printable character before it). Each glyph keeps the units it was
typed as, so that a cut put back is typed again. Up and Down walk the lines entered so far."""

import unicodedata

TAB_STOP = 8


class Unit:
    """One character as typed: kind is "char" (printable, of width 1 or 2), "mark" (of no
    width), "control" (a byte below 0x20 but Tab, or 0x7F), "tab" or "unknown" (shown as '?')."""

    def __init__(self, kind, text, width=1):
        self.kind, self.text, self.width = kind, text, width

    def __repr__(self):
        return "Unit(%s, %r)" % (self.kind, self.text)


def char(text, width):
    return Unit("char", text, width)


def mark(text):
    return Unit("mark", text, 0)


def control(byte):
    # A NUL goes into the line as '?': a line of text holds none.
    return char("?", 1) if byte == 0 else Unit("control", chr(byte))


def tab():
    return Unit("tab", "\t")


def unknown():
    return Unit("unknown", "?")


def ascii_units(text):
    return [tab() if letter == "\t" else char(letter, 1) for letter in text]


class Glyph:
    def __init__(self, unit):
        self.units = [unit]
        self.kind = "unknown" if unit.kind == "mark" else unit.kind

    def blank(self):
        return len(self.units) == 1 and self.units[0].text in (" ", "\t")

    def width(self):
        return self.units[0].width if self.kind == "char" else 2 if self.kind == "control" else 1

    def shown(self, tab_width):
        if self.kind == "char":
            return "".join(unit.text for unit in self.units)
        if self.kind == "control":
            byte = ord(self.units[0].text)
            return "^?" if byte == 0x7F else "^" + chr(byte + 0x40)
        if self.kind == "tab":
            return " " * tab_width
        return "?"


class LineModel:
    """The line, its cursor and cut, the history walk, and the window the screen shows."""

    def __init__(self, label, history, rows, columns, tab_at_row_end="next row"):
        self.label = [Glyph(char(letter, 2 if ord(letter) > 0x7F else 1)) for letter in label]
        self.glyphs = []
        self.cursor = 0
        self.cut = None  # unknown until the model cuts something itself
        self.history = list(history)
        self.walk_at = len(self.history)
        self.typed_line = None
        self.rows, self.columns = rows, columns
        self.top = 0
        self.quoting = False
        # Where a Tab goes that comes after a row filled to its end: it begins the next row,
        # and goes to the first tab stop there; or ("no width") it stays at the full row's end
        # with no columns, as the editor draws it now.
        self.tab_at_row_end = tab_at_row_end

    # The edits.

    def insert(self, units):
        """As typed one by one: a mark joins a printable character before it; marks that stood
        alone after the cursor join the printable character put before them."""
        for unit in units:
            if (unit.kind == "mark" and self.cursor > 0
                    and self.glyphs[self.cursor - 1].kind == "char"):
                self.glyphs[self.cursor - 1].units.append(unit)
                continue
            glyph = Glyph(unit)
            self.glyphs.insert(self.cursor, glyph)
            self.cursor += 1
            while (glyph.kind == "char" and self.cursor < len(self.glyphs)
                   and self.glyphs[self.cursor].units[0].kind == "mark"
                   and self.glyphs[self.cursor].kind == "unknown"):
                glyph.units.extend(self.glyphs.pop(self.cursor).units)

    def take(self, start, end):
        """A cut: the glyphs from start to end leave the line; an empty one keeps the last cut."""
        if start == end:
            return
        self.cut = [unit for glyph in self.glyphs[start:end] for unit in glyph.units]
        del self.glyphs[start:end]
        self.cursor = start

    def word_start(self):
        at = self.cursor
        while at > 0 and self.glyphs[at - 1].blank():
            at -= 1
        while at > 0 and not self.glyphs[at - 1].blank():
            at -= 1
        return at

    def word_end(self):
        at = self.cursor
        while at < len(self.glyphs) and self.glyphs[at].blank():
            at += 1
        while at < len(self.glyphs) and not self.glyphs[at].blank():
            at += 1
        return at

    def set_line(self, glyphs):
        self.glyphs = glyphs
        self.cursor = len(glyphs)

    def earlier(self):
        if self.walk_at == 0:
            return
        if self.walk_at == len(self.history):
            self.typed_line = self.glyphs
        self.walk_at -= 1
        self.set_line([Glyph(unit) for unit in ascii_units(self.history[self.walk_at])])

    def later(self):
        if self.walk_at == len(self.history):
            return
        self.walk_at += 1
        if self.walk_at == len(self.history):
            self.set_line(self.typed_line)
        else:
            self.set_line([Glyph(unit) for unit in ascii_units(self.history[self.walk_at])])

    def swap(self):
        size = len(self.glyphs)
        if self.cursor == 0 or size < 2:
            return
        at = size - 1 if self.cursor == size else self.cursor
        self.glyphs[at - 1], self.glyphs[at] = self.glyphs[at], self.glyphs[at - 1]
        self.cursor = at + 1

    def apply(self, action):
        """One key's action: a name, or ("insert", units)."""
        if isinstance(action, tuple):
            self.insert(action[1])
            return
        size = len(self.glyphs)
        if action == "left":
            self.cursor = max(self.cursor - 1, 0)
        elif action == "right":
            self.cursor = min(self.cursor + 1, size)
        elif action == "home":
            self.cursor = 0
        elif action == "end":
            self.cursor = size
        elif action == "erase_before":
            if self.cursor > 0:
                self.cursor -= 1
                del self.glyphs[self.cursor]
        elif action == "erase_at":
            if self.cursor < size:
                del self.glyphs[self.cursor]
        elif action == "cut_to_start":
            self.take(0, self.cursor)
        elif action == "cut_to_end":
            self.take(self.cursor, size)
        elif action == "cut_word":
            self.take(self.word_start(), self.cursor)
        elif action == "put_back":
            self.insert(self.cut or [])
        elif action == "swap":
            self.swap()
        elif action == "word_left":
            self.cursor = self.word_start()
        elif action == "word_right":
            self.cursor = self.word_end()
        elif action == "earlier":
            self.earlier()
        elif action == "later":
            self.later()
        elif action == "redraw":
            self.top = 0
        elif action == "quote":
            self.quoting = True
        elif action != "nothing":
            raise ValueError("no such action: %r" % action)
        if action != "quote":
            self.quoting = False

    def resized(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.top = 0

    def drawn_again(self):
        self.top = 0

    # The screen.

    def lay_out(self):
        """The rows (each the text of its glyphs) and the cursor's (row, column). A glyph that
        would begin at a row's end, or does not fit the rest of a row, begins the next one; the
        line's end at a row's end is at the start of the next."""
        columns = self.columns
        rows = [[]]
        column = 0
        cursor = None
        for index, glyph in enumerate(self.label + self.glyphs):
            stays = glyph.kind == "tab" and self.tab_at_row_end == "no width"
            if column >= columns and not stays:
                rows.append([])
                column = 0
            width = min(TAB_STOP - column % TAB_STOP, columns - column) if glyph.kind == "tab" \
                else glyph.width()
            # A character with marks never takes a row's last column.
            marks = 1 if glyph.kind == "char" and len(glyph.units) > 1 else 0
            if column + width + marks > columns and column > 0:
                rows.append([])
                column = 0
                if glyph.kind == "tab":
                    width = min(TAB_STOP, columns)
            if index - len(self.label) == self.cursor:
                cursor = (len(rows) - 1, column)
            rows[-1].append(glyph.shown(width))
            column += width
        if column >= columns:
            rows.append([])
            column = 0
        if cursor is None:
            cursor = (len(rows) - 1, column)
        return ["".join(row) for row in rows], cursor

    def window(self):
        """The rows the screen shows, the cursor's row among them and its column; the window's
        top stays where it was while the cursor's row is inside it."""
        rows, (cursor_row, cursor_column) = self.lay_out()
        height = self.rows
        if len(rows) <= height:
            self.top = 0
        else:
            self.top = max(cursor_row - height + 1, min(self.top, cursor_row))
            self.top = min(self.top, len(rows) - height)
        shown = rows[self.top:self.top + height]
        return [normal(row) for row in shown], cursor_row - self.top, cursor_column

    def text(self):
        return "".join(glyph.shown(1) if glyph.kind != "tab" else "\t" for glyph in self.glyphs)


def normal(row):
    """A row as the emulator holds it: without the blanks at its end, each character with its
    marks composed."""
    return unicodedata.normalize("NFC", row.rstrip())
